// Pictures of the read-only formats whose data end early or are damaged, made here by their own
// libraries and then cut or changed a byte at a time: they load as far as the data go, the rest
// grey, say that they were cut short, and give the same pixels on every decode.
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/heif.h"
#include "image/scale.h"
#include "image/tiff.h"
#include "image/webp.h"
#include "tests/image/format_fixtures.h"
#include "tests/image/support.h"

using namespace imagetest;
using namespace formattest;
using namespace image;

namespace {

// A decode through `decode` (one of the format's entries, whole or shrunk), with whether it said
// the data were cut short.
struct Decoded {
    std::optional<Picture> picture;
    bool cutShort = false;
};

template <class F>
Decoded DecodeNoting(F&& decode) {
    Decoded d;
    DecodeOptions options;
    options.cutShort = &d.cutShort;
    d.picture = decode(options);
    return d;
}

// True when every pixel of columns [left, right) of rows [top, bottom) is grey: each channel
// within `tolerance` of 128 and of the others.
bool GreyArea(const Picture& p, int left, int right, int top, int bottom, int tolerance = 0) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint8_t* px = Pixel(p, x, y);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(px[c] - int{Picture::Grey}) > tolerance ||
                    std::abs(px[c] - px[0]) > std::min(tolerance, 2))
                    return false;
            }
        }
    }
    return true;
}

bool GreyRows(const Picture& p, int from, int to, int tolerance = 0) {
    return GreyArea(p, 0, p.width(), from, to, tolerance);
}

// The mean absolute difference of rows [from, to) of two pictures of one width.
double RowsDifference(const Picture& a, const Picture& b, int from, int to) {
    double sum = 0;
    for (int y = from; y < to; ++y)
        for (std::size_t i = 0; i < a.stride(); ++i)
            sum += std::abs(a.row(y)[i] - b.row(y)[i]);
    return sum / (static_cast<double>(a.stride()) * (to - from));
}

bool SamePixels(const Picture& a, const Picture& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.byteSize()) == 0;
}

Picture Photo(int w, int h) {
    Picture p = MakePicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(40 + x * 160 / w);
            px[1] = static_cast<std::uint8_t>(30 + y * 180 / h);
            px[2] = static_cast<std::uint8_t>(200 - (x + y) * 150 / (w + h));
        }
    return p;
}

}  // namespace

// ---------------------------------------------------------------- TIFF

// A JPEG strip whose header says 309 rows of a 400-row strip: libtiff writes those 309 and only
// warns; the 91 below stay grey, and the picture says it was cut short.
TEST(DamagedTiff, JpegStripShorterThanTheStripLeavesItsLastRowsGrey) {
    TempFolder dir;
    const Picture source = Photo(640, 400);
    std::string file = JpegTiff(dir / "strip.tif", source, false);
    ASSERT_FALSE(file.empty());
    {
        const Decoded whole = DecodeNoting([&](auto& o) { return DecodeTiff(AsBytes(file), o); });
        ASSERT_TRUE(whole.picture);
        EXPECT_FALSE(whole.cutShort) << "the undamaged file";
        EXPECT_LT(RowsDifference(*whole.picture, source, 0, 400), 3.0);
    }
    ASSERT_TRUE(ShortenJpegStrip(file, 0, 309));
    std::optional<Picture> first;
    for (int run = 0; run < 3; ++run) {
        Decoded whole = DecodeNoting([&](auto& o) { return DecodeTiff(AsBytes(file), o); });
        ASSERT_TRUE(whole.picture);
        EXPECT_TRUE(whole.cutShort);
        EXPECT_LT(RowsDifference(*whole.picture, source, 0, 309), 3.0);
        EXPECT_TRUE(GreyRows(*whole.picture, 309, 400)) << "rows the strip did not have";
        if (first)
            EXPECT_TRUE(SamePixels(*whole.picture, *first)) << "run " << run;
        else
            first = std::move(whole.picture);
    }
    // Averaged while reading: the bottom band of the copy is grey too.
    const Decoded shrunk = DecodeNoting(
        [&](auto& o) { return DecodeTiffShrunk(AsBytes(file), ShrinkTo(160, 100), o); });
    ASSERT_TRUE(shrunk.picture);
    EXPECT_TRUE(shrunk.cutShort);
    EXPECT_TRUE(GreyRows(*shrunk.picture, 78, 100));
    EXPECT_TRUE(SamePixels(*shrunk.picture, *ScaleSmooth(*first, 160, 100)));
}

