// Hostile picture files on the road the resize job takes (LoadPicture from a file): sizes
// beyond the limits, impossible sides, palette indices and run lengths that point outside the
// picture, and every truncation of small pictures. Each is refused or loaded at its stated size;
// AddressSanitizer shows any read or write outside a buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bmp.h"
#include "image/image.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "tests/fault/alloc_watch.h"
#include "tests/fault/fault_support.h"
#include "tests/image/format_fixtures.h"
#include "tests/image/support.h"
#include "tests/support/picture_slots.h"

using namespace faulttest;

namespace {

constexpr std::size_t MiB = 1 << 20;

struct Named {
    const char* what;
    std::string file;
};

// Loads the bytes through a file as the job does; the slot's picture or nullptr.
const Picture* Load(const TempFolder& dir, const std::string& bytes) {
    const std::string path = dir / "picture";
    WriteFile(path, bytes);
    if (LoadPicture(ImageWork, path) != 1) {
        EXPECT_EQ(SlotPicture(ImageWork), nullptr) << "a refused load left a picture";
        return nullptr;
    }
    return SlotPicture(ImageWork);
}

// Filtered rows of a width x height picture with `bytesPerPixel`, filter None, value v.
std::string Rows(int width, int height, int bytesPerPixel, char v = 0x55) {
    std::string raw;
    for (int y = 0; y < height; ++y)
        raw += '\0' + std::string(static_cast<std::size_t>(width * bytesPerPixel), v);
    return raw;
}

}  // namespace

// The decompression bombs: tiny files whose headers claim far more pixels than they could hold.
// Beyond the limit of 2^28 pixels they are refused by the header alone; within it, a file too
// short for its rows is refused just as early, since it could only fail later, and so is
// run-length data that could not cover the picture with runs.
TEST(HostileSizes, BombsAreRefusedBeforeAnyPixelMemory) {
    TempFolder dir;
    const Picture frame = imagetest::BlockPicture(16, 16, 4);
    const Picture other = imagetest::NoisePicture(16, 16, 3);
    const std::string animation = formattest::WebpAnimation({&frame, &other});
    const Named cases[] = {
        {"PNG 65535 x 65535", Png(65535, 65535, 2, Rows(1, 1, 3))},
        {"PNG 2^31-1 x 1", Png(0x7FFFFFFF, 1, 2, Rows(1, 1, 3))},
        {"PNG 16384 x 16384, one row of data", Png(16384, 16384, 2, Rows(16384, 1, 3))},
        {"PNG 16384 x 16384 grey 1 bit, one row", Png(16384, 16384, 0, Rows(2048, 1, 1), {}, 1)},
        {"BMP 65535 x 65535", Bmp(65535, 65535, 24, 0, {}, std::string(12, 'x'))},
        {"BMP 65535 x -65535 (top-down)", Bmp(65535, -65535, 24, 0, {}, std::string(12, 'x'))},
        {"BMP RLE8 65535 x 65535", Bmp(65535, 65535, 8, 1, {0xFFFFFF}, std::string("\0\1", 2))},
        {"BMP RLE8 16384 x 16384, nothing but the end mark",
         Bmp(16384, 16384, 8, 1, {0}, std::string("\0\1", 2))},
        {"BMP RLE4 1000 x 1000, one row end and the end mark",
         Bmp(1000, 1000, 4, 2, {0}, std::string("\0\0\0\1", 4))},
        {"BMP 16384 x 16384, 12 pixel bytes", Bmp(16384, 16384, 24, 0, {}, std::string(12, 'x'))},
        {"BMP 1 bit 16384 x 16384, 12 pixel bytes",
         Bmp(16384, 16384, 1, 0, {0, 0xFFFFFF}, std::string(12, 'x'))},
        {"JPEG 65535 x 65535", JpegClaiming(65535, 65535)},
        {"JPEG 65535 x 4097", JpegClaiming(65535, 4097)},
        {"JPEG 16384 x 16384, cut after four blocks", JpegClaiming(16384, 16384)},
        {"TIFF 65535 x 65535", formattest::TiffClaiming(65535, 65535)},
        {"TIFF 16384 x 16384, three bytes of pixels", formattest::TiffClaiming(16384, 16384)},
        {"HEIC grid of 5000 tiles", formattest::HeifGridOfTiles(5000)},
        {"WebP animation on a canvas of 2^24 x 2^24",
         formattest::WebpCanvas(animation, 1u << 24, 1u << 24)},
        {"WebP animation on a canvas of 65535 x 65535",
         formattest::WebpCanvas(animation, 65535, 65535)},
    };
    for (const Named& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.file.size(), 64u * 1024) << "not a tiny file";
        AllocWatch watch;
        EXPECT_EQ(Load(dir, c.file), nullptr) << "loaded";
        EXPECT_LT(watch.Largest(), MiB) << "took pixel memory before refusing";
    }
}

