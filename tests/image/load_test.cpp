// The load-and-scale entry: every load outcome from a small file that provokes it, the size rule
// asked with the upright size, the scaled result's size on each road, and loads from files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "image/load.h"
#include "image/png.h"
#include "tests/image/special_file.h"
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
    // Each unsupported BMP is made by overwriting one header byte of a valid file, so only that
    // field can decide the outcome and the rest of the file still parses.
    std::string bmp64 = BmpFile(8, 8);
    bmp64[28] = 64;  // bits per pixel
    std::string bmpJpeg = BmpFile(8, 8);
    bmpJpeg[30] = 4;  // compression: a JPEG inside the BMP
    std::string badCrc = png;
    // The last 16 bytes of an encoded PNG are the IDAT checksum and the 12-byte IEND chunk, so
    // size − 20 is the fourth-last byte of the compressed data, and flipping it leaves a chunk
    // whose CRC no longer matches.
    badCrc[png.size() - 20] ^= 0x55;  // inside the IDAT data
    // A limit of 1000 pixels is below both 64 × 48 = 3072 for the PNG and 40 × 30 = 1200 for the
    // JPEG, so both must come out TooLarge, while every other case keeps the default limits.
    image::PixelLimits small = image::DefaultLimits();
    small.maxPixels = 1000;

    struct Case {
        const char* what;
        std::string file;
        image::PixelLimits limits;
        image::LoadOutcome expected;
    };
    const image::PixelLimits all = image::DefaultLimits();
    // A cut at 20 bytes ends inside the IHDR (8 signature bytes, then length, type and only the
    // width), so no size is known and the load is Damaged; a cut halfway through the file is
    // Loaded, with grey filling the rest.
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
        {"PNG cut in its pixel data (the rest grey)", png.substr(0, png.size() / 2), all,
         image::LoadOutcome::Loaded},
        {"PNG with a bad pixel-data CRC", badCrc, all, image::LoadOutcome::Damaged},
        {"BMP cut in its header", BmpFile(8, 8).substr(0, 20), all, image::LoadOutcome::Damaged},
        {"JPEG cut after its start", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), all,
         image::LoadOutcome::Damaged},
    };
    for (const Case& c : cases) {
        // Every case runs in both scale modes, so the outcome must not depend on the mode.
        for (const image::ScaleMode mode : {image::ScaleMode::Smooth, image::ScaleMode::Raw}) {
            // The output starts as a non-empty 2 × 2 picture, so the check below proves that any
            // failed load empties it rather than leaving earlier pixels behind.
            Picture picture = NoisePicture(2, 2, 3);
            const image::LoadOutcome got =
                image::LoadScaled(AsBytes(c.file), Fixed(16, 12), mode, c.limits, picture);
            // The outcome is cast to int so that the value actually returned shows in the failure
            // message.
            EXPECT_EQ(got, c.expected) << c.what << ": outcome " << static_cast<int>(got);
            EXPECT_EQ(picture.empty(), got != image::LoadOutcome::Loaded) << c.what;
        }
    }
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
            // Three requests per file: half and double size, which must come out exactly as asked,
            // and 0 × 0, which must give the upright size unchanged; for the turned JPEG these are
            // 10 × 20, 40 × 80 and 20 × 40.
            for (const Want want : {Want{f.width / 2, f.height / 2, f.width / 2, f.height / 2},
                                    Want{f.width * 2, f.height * 2, f.width * 2, f.height * 2},
                                    Want{0, 0, f.width, f.height}}) {
                // Every call of the rule is recorded, because the rule may be asked more than once
                // and each call must see the upright size, never the stored 40 × 20.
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
                // Without this the loop below would pass on its own if the rule were never asked.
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

// From a file, a JPEG is read as a stream and the rest whole: the outcome and the pixels are
// those of the same bytes loaded from memory, and files that are no plain file are unreadable.
TEST(LoadScaledFile, LoadsAsFromTheBytesAndRefusesWhatIsNoPlainFile) {
    // The JPEGs are large enough for a 20-pixel-wide shrink to be a real reduction: 80 × 60 turned
    // upright and 90 × 70 progressive.
    imagetest::JpegRecipe turned = imagetest::RgbRecipe(NoisePicture(80, 60, 2));
    turned.app1 = imagetest::ExifWithOrientation(6);
    imagetest::JpegRecipe progressive = imagetest::RgbRecipe(NoisePicture(90, 70, 4));
    progressive.progressive = true;
    const std::string prog = imagetest::MakeJpeg(progressive);
    const std::vector<std::pair<const char*, std::string>> files = {
        {"JPEG turned by EXIF", imagetest::MakeJpeg(turned)},
        {"progressive JPEG", prog},
        {"progressive JPEG cut short", prog.substr(0, prog.size() * 2 / 3)},
        {"JPEG cut after its start", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)},
        {"PNG", PngFile(64, 48)},
        {"text", "Dies ist kein Bild."},
        {"empty", ""},
        {"GIF", std::string("GIF89a\x08\x00\x08\x00\x80\x00\x00", 13)},
    };
    // Every entry is written to the same name "f", overwriting the previous one, so each file load
    // reads only that entry's bytes.
    testsupport::TempFolder folder("load");
    for (const auto& [what, bytes] : files) {
        folder.WriteFile("f", bytes);
        for (const image::ScaleMode mode : {image::ScaleMode::Smooth, image::ScaleMode::Raw}) {
            // Fixed(w, w * 3 / 4) asks 20 × 15 for the shrink; w = 0 asks 0 × 0, which loads the
            // whole picture.
            for (const int w : {20, 0}) {  // a shrink, and the whole picture
                Picture fromFile, fromBytes;
                const auto got = image::LoadScaledFile(folder / "f", Fixed(w, w * 3 / 4), mode,
                                                       image::DefaultLimits(), fromFile);
                const auto expected = image::LoadScaled(AsBytes(bytes), Fixed(w, w * 3 / 4), mode,
                                                        image::DefaultLimits(), fromBytes);
                // The load from memory is the reference: the file load must give the same outcome,
                // including the failures in the list.
                EXPECT_EQ(got, expected) << what << " width " << w;
                EXPECT_EQ(fromFile.empty(), got != image::LoadOutcome::Loaded) << what;
                // Pixels are compared only when the memory load produced a picture, since the
                // outcome check already covers failures.
                if (!fromBytes.empty()) {
                    EXPECT_EQ(imagetest::MaxDifference(fromFile, fromBytes), 0) << what;
                }
            }
        }
    }

    const std::string special = imagetest::MakeSpecialFile(folder.path().string());
    // MakeSpecialFile gives an empty path when it could not make the file, and the refusal below
    // would then test nothing.
    ASSERT_FALSE(special.empty());
    std::filesystem::create_directory(folder / "folder.jpg");
    // Sparse: one byte beyond the largest file read, starting like a JPEG.
    folder.WriteFile("huge.jpg", "\xFF\xD8\xFF");
    // resize_file pads with zero bytes up to one past MaxFileBytes(), so despite its JPEG start
    // the file must be refused as TooLarge rather than decoded as Damaged.
    std::filesystem::resize_file(folder / "huge.jpg", image::MaxFileBytes() + 1);
    const std::vector<std::pair<std::string, image::LoadOutcome>> refused = {
        {"missing.jpg", image::LoadOutcome::Unreadable},
        {special, image::LoadOutcome::Unreadable},
        {"folder.jpg", image::LoadOutcome::Unreadable},
        {"huge.jpg", image::LoadOutcome::TooLarge},
    };
    for (const auto& [name, expected] : refused) {
        // As in the first test, a non-empty starting picture shows that each refusal empties the
        // output.
        Picture picture = NoisePicture(2, 2, 1);
        EXPECT_EQ(image::LoadScaledFile(folder / name, Fixed(16, 12), image::ScaleMode::Smooth,
                                        image::DefaultLimits(), picture),
                  expected)
            << name;
        EXPECT_TRUE(picture.empty()) << name;
    }
}