TEST(DamagedTiff, ShortTilesAndStripsPastTheEndAreGrey) {
    TempFolder dir;
    const Picture source = Photo(256, 192);
    // Tile 5 (the second row of tiles, second column) says 40 rows instead of 64.
    std::string tiled = JpegTiff(dir / "tiles.tif", source, true);
    ASSERT_FALSE(tiled.empty());
    ASSERT_TRUE(ShortenJpegStrip(tiled, 5, 40));
    const Decoded t = DecodeNoting([&](auto& o) { return DecodeTiff(AsBytes(tiled), o); });
    ASSERT_TRUE(t.picture);
    EXPECT_TRUE(t.cutShort);
    EXPECT_TRUE(GreyArea(*t.picture, 64, 128, 64 + 40, 128)) << "the rows the tile did not have";
    EXPECT_FALSE(GreyArea(*t.picture, 0, 64, 64 + 40, 128)) << "its neighbour";
    EXPECT_LT(RowsDifference(*t.picture, source, 0, 64), 3.0) << "the tiles above";

    // Strips of 16 rows, LZW, the last four of them beyond the file's end.
    ASSERT_TRUE(
        WriteTiff(dir / "lzw.tif", source, {.compression = COMPRESSION_LZW, .rowsPerStrip = 16}));
    std::string strips = ReadFile(dir / "lzw.tif");
    ASSERT_TRUE(StripsPastTheEnd(strips, 8));
    const Decoded s = DecodeNoting([&](auto& o) { return DecodeTiff(AsBytes(strips), o); });
    ASSERT_TRUE(s.picture);
    EXPECT_TRUE(s.cutShort);
    EXPECT_EQ(RowsDifference(*s.picture, source, 0, 128), 0.0);
    EXPECT_TRUE(GreyRows(*s.picture, 128, 192));
    // The same through libtiff's RGBA reader (separate planes), band by band.
    ASSERT_TRUE(WriteTiff(dir / "planes.tif", source,
                          {.separate = true, .compression = COMPRESSION_LZW, .rowsPerStrip = 16}));
    std::string planes = ReadFile(dir / "planes.tif");
    for (const std::size_t plane : {0, 12, 24})  // twelve strips a plane
        ASSERT_TRUE(StripsPastTheEnd(planes, plane + 8, 4));
    const Decoded p = DecodeNoting([&](auto& o) { return DecodeTiff(AsBytes(planes), o); });
    ASSERT_TRUE(p.picture);
    EXPECT_TRUE(p.cutShort);
    EXPECT_EQ(RowsDifference(*p.picture, source, 0, 128), 0.0);
    EXPECT_TRUE(GreyRows(*p.picture, 128, 192));
    // Nothing readable at all is no picture.
    ASSERT_TRUE(StripsPastTheEnd(strips, 0));
    EXPECT_FALSE(DecodeTiff(AsBytes(strips)));
}

// ---------------------------------------------------------------- WebP

TEST(DamagedWebp, StillCutShortLoadsItsTopAndGreyBelow) {
    const Picture source = Photo(96, 128);
    for (const bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        const std::string file = lossless ? WebpLossless(source) : WebpLossy(source, 90);
        const std::string cut = file.substr(0, file.size() * 2 / 3);
        const Decoded whole = DecodeNoting([&](auto& o) { return DecodeWebp(AsBytes(cut), o); });
        ASSERT_TRUE(whole.picture);
        EXPECT_TRUE(whole.cutShort);
        // Where the rows end: the first grey row, below which every row is grey.
        int from = whole.picture->height();
        while (from > 0 && GreyRows(*whole.picture, from - 1, from))
            --from;
        EXPECT_GT(from, 0);
        EXPECT_LT(from, 128);
        EXPECT_LE(RowsDifference(*whole.picture, source, 0, from), lossless ? 0.0 : 3.0);
        const Decoded again = DecodeNoting([&](auto& o) { return DecodeWebp(AsBytes(cut), o); });
        ASSERT_TRUE(again.picture);
        EXPECT_TRUE(SamePixels(*again.picture, *whole.picture));
        // Scaled by libwebp while decoding: the last rows grey as well.
        const Decoded shrunk = DecodeNoting(
            [&](auto& o) { return DecodeWebpShrunk(AsBytes(cut), ShrinkTo(24, 32), o); });
        ASSERT_TRUE(shrunk.picture);
        EXPECT_TRUE(shrunk.cutShort);
        EXPECT_TRUE(GreyRows(*shrunk.picture, 31, 32));
        // Cut before any row: nothing to show.
        EXPECT_FALSE(DecodeWebp(AsBytes(file.substr(0, 40))));
    }
}

// ---------------------------------------------------------------- HEIC