// The bound that refuses the bombs must not refuse real pictures that compress extremely well.
TEST(HostileSizes, FlatPicturesThatCompressWellStillLoad) {
    TempFolder dir;
    auto flat = Picture::Make(2048, 2048);
    std::fill(flat->data(), flat->data() + flat->byteSize(), std::uint8_t{0x80});
    const struct {
        const char* what;
        bool (*encode)(const Picture&, image::ByteSink);
    } cases[] = {
        {"JPEG", [](const Picture& p, image::ByteSink s) { return image::EncodeJpeg(p, 0, s); }},
        {"PNG", image::EncodePng},
    };
    for (const auto& c : cases) {
        std::string file;
        ASSERT_TRUE(c.encode(*flat, image::StringSink(file)));
        const Picture* p = Load(dir, file);
        ASSERT_NE(p, nullptr) << c.what << " of " << file.size() << " bytes";
        EXPECT_EQ(p->width(), 2048);
    }
    // A 1-bit PNG at deflate's best ratio: 2048 x 2048 pixels from 512 KiB of rows.
    const std::string oneBit = Png(2048, 2048, 0, Rows(256, 2048, 1, '\0'), {}, 1);
    EXPECT_NE(Load(dir, oneBit), nullptr) << "1-bit PNG of " << oneBit.size() << " bytes";
}

TEST(HostileSizes, ZeroAndNegativeSidesAreRefused) {
    TempFolder dir;
    const std::string pixels(64, 'x');
    const Named cases[] = {
        {"BMP width 0", Bmp(0, 4, 24, 0, {}, pixels)},
        {"BMP width -1", Bmp(-1, 4, 24, 0, {}, pixels)},
        {"BMP width -16384", Bmp(-16384, 4, 24, 0, {}, pixels)},
        {"BMP width INT32_MIN", Bmp(INT32_MIN, 4, 24, 0, {}, pixels)},
        {"BMP height 0", Bmp(4, 0, 24, 0, {}, pixels)},
        {"BMP height INT32_MIN", Bmp(4, INT32_MIN, 24, 0, {}, pixels)},
        {"BMP RLE8 width -4", Bmp(-4, 4, 8, 1, {0xFF0000}, std::string("\4\0\0\1", 4))},
        {"PNG width 0", Png(0, 4, 2, Rows(1, 4, 3))},
        {"PNG height 0", Png(4, 0, 2, Rows(4, 1, 3))},
        {"JPEG width 0", JpegClaiming(0, 16)},
        {"JPEG height 0", JpegClaiming(16, 0)},
    };
    for (const Named& c : cases)
        EXPECT_EQ(Load(dir, c.file), nullptr) << c.what;
}

