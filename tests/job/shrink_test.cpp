// The engine's per-picture work when it shrinks smoothly: the rows are averaged while they are
// decoded (a JPEG at a reduced DCT scale), which must stay close to the exact area average of the
// whole picture, keep the EXIF orientation, and treat data found damaged on the way as not loaded.
#include <cmath>
#include <filesystem>

#include "image/png.h"
#include "image/scale.h"
#include "job/engine.h"
#include "tests/image/support.h"

using namespace imagetest;

namespace {

double Psnr(const Picture& a, const Picture& b) {
    double se = 0;
    for (std::size_t i = 0; i < a.byteSize(); ++i) {
        const double d = double(a.data()[i]) - double(b.data()[i]);
        se += d * d;
    }
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.byteSize()) / se);
}

// Soft waves and gradients with fine detail and grain, like a photograph: a decode at too coarse
// a DCT scale loses the detail and falls below the bound.
Picture PhotoLike(int w, int h) {
    Picture p = MakePicture(w, h);
    std::uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double grain = static_cast<double>(seed >> 28) - 8;
            std::uint8_t* px = p.row(y) + 3 * x;
            const double wave = std::sin(x * 0.031) * std::cos(y * 0.023);
            const double fine = std::sin(x * 1.1 + y * 0.6);  // detail a coarse decode loses
            px[0] = static_cast<std::uint8_t>(
                std::clamp(128 + 70 * wave + 40 * fine + grain, 0.0, 255.0));
            px[1] = static_cast<std::uint8_t>(std::clamp(255.0 * x / w - grain, 0.0, 255.0));
            px[2] = static_cast<std::uint8_t>(std::clamp(255.0 * y / h + grain, 0.0, 255.0));
        }
    return p;
}

ResizeOptions Pixels(int w, int h, int mode) {
    ResizeOptions o;
    o.targetWidth = w;
    o.targetHeight = h;
    o.keepOrientation = false;
    o.jpegQuality = 8;
    o.scaleMode = mode == 0 ? image::ScaleMode::Smooth : image::ScaleMode::Raw;
    return o;
}

std::optional<Picture> Load(const std::string& path) {
    return image::DecodePicture(AsBytes(ReadFile(path)));
}

std::string Png(const Picture& p) {
    std::string out;
    EXPECT_TRUE(image::EncodePng(p, image::StringSink(out)));
    return out;
}

}  // namespace

TEST(ProcessPicture, SmoothShrinkStaysCloseToTheExactAverage) {
    const Picture source = PhotoLike(1000, 700);
    JpegRecipe sideways = RgbRecipe(source);
    sideways.app1 = ExifWithOrientation(6);  // the copy must come out upright: 700 wide
    JpegRecipe progressive = RgbRecipe(source);
    progressive.progressive = true;
    struct Case {
        const char* what;
        std::string file;
        int w, h;
    } cases[] = {
        {"baseline JPEG, 1/4 DCT scale", MakeJpeg(RgbRecipe(source)), 120, 80},
        {"baseline JPEG, 1/2 DCT scale", MakeJpeg(RgbRecipe(source)), 230, 170},
        {"progressive JPEG", MakeJpeg(progressive), 200, 150},
        {"JPEG turned by EXIF", MakeJpeg(sideways), 150, 210},
        {"PNG streamed row by row", Png(source), 333, 111},
    };
    TempFolder dir;
    MemoryBudget budget;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir / "in";
        const std::string out = dir / "out.bmp";  // lossless, so the scaled picture itself
        WriteFile(in, c.file);
        const PictureOutcome outcome =
            ProcessPicture(in, out, PictureFormat::Bmp, Pixels(c.w, c.h, 0), budget);
        ASSERT_TRUE(outcome.loaded() && outcome.saved);
        EXPECT_EQ(outcome.width, c.w);
        EXPECT_EQ(outcome.height, c.h);
        const auto whole = image::DecodePicture(AsBytes(c.file));
        const auto copy = Load(out);
        ASSERT_TRUE(whole && copy);
        const auto exact = image::ScaleSmooth(*whole, c.w, c.h);
        ASSERT_TRUE(exact);
        ASSERT_EQ(copy->width(), c.w);
        EXPECT_GE(Psnr(*copy, *exact), 40);
    }
}

TEST(ProcessPicture, DataDamagedPastTheHeaderMeansNotLoaded) {
    JpegRecipe r = RgbRecipe(PhotoLike(256, 192));
    r.progressive = true;
    std::string jpeg = MakeJpeg(r);
    // A later scan that names a component the frame does not have: found only while decoding.
    const std::size_t laterScan = jpeg.find("\xFF\xDA", jpeg.find("\xFF\xDA") + 2);
    ASSERT_NE(laterScan, std::string::npos);
    jpeg[laterScan + 5 + 2 * static_cast<std::uint8_t>(jpeg[laterScan + 4])] = 70;
    std::string png = Png(PhotoLike(256, 192));
    png[png.find("IDAT") + 300] ^= 0x5A;  // the data's checksum no longer holds
    TempFolder dir;
    MemoryBudget budget;
    for (const auto& [what, file] : {std::pair{"JPEG", jpeg}, std::pair{"PNG", png}}) {
        SCOPED_TRACE(what);
        const std::string in = dir / "in";
        WriteFile(in, file);
        ASSERT_TRUE(image::ReadHeader(AsBytes(file), image::DefaultLimits()));
        for (int mode : {0, 1}) {
            const std::string out = dir / "out.jpg";
            const PictureOutcome outcome =
                ProcessPicture(in, out, PictureFormat::Jpeg, Pixels(64, 48, mode), budget);
            EXPECT_FALSE(outcome.loaded()) << "mode " << mode;
            EXPECT_FALSE(std::filesystem::exists(out)) << "mode " << mode;
        }
    }
}
