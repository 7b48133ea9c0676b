// Files of at most a kilobyte that declare huge pictures, on the road a run takes: each is copied
// or refused for the pixels it really codes, and what is reserved for it stays small; a folder of
// them beside a real picture is worked through with one thread and with four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/load.h"
#include "job/engine.h"
#include "tests/fault/alloc_watch.h"
#include "tests/fault/fault_support.h"
#include "tests/image/format_fixtures.h"
#include "tests/image/support.h"

using namespace faulttest;

namespace {

constexpr std::uint64_t MiB = 1 << 20;

// Filtered rows of a width x height picture, filter None.
std::string Rows(int width, int height, int bytesPerPixel) {
    std::string raw;
    for (int y = 0; y < height; ++y)
        raw += '\0' + std::string(static_cast<std::size_t>(width * bytesPerPixel), '\x55');
    return raw;
}

// The one-strip TIFF of TiffClaiming with its compression tag set to `compression`.
std::string TiffCompressedClaiming(std::uint32_t width, std::uint32_t height, int compression) {
    std::string file = formattest::TiffClaiming(width, height);
    const std::string plain("\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10);
    const std::size_t at = file.find(plain);
    if (at == std::string::npos)
        return {};
    file[at + 8] = static_cast<char>(compression & 0xFF);
    file[at + 9] = static_cast<char>(compression >> 8);
    return file;
}

// A HEIC of one small picture whose container declares it width x height. libheif writes a
// picture whose size its codec cannot code exactly as a grid of one tile cropped to that size;
// here the grid's output size and its ispe are made to say width x height instead.
std::string HeifGridClaiming(std::uint16_t width, std::uint16_t height) {
    std::string file = formattest::EncodeHeif(imagetest::BlockPicture(9, 9, 3), {.quality = 10});
    const std::string ispe("ispe\0\0\0\0\0\0\0\x09\0\0\0\x09", 16);
    const std::size_t size = file.find(ispe);
    const std::string grid("idat\0\0\0\0\0\x09\0\x09", 12);  // version, flags, 1 x 1, 9 x 9
    const std::size_t output = file.find(grid);
    if (size == std::string::npos || output == std::string::npos)
        return {};
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        file[at] = static_cast<char>(v >> 8);
        file[at + 1] = static_cast<char>(v & 0xFF);
    };
    put16(size + 10, width);
    put16(size + 14, height);
    put16(output + 8, width);
    put16(output + 10, height);
    return file;
}

struct Hostile {
    const char* what;
    std::string file;
    bool copied;  // else refused
};

std::vector<Hostile> HostileFiles() {
    const Picture frame = imagetest::BlockPicture(16, 16, 4);
    const Picture other = imagetest::BlockPicture(16, 16, 8);
    const std::string animation = formattest::WebpAnimation({&frame, &other});
    return {
        {"animated WebP on a canvas of 16000 x 16000",
         formattest::WebpCanvas(animation, 16000, 16000), true},
        {"animated WebP on a canvas of 16383 x 16383",
         formattest::WebpCanvas(animation, 16383, 16383), true},
        {"HEIC grid of one tile declaring 16000 x 16000", HeifGridClaiming(16000, 16000), false},
        {"TIFF deflate 16000 x 16000", TiffCompressedClaiming(16000, 16000, 8), false},
        {"TIFF LZW 16000 x 16000", TiffCompressedClaiming(16000, 16000, 5), false},
        {"TIFF PackBits 16000 x 16000", TiffCompressedClaiming(16000, 16000, 32773), false},
        {"TIFF 16000 x 16000 uncompressed", formattest::TiffClaiming(16000, 16000), false},
        {"PNG 16000 x 16000, one row of data", Png(16000, 16000, 2, Rows(16000, 1, 3)), false},
        {"BMP 16000 x 16000, 12 pixel bytes", Bmp(16000, 16000, 24, 0, {}, std::string(12, 'x')),
         false},
        {"BMP RLE8 16000 x 16000, the end mark",
         Bmp(16000, 16000, 8, 1, {0}, std::string("\0\1", 2)), false},
        {"JPEG 16000 x 16000", JpegClaiming(16000, 16000), false},
    };
}

}  // namespace

