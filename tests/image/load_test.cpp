// The load-and-scale entry: every load outcome from a small file that provokes it, the size rule
// asked with the upright size, and the scaled result's size on each road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/load.h"
#include "tests/image/support.h"

namespace {

using imagetest::AsBytes;
using imagetest::NoisePicture;

std::string Encoded(const Picture& p, bool (*encode)(const Picture&, image::ByteSink)) {
    std::string out;
    EXPECT_TRUE(encode(p, image::StringSink(out)));
    return out;
}

std::string PngFile(int w, int h) {
    return Encoded(NoisePicture(w, h, 7), image::EncodePng);
}

std::string BmpFile(int w, int h) {
    return Encoded(NoisePicture(w, h, 8), image::EncodeBmp);
}

image::SizeRule Fixed(int w, int h) {
    return [w, h](int, int) { return image::Size{w, h}; };
}

TEST(LoadScaled, EachOutcomeFromAFileThatProvokesIt) {
    const std::string png = PngFile(64, 48);
    std::string bmp64 = BmpFile(8, 8);
    bmp64[28] = 64;  // bits per pixel
    std::string bmpJpeg = BmpFile(8, 8);
    bmpJpeg[30] = 4;  // compression: a JPEG inside the BMP
    std::string badCrc = png;
    badCrc[png.size() - 20] ^= 0x55;  // inside the IDAT data
    image::PixelLimits small = image::DefaultLimits();
    small.maxPixels = 1000;

    struct Case {
        const char* what;
        std::string file;
        image::PixelLimits limits;
        image::LoadOutcome expected;
    };
    const image::PixelLimits all = image::DefaultLimits();
    const std::vector<Case> cases = {
        {"a PNG", png, all, image::LoadOutcome::Loaded},
        {"text", "Dies ist kein Bild.", all, image::LoadOutcome::NotPicture},
        {"empty", "", all, image::LoadOutcome::NotPicture},
        {"GIF", std::string("GIF89a\x08\x00\x08\x00\x80\x00\x00", 13), all,
         image::LoadOutcome::KindNotRead},
        {"JPEG XL", std::string("\xFF\x0A\xFA\x7F\x01\x90\x08", 7), all,
         image::LoadOutcome::KindNotRead},
        {"BMP of 64 bits a pixel", bmp64, all, image::LoadOutcome::KindNotRead},
        {"BMP holding a JPEG", bmpJpeg, all, image::LoadOutcome::KindNotRead},
        {"PNG beyond the limits", png, small, image::LoadOutcome::TooLarge},
        {"JPEG beyond the limits",
         imagetest::MakeJpeg(imagetest::RgbRecipe(NoisePicture(40, 30, 1))), small,
         image::LoadOutcome::TooLarge},
        {"PNG cut in its header", png.substr(0, 20), all, image::LoadOutcome::Damaged},
        {"PNG cut in its pixel data", png.substr(0, png.size() / 2), all,
         image::LoadOutcome::Damaged},
        {"PNG with a bad pixel-data CRC", badCrc, all, image::LoadOutcome::Damaged},
        {"BMP cut in its header", BmpFile(8, 8).substr(0, 20), all, image::LoadOutcome::Damaged},
        {"JPEG cut after its start", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), all,
         image::LoadOutcome::Damaged},
    };
    for (const Case& c : cases) {
        for (const image::ScaleMode mode : {image::ScaleMode::Smooth, image::ScaleMode::Raw}) {
            Picture picture = NoisePicture(2, 2, 3);
            const image::LoadOutcome got =
                image::LoadScaled(AsBytes(c.file), Fixed(16, 12), mode, c.limits, picture);
            EXPECT_EQ(got, c.expected) << c.what << ": " << image::LoadOutcomeText(got);
            EXPECT_EQ(picture.empty(), got != image::LoadOutcome::Loaded) << c.what;
        }
    }
}

TEST(LoadScaled, OutcomeTextsAreDistinct) {
    using image::LoadOutcome;
    const std::vector<LoadOutcome> all = {LoadOutcome::Loaded,     LoadOutcome::Unreadable,
                                          LoadOutcome::NotPicture, LoadOutcome::KindNotRead,
                                          LoadOutcome::TooLarge,   LoadOutcome::Damaged};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_STRNE(image::LoadOutcomeText(all[i]), image::LoadOutcomeText(all[j]));
    EXPECT_STREQ(image::LoadOutcomeText(LoadOutcome::TooLarge), "zu groß");
}

TEST(LoadScaled, TheRuleSeesTheUprightSizeAndItsSizeComesOut) {
    // A JPEG stored 40 x 20 whose EXIF turns it a quarter: upright it is 20 x 40.
    imagetest::JpegRecipe turned = imagetest::RgbRecipe(NoisePicture(40, 20, 2));
    turned.app1 = imagetest::ExifWithOrientation(6);
    struct Case {
        const char* what;
        std::string file;
        int width, height;  // upright
    };
    const std::vector<Case> files = {
        {"JPEG turned by EXIF", imagetest::MakeJpeg(turned), 20, 40},
        {"PNG", PngFile(64, 48), 64, 48},
        {"BMP", BmpFile(30, 50), 30, 50},
    };
    for (const Case& f : files) {
        for (const image::ScaleMode mode : {image::ScaleMode::Smooth, image::ScaleMode::Raw}) {
            // Half size (the streamed shrink where there is one), double size, and no size.
            struct Want {
                int w, h, outW, outH;
            };
            for (const Want want : {Want{f.width / 2, f.height / 2, f.width / 2, f.height / 2},
                                    Want{f.width * 2, f.height * 2, f.width * 2, f.height * 2},
                                    Want{0, 0, f.width, f.height}}) {
                std::vector<std::pair<int, int>> asked;
                const image::SizeRule rule = [&](int w, int h) {
                    asked.emplace_back(w, h);
                    return image::Size{want.w, want.h};
                };
                Picture picture;
                ASSERT_EQ(
                    image::LoadScaled(AsBytes(f.file), rule, mode, image::DefaultLimits(), picture),
                    image::LoadOutcome::Loaded)
                    << f.what;
                EXPECT_EQ(picture.width(), want.outW) << f.what << " asked " << want.w;
                EXPECT_EQ(picture.height(), want.outH) << f.what << " asked " << want.h;
                ASSERT_FALSE(asked.empty()) << f.what;
                for (const auto& [w, h] : asked) {
                    EXPECT_EQ(w, f.width) << f.what;
                    EXPECT_EQ(h, f.height) << f.what;
                }
            }
        }
    }
}

}  // namespace