// A HEIC of four slices (bands of 64 rows) whose last two are damaged: the first two load, the
// rest is grey (the decoder's grey planes, as YCbCr, within a few levels of 128), and every decode
// gives the same pixels.
TEST(DamagedHeic, DamagedSlicesAreGreyAndTheSameOnEveryDecode) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        GTEST_SKIP() << "libheif has no HEVC encoder here: no damaged HEIC can be made, skipped";
    const Picture source = Photo(256, 256);
    std::string file = EncodeHeif(source, {.slices = 4});
    ASSERT_FALSE(file.empty());
    {
        const Decoded whole = DecodeNoting([&](auto& o) { return DecodeHeif(AsBytes(file), o); });
        ASSERT_TRUE(whole.picture);
        EXPECT_FALSE(whole.cutShort) << "the undamaged file";
    }
    ASSERT_EQ(DamageHeifSlices(file, 2), 2) << "the encoder wrote no four slices";
    std::optional<Picture> first;
    for (int run = 0; run < 3; ++run) {
        Decoded whole = DecodeNoting([&](auto& o) { return DecodeHeif(AsBytes(file), o); });
        ASSERT_TRUE(whole.picture);
        EXPECT_TRUE(whole.cutShort);
        EXPECT_LT(RowsDifference(*whole.picture, source, 0, 120), 6.0);
        // Below the damage, past the few rows that the deblocking filter reaches.
        EXPECT_TRUE(GreyRows(*whole.picture, 136, 256, 4));
        if (first)
            EXPECT_TRUE(SamePixels(*whole.picture, *first)) << "run " << run;
        else
            first = std::move(whole.picture);
    }
    const Decoded shrunk =
        DecodeNoting([&](auto& o) { return DecodeHeifShrunk(AsBytes(file), ShrinkTo(64, 64), o); });
    ASSERT_TRUE(shrunk.picture);
    EXPECT_TRUE(shrunk.cutShort);
    EXPECT_TRUE(SamePixels(*shrunk.picture, *ScaleSmooth(*first, 64, 64)));

    // A slice whose length runs past the data: handed on as far as it goes.
    std::string cut = EncodeHeif(source, {.slices = 4});
    const std::vector<std::size_t> units = HeifNalUnits(cut);
    ASSERT_FALSE(units.empty());
    cut[units.back() - 2] = '\x7F';  // its length: some 32 KB more than there are
    const Decoded c = DecodeNoting([&](auto& o) { return DecodeHeif(AsBytes(cut), o); });
    if (c.picture) {  // or refused by libheif, before any decoder sees it
        EXPECT_TRUE(c.cutShort);
    }
}

namespace {

// The part of `p` at (x, y) of width x height, its edge pixels repeated where it runs past.
Picture Part(const Picture& p, int x, int y, int width, int height) {
    Picture part = MakePicture(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            std::memcpy(part.row(r) + 3 * c,
                        Pixel(p, std::min(x + c, p.width() - 1), std::min(y + r, p.height() - 1)),
                        3);
    return part;
}

}  // namespace

// A grid of four 80 x 80 tiles on a 160 x 120 picture, as phones write their photos: whole, it
// loads; a tile that comes out smaller than it is declared, or not at all, is grey; a grid whose
// tiles cannot reach its edge is refused rather than shown with what libheif's memory held.
TEST(DamagedHeic, GridTilesThatComeOutSmallOrNotAtAllAreGrey) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        GTEST_SKIP() << "libheif has no HEVC encoder here: no grid can be made, skipped";
    const Picture source = Photo(160, 120);
    std::vector<std::string> tiles;
    for (int y = 0; y < 120; y += 80)
        for (int x = 0; x < 160; x += 80)
            tiles.push_back(EncodeHeif(Part(source, x, y, 80, 80), {}));
    const std::string grid = HeifGrid(tiles, 2, 160, 120, 80, 80);
    ASSERT_FALSE(grid.empty());
    const auto header = ReadHeifHeader(AsBytes(grid), DefaultLimits());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 160);
    EXPECT_EQ(header->height, 120);
    const Decoded whole = DecodeNoting([&](auto& o) { return DecodeHeif(AsBytes(grid), o); });
    ASSERT_TRUE(whole.picture);
    EXPECT_FALSE(whole.cutShort);
    EXPECT_LT(RowsDifference(*whole.picture, source, 0, 120), 6.0);

    // The last tile coded at 64 x 64 (the least an encoder here writes): the 16 columns of it
    // that its picture does not reach are grey.
    std::vector<std::string> small = tiles;
    small[3] = EncodeHeif(Part(source, 80, 80, 64, 64), {});
    const std::string smallGrid = HeifGrid(small, 2, 160, 120, 80, 80);
    const Decoded s = DecodeNoting([&](auto& o) { return DecodeHeif(AsBytes(smallGrid), o); });
    ASSERT_TRUE(s.picture);
    EXPECT_TRUE(s.cutShort);
    EXPECT_TRUE(GreyArea(*s.picture, 80 + 64, 160, 80, 120, 4));
    EXPECT_LT(RowsDifference(*s.picture, source, 0, 80), 6.0);

    // The second tile's slices all damaged: that tile is grey, the others are there.
    std::vector<std::string> lost = tiles;
    ASSERT_GE(DamageHeifSlices(lost[1], 0), 1);
    const std::string lostGrid = HeifGrid(lost, 2, 160, 120, 80, 80);
    const Decoded l = DecodeNoting([&](auto& o) { return DecodeHeif(AsBytes(lostGrid), o); });
    ASSERT_TRUE(l.picture);
    EXPECT_TRUE(l.cutShort);
    EXPECT_TRUE(GreyArea(*l.picture, 80, 160, 0, 80, 4));
    EXPECT_FALSE(GreyArea(*l.picture, 0, 80, 0, 80, 4));

    // Two tiles of 80 cannot cover 170 columns.
    const std::string gap = HeifGrid(tiles, 2, 170, 120, 80, 80);
    EXPECT_FALSE(ReadHeifHeader(AsBytes(gap), DefaultLimits()));
    EXPECT_FALSE(DecodeHeif(AsBytes(gap)));
}