TEST(HostileBudget, TinyFilesDeclaringHugePicturesCostWhatTheyCode) {
    TempFolder dir;
    for (const Hostile& h : HostileFiles()) {
        SCOPED_TRACE(h.what);
        if (h.file.empty()) {
            ADD_FAILURE() << "fixture not made (no HEIF encoder?)";
            continue;
        }
        EXPECT_LE(h.file.size(), 1024u);
        const std::string path = dir / "hostile";
        WriteFile(path, h.file);
        std::uint64_t most = 0;
        const image::MemoryReserve reserve = [&most](std::uint64_t bytes) {
            most = std::max(most, bytes);
            return true;
        };
        Picture picture;
        AllocWatch watch;
        const image::LoadOutcome outcome = image::LoadScaledFile(
            path,
            [](int, int) {
                return image::Size{800, 600};
            },
            image::ScaleMode::Smooth, image::DefaultLimits(), picture, reserve);
        EXPECT_LT(watch.Largest(), 16 * MiB) << "took pixel memory for the declared size";
        EXPECT_LT(most, 16 * MiB) << "reserved for the declared size";
        EXPECT_EQ(outcome == image::LoadOutcome::Loaded, h.copied)
            << image::LoadOutcomeText(outcome);
        if (h.copied) {
            ASSERT_EQ(picture.width(), 800);
            ASSERT_EQ(picture.height(), 600);
        }
    }
}

// The animation's first frame sits in the top left corner of its canvas, the background colour
// (white, as the encoder declares it) all around; the frame's share of the first copy pixel tints
// it, nothing else does.
TEST(HostileBudget, AnAnimationsFirstFrameIsAveragedOntoItsBackground) {
    const Picture frame = imagetest::BlockPicture(16, 16, 4);
    const Picture other = imagetest::BlockPicture(16, 16, 8);
    const std::string animation = formattest::WebpAnimation({&frame, &other});
    const std::string huge = formattest::WebpCanvas(animation, 1600, 1200);
    Picture picture;
    const image::LoadOutcome outcome = image::LoadScaled(
        AsBytes(huge),
        [](int, int) {
            return image::Size{100, 75};
        },
        image::ScaleMode::Smooth, image::DefaultLimits(), picture);
    ASSERT_EQ(outcome, image::LoadOutcome::Loaded);
    // Each copy pixel averages 16 x 16 canvas pixels: the first is the frame's mean exactly.
    double mean[3] = {};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                mean[c] += frame.row(y)[3 * x + c] / 256.0;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(picture.row(0)[c], mean[c], 1.0) << c;
    for (const auto& [x, y] :
         {std::pair{1, 0}, std::pair{0, 1}, std::pair{50, 40}, std::pair{99, 74}})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(picture.row(y)[3 * x + c], 255) << x << "," << y;

    // The whole canvas, as a nearest-pixel copy of the same size asks for it, says the same.
    Picture whole;
    ASSERT_EQ(image::LoadScaled(
                  AsBytes(huge),
                  [](int w, int h) {
                      return image::Size{w, h};
                  },
                  image::ScaleMode::Raw, image::DefaultLimits(), whole),
              image::LoadOutcome::Loaded);
    ASSERT_EQ(whole.width(), 1600);
    EXPECT_EQ(std::memcmp(whole.row(5), frame.row(5), frame.stride()), 0);
    EXPECT_EQ(whole.row(5)[3 * 16], 255);
    EXPECT_EQ(whole.row(700)[3 * 800], 255);
}

TEST(HostileBudget, AFolderOfThemIsWorkedThroughWithOneAndFourThreads) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempFolder dir;
        const std::vector<Hostile> files = HostileFiles();
        int expectedCopies = 1;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string ext = std::string(files[i].what).substr(0, 4);
            const std::string name = "h" + std::to_string(i) +
                                     (ext == "anim"   ? ".webp"
                                      : ext == "HEIC" ? ".heic"
                                      : ext == "TIFF" ? ".tif"
                                      : ext == "PNG " ? ".png"
                                      : ext == "BMP " ? ".bmp"
                                                      : ".jpg");
            WriteFile(dir / name, files[i].file);
            expectedCopies += files[i].copied ? 1 : 0;
        }
        WriteFile(dir / "real.bmp", Bmp(40, 30, 24, 0, {}, std::string(120 * 30, '\x40')));
        const std::string folder = dir.path().string() + "/";
        EngineSettings settings;
        settings.options.targetWidth = 800;
        settings.options.targetHeight = 600;
        settings.threads = threads;
        settings.memoryBytes = 100 * MiB;
        int copies = 0;
        int refused = 0;
        EngineHooks hooks;
        hooks.pictureDone = [&](const PictureReport& r) { copies += r.saved ? 1 : 0; };
        hooks.notLoaded = [&](const std::string&, image::LoadOutcome) { ++refused; };
        const EngineResult result = RunEngine({folder, folder + "out", "k-"}, settings, hooks);
        EXPECT_EQ(result.end, RunEnd::Finished);
        EXPECT_EQ(copies, expectedCopies);
        EXPECT_EQ(copies + refused, static_cast<int>(files.size()) + 1);
    }
}