TEST(HostilePixels, PaletteIndexBeyondThePaletteStaysInside) {
    TempFolder dir;
    // Each row: every index from 0 up, so most point past the short palettes.
    std::string indices8;
    for (int i = 0; i < 256; ++i)
        indices8 += static_cast<char>(i);
    const struct {
        const char* what;
        std::string file;
        int width;
    } cases[] = {
        {"BMP 8 bit, one colour", Bmp(256, 1, 8, 0, {0x102030}, indices8), 256},
        {"BMP 8 bit, no palette at all", Bmp(256, 1, 8, 0, {}, indices8), 256},
        {"BMP 4 bit, two colours", Bmp(8, 1, 4, 0, {0x808080, 0xC0C0C0}, "\x01\x23\x45\xEF"), 8},
        {"BMP 1 bit, one colour", Bmp(8, 1, 1, 0, {0x102030}, std::string("\xA5\0\0\0", 4)), 8},
        {"BMP RLE8 run of index 200, two colours",
         Bmp(8, 1, 8, 1, {0x808080, 0xC0C0C0}, std::string("\x08\xC8\0\1", 4)), 8},
        {"BMP RLE4 literal of index 15, two colours",
         Bmp(8, 1, 4, 2, {0x808080, 0xC0C0C0}, std::string("\0\x08\xFF\xFF\xFF\xFF\0\1", 8)), 8},
        {"PNG palette of two, indices to 255", Png(256, 1, 3, '\0' + indices8, "\1\2\3\4\5\6"),
         256},
        {"PNG 4-bit palette of one, index 15", Png(2, 1, 3, std::string("\0\xFF", 2), "\1\2\3", 4),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture* p = Load(dir, c.file);
        if (!p)
            continue;  // refusing is as good as loading
        EXPECT_EQ(p->width(), c.width);
        EXPECT_EQ(p->height(), 1);
        // Our own BMP reader gives black for an index beyond the palette.
        if (c.file[0] == 'B') {
            const std::uint8_t* last = p->row(0) + 3 * (c.width - 1);
            EXPECT_EQ(last[0] | last[1] | last[2], 0) << "the last index is beyond the palette";
        }
    }
}

TEST(HostilePixels, RunLengthsPastTheRowAndThePictureStayInside) {
    TempFolder dir;
    const std::vector<std::uint32_t> pal = {0xFF0000, 0x00FF00};
    auto raw = [](std::initializer_list<int> bytes) {
        std::string s;
        for (int b : bytes)
            s += static_cast<char>(b);
        return s;
    };
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"RLE8 runs of 255 in a 1 x 2 picture",
         Bmp(1, 2, 8, 1, pal, raw({255, 1, 255, 1, 255, 1}))},
        {"RLE8 literal of 255 at the end of the file", Bmp(3, 2, 8, 1, pal, raw({0, 255, 1, 1}))},
        {"RLE8 literal of 255 past the row",
         Bmp(3, 2, 8, 1, pal, raw({0, 255}) + std::string(256, 1))},
        {"RLE8 move 255 right and up, then a run",
         Bmp(3, 2, 8, 1, pal, raw({0, 2, 255, 255, 5, 1}))},
        {"RLE8 move cut by the file's end", Bmp(3, 2, 8, 1, pal, raw({0, 2, 1}))},
        {"RLE8 more row ends than rows", Bmp(2, 2, 8, 1, pal, raw({0, 0, 0, 0, 0, 0, 0, 0, 9, 1}))},
        {"RLE4 runs of 255 in a 1 x 1 picture", Bmp(1, 1, 4, 2, pal, raw({255, 0x10, 255, 0x01}))},
        {"RLE4 odd literal at the end of the file", Bmp(3, 1, 4, 2, pal, raw({0, 255, 0x11}))},
        {"RLE4 move past the picture, then a literal",
         Bmp(4, 4, 4, 2, pal, raw({0, 2, 3, 3, 0, 4, 0x11, 0x11, 0, 2, 9, 9, 0, 4, 1, 1}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture* p = Load(dir, c.file);
        ASSERT_NE(p, nullptr) << "run-length data that merely run out still give a picture";
        EXPECT_EQ(p->width(), static_cast<int>(static_cast<std::uint8_t>(c.file[18])));
    }
}

// A file cut at any length: refused, or (for formats that can stop early) the whole picture
// with what the data held. Never another size, never a fault.
TEST(Truncation, EveryLengthOfSmallPicturesIsRefusedOrLoadedWhole) {
    TempFolder dir;
    const Picture noise = imagetest::NoisePicture(13, 7, 3);
    auto encoded = [&](auto encode) {
        std::string out;
        EXPECT_TRUE(encode(noise, image::StringSink(out)));
        return out;
    };
    imagetest::JpegRecipe progressive = imagetest::RgbRecipe(noise);
    progressive.progressive = true;
    imagetest::JpegRecipe rotated = imagetest::RgbRecipe(noise);
    rotated.app1 = imagetest::ExifWithOrientation(6);
    std::string indices;
    for (int y = 0; y < 7; ++y)
        indices += std::string("\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\0\0\0", 16);
    const struct {
        const char* what;
        std::string file;
        int width;
        int height;
    } cases[] = {
        {"BMP 24 bit",
         encoded([](const Picture& p, image::ByteSink s) { return image::EncodeBmp(p, s); }), 13,
         7},
        {"BMP 8 bit palette", Bmp(13, 7, 8, 0, {0xFF0000, 0x0000FF}, indices), 13, 7},
        {"BMP RLE8",
         Bmp(13, 7, 8, 1, {0xFF0000, 0x0000FF},
             std::string("\x0D\x01\0\0\0\x05\x01\x00\x01\x00\x01\0\0\0\x0D\x00\0\1", 18)),
         13, 7},
        {"PNG RGB",
         encoded([](const Picture& p, image::ByteSink s) { return image::EncodePng(p, s); }), 13,
         7},
        {"PNG palette", Png(13, 7, 3, Rows(13, 7, 1, 1), "\1\2\3\4\5\6"), 13, 7},
        {"JPEG baseline",
         encoded([](const Picture& p, image::ByteSink s) { return image::EncodeJpeg(p, 9, s); }),
         13, 7},
        {"JPEG progressive", imagetest::MakeJpeg(progressive), 13, 7},
        {"JPEG turned by EXIF", imagetest::MakeJpeg(rotated), 7, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Load(dir, c.file), nullptr) << "the whole file must load";
        int loaded = 0;
        for (std::size_t length = 0; length < c.file.size(); ++length) {
            const Picture* p = Load(dir, c.file.substr(0, length));
            if (!p)
                continue;
            ++loaded;
            EXPECT_EQ(p->width(), c.width) << "cut at " << length;
            EXPECT_EQ(p->height(), c.height) << "cut at " << length;
        }
        // Only the BMP rows leave nothing to show when cut; the others may load what they hold,
        // the rest grey. Either way the cut files said what they are.
        RecordProperty(c.what, loaded);
    }
}
