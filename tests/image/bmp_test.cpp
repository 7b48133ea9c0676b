// BMP files: the conformance suite against its reference pictures, hostile headers and run
// lengths, and the exact layout of the copies we write.
#include <sstream>

#include "image/bmp.h"
#include "image/png.h"
#include "tests/image/support.h"

using namespace imagetest;

namespace {

// Appends `v` little-endian: low byte first, then the next 8 bits; higher bits are dropped.
void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low half first, so 0x00000036 becomes the bytes 36 00 00 00, the byte order of every
// BMP header field.
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
// Reads four bytes little-endian. The top byte is widened to 32 bits before the shift by 24, so a
// byte of 0x80 or more does not shift into the sign bit of an int.
std::uint32_t Get32(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
           static_cast<std::uint8_t>(s[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
unsigned Get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}

// A BMP with a 40-byte header; palette entries are 0xRRGGBB.
struct BmpRecipe {
    // Width and height are written as they stand, so a negative height gives a top-down BMP and
    // zero or negative widths can be built for the hostile cases.
    std::int32_t width = 4;
    std::int32_t height = 2;
    unsigned bitsPerPixel = 8;
    // BMP compression code: 0 plain, 1 RLE8, 2 RLE4, 3 bit fields, 4 embedded JPEG.
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint32_t> masks;  // written after the header when not empty
    std::string pixels;
};

// Builds the 14-byte file header, then the 40-byte info header, then masks, palette and pixels.
// For 24 bytes of pixels and no masks or palette, the data offset is 54 and the file size is 78.
std::string MakeBmp(const BmpRecipe& r) {
    std::string info;
    Put32(info, 40);
    Put32(info, static_cast<std::uint32_t>(r.width));
    Put32(info, static_cast<std::uint32_t>(r.height));
    Put16(info, 1);
    Put16(info, r.bitsPerPixel);
    Put32(info, r.compression);
    // The image size field always holds the pixel bytes actually given, even when they are cut
    // short or the header is impossible.
    Put32(info, static_cast<std::uint32_t>(r.pixels.size()));
    Put32(info, 0);
    Put32(info, 0);
    // The colours-used field follows the palette, so a two-entry palette tells the reader there
    // are only two colours.
    Put32(info, static_cast<std::uint32_t>(r.palette.size()));
    Put32(info, 0);
    for (std::uint32_t m : r.masks)
        Put32(info, m);
    for (std::uint32_t c : r.palette)
        Put32(info, c);
    std::string file = "BM";
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + r.pixels.size()));
    Put32(file, 0);
    // Data offset at byte 10 of the file; the test that puts 0xF0 (240) there points past the end
    // of the 78-byte base file.
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    return file + info + r.pixels;
}

std::string Raw(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

std::optional<Picture> Decode(const std::string& file) {
    return image::DecodeBmp(AsBytes(file));
}

// Packs the first three channel bytes as 0xRRGGBB, so `rgb` is written the same way as the palette
// entries.
void ExpectRgb(const Picture& p, int x, int y, std::uint32_t rgb, const char* what) {
    const std::uint8_t* px = Pixel(p, x, y);
    EXPECT_EQ((px[0] << 16) | (px[1] << 8) | px[2], static_cast<int>(rgb))
        << what << " at " << x << "," << y;
}

}  // namespace

TEST(BmpReader, ReadsEverySuitePictureAsItsReference) {
    PQ_NEED_TESTDATA(data);
    const std::string dir = data + "/bmpsuite/";
    std::istringstream refs(ReadFile(dir + "refs.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(refs, line)) {
        // Blank lines and lines starting with '#' in refs.txt are skipped; each other line names a
        // BMP and its PNG reference, or "-".
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string bmp, ref;
        fields >> bmp >> ref;
        SCOPED_TRACE(bmp);
        const std::string file = ReadFile(dir + bmp);
        ASSERT_FALSE(file.empty());
        const auto pic = image::DecodeBmp(AsBytes(file));
        ASSERT_TRUE(pic) << "not loaded";
        ++checked;
        if (ref == "-") {  // no same-size reference; the suite states its size
            EXPECT_EQ(pic->width(), 127);
            EXPECT_EQ(pic->height(), 32);
            continue;
        }
        const auto expected = image::DecodePng(AsBytes(ReadFile(dir + "ref/" + ref)));
        ASSERT_TRUE(expected) << "reference " << ref << " not loaded";
        // 5- and 6-bit channels widen to 8 bits in more than one accepted way.
        const int tolerance = bmp.rfind("rgb16", 0) == 0 ? 1 : 0;
        const int diff = MaxDifference(*pic, *expected);
        // A negative difference means the sizes differ, which is reported separately from a colour
        // difference.
        EXPECT_GE(diff, 0) << "size differs: " << pic->width() << "x" << pic->height();
        EXPECT_LE(diff, tolerance);
    }
    // Keeps an empty or unreadable refs.txt from passing without checking anything.
    EXPECT_GT(checked, 0) << "refs.txt named no pictures";
}

TEST(BmpReader, RefusesImpossibleHeaders) {
    // 4 x 2 at 24 bits: each row is 12 bytes, already a multiple of 4, so 24 bytes fill the
    // picture exactly; every hostile case below changes one thing from this base.
    const BmpRecipe good{4, 2, 24, 0, {}, {}, std::string(24, '\x40')};
    ASSERT_TRUE(Decode(MakeBmp(good))) << "the base of the hostile cases must load";
    struct Case {
        const char* what;
        BmpRecipe recipe;
    } cases[] = {
        {"zero width", {0, 2, 24, 0, {}, {}, std::string(24, 0)}},
        {"negative width", {-4, 2, 24, 0, {}, {}, std::string(24, 0)}},
        {"zero height", {4, 0, 24, 0, {}, {}, std::string(24, 0)}},
        {"most negative height", {4, INT32_MIN, 24, 0, {}, {}, std::string(24, 0)}},
        {"beyond 2^28 pixels", {20000, 20000, 24, 0, {}, {}, std::string(24, 0)}},
        {"odd bit depth", {4, 2, 7, 0, {}, {}, std::string(24, 0)}},
        {"embedded JPEG", {4, 2, 24, 4, {}, {}, std::string(24, 0)}},
        {"RLE8 at 24 bits", {4, 2, 24, 1, {}, {}, std::string(24, 0)}},
        {"top-down RLE", {4, -2, 8, 1, {0}, {}, Raw({0, 1})}},
        {"pixel data cut short", {4, 2, 24, 0, {}, {}, std::string(20, 0)}},
        {"scattered mask bits", {2, 1, 16, 3, {}, {0x7C00, 0x03E0, 0x0015}, std::string(4, 0)}},
        {"16-bit mask beyond 16 bits",
         {2, 1, 16, 3, {}, {0x7C0000, 0x03E0, 0x1F}, std::string(4, 0)}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Decode(MakeBmp(c.recipe))) << c.what;

    std::string offsetPastEnd = MakeBmp(good);
    offsetPastEnd[10] = static_cast<char>(0xF0);
    EXPECT_FALSE(Decode(offsetPastEnd)) << "pixel data offset beyond the file";
    // Thirty bytes end at the compression field, inside the info header.
    EXPECT_FALSE(Decode(MakeBmp(good).substr(0, 30))) << "header cut short";
    EXPECT_FALSE(Decode("BM")) << "signature alone";
}

TEST(BmpReader, LimitsAreCheckedAgainstTheHeaderSize) {
    // A 10 x 10 row is 30 bytes, padded to 32, so 320 bytes of pixel data.
    const std::string file = MakeBmp({10, 10, 24, 0, {}, {}, std::string(10 * 32, 0)});
    image::DecodeOptions tight;
    // One pixel below the 100 the header declares, so the picture is refused.
    tight.limits.maxPixels = 99;
    tight.limits.maxBytes = 1 << 20;
    EXPECT_FALSE(image::DecodeBmp(AsBytes(file), tight));
    tight.limits.maxPixels = 100;
    EXPECT_TRUE(image::DecodeBmp(AsBytes(file), tight));
    // 100 pixels at 3 bytes each need 300 bytes of decoded picture, one more than allowed.
    tight.limits.maxBytes = 299;  // 100 pixels need 300 bytes
    EXPECT_FALSE(image::DecodeBmp(AsBytes(file), tight));
}

TEST(BmpReader, PaletteIndexBeyondThePaletteGivesBlack) {
    // Two colours; the row uses indices 0, 1, 5 and 255.
    const auto pic = Decode(MakeBmp({4, 1, 8, 0, {0x112233, 0x445566}, {}, Raw({0, 1, 5, 255})}));
    ASSERT_TRUE(pic);
    ExpectRgb(*pic, 0, 0, 0x112233, "index 0");
    ExpectRgb(*pic, 1, 0, 0x445566, "index 1");
    ExpectRgb(*pic, 2, 0, 0x000000, "index 5");
    ExpectRgb(*pic, 3, 0, 0x000000, "index 255");
}

TEST(BmpReader, RunLengthDataStayInsideThePicture) {
    // Four entries, so indices 0 to 3 are valid and any higher index is off the palette.
    const std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // 4 x 2, bottom row first. Each case lists the expected top row, then the bottom row.
    struct Case {
        const char* what;
        unsigned bits;
        std::uint32_t compression;
        std::string data;
        std::uint32_t top[4];
        std::uint32_t bottom[4];
    } cases[] = {
        {"RLE8 runs and literal",
         8,
         1,
         Raw({2, 1, 2, 2, 0, 0, 0, 3, 3, 2, 1, 0, 0, 1}),
         {0x0000FF, 0x00FF00, 0xFF0000, 0},
         {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00}},
        {"RLE8 run past the row end is cut at the edge",
         8,
         1,
         Raw({10, 1, 0, 0, 1, 3, 0, 1}),
         {0x0000FF, 0, 0, 0},
         {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
        {"RLE8 literal past the row end",
         8,
         1,
         Raw({0, 6, 1, 2, 3, 1, 2, 3, 0, 1}),
         {0, 0, 0, 0},
         {0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}},
        {"RLE8 move beyond the picture ends the data",
         8,
         1,
         Raw({1, 2, 0, 2, 1, 9, 4, 3, 0, 1}),
         {0, 0, 0, 0},
         {0x00FF00, 0, 0, 0}},
        {"RLE8 literal longer than the file",
         8,
         1,
         Raw({1, 3, 0, 200, 1, 2}),
         {0, 0, 0, 0},
         {0x0000FF, 0xFF0000, 0x00FF00, 0}},
        {"RLE8 without end marker",
         8,
         1,
         Raw({4, 2, 0, 0, 2, 3}),
         {0x0000FF, 0x0000FF, 0, 0},
         {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00}},
        {"RLE4 alternating run and literal",
         4,
         2,
         Raw({4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1}),
         {0x0000FF, 0xFF0000, 0x00FF00, 0},
         {0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00}},
        {"RLE4 index beyond the palette",
         4,
         2,
         Raw({4, 0x1F, 0, 1}),
         {0, 0, 0, 0},
         {0xFF0000, 0, 0xFF0000, 0}},
    };
    for (const Case& c : cases) {
        // In the data below, 0,0 ends a line, 0,1 ends the picture, 0,2,dx,dy moves, and 0,n
        // starts a literal of n indices padded to an even byte count. In the first case, two red
        // and two green fill the bottom row; the literal 3,2,1 plus one pad byte gives blue,
        // green, red on top, and the fourth pixel stays black.
        auto recipe = BmpRecipe{4, 2, c.bits, c.compression, pal, {}, c.data};
        const auto pic = Decode(MakeBmp(recipe));
        ASSERT_TRUE(pic) << c.what;
        // y 0 is the top row of the decoded picture, though the file stores the bottom row first.
        for (int x = 0; x < 4; ++x) {
            ExpectRgb(*pic, x, 0, c.top[x], c.what);
            ExpectRgb(*pic, x, 1, c.bottom[x], c.what);
        }
    }
}

TEST(BmpReader, BitFieldsWidenToFullRange) {
    // 16 bits, 5-6-5: white, pure red, a mid green; 32 bits with 10-bit channels.
    const auto p16 = Decode(MakeBmp({3,
                                     1,
                                     16,
                                     3,
                                     {},
                                     {0xF800, 0x07E0, 0x001F},
                                     Raw({0xFF, 0xFF, 0x00, 0xF8, 0x00, 0x04, 0, 0})}));
    ASSERT_TRUE(p16);
    ExpectRgb(*p16, 0, 0, 0xFFFFFF, "white");
    ExpectRgb(*p16, 1, 0, 0xFF0000, "red");
    // 0x0400 masked with 0x07E0 gives a green field of 32 of 63, which widens to 32 * 255 / 63 =
    // 129; either rounding is allowed.
    EXPECT_NEAR(Pixel(*p16, 2, 0)[1], 32 * 255 / 63, 1);
    const auto p32 = Decode(MakeBmp(
        {1, 1, 32, 3, {}, {0x3FF00000, 0x000FFC00, 0x000003FF}, Raw({0xFF, 0x03, 0x00, 0x00})}));
    ASSERT_TRUE(p32);
    ExpectRgb(*p32, 0, 0, 0x0000FF, "10-bit blue");
}

TEST(BmpWriter, LaysOutHeadersAndPaddedBottomUpRows) {
    Picture p = MakePicture(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* px = p.row(y) + 3 * x;
            // The picture holds red, green, blue in that order; the file must hold them reversed.
            px[0] = static_cast<std::uint8_t>(10 * x + y);  // red
            px[1] = static_cast<std::uint8_t>(100 + x);
            px[2] = static_cast<std::uint8_t>(200 + y);
        }
    std::string out;
    ASSERT_TRUE(image::EncodeBmp(p, image::StringSink(out)));
    // Each row of 9 bytes pads to 12, so 54 + 2 * 12 = 78 bytes.
    ASSERT_EQ(out.size(), 78u);
    EXPECT_EQ(out.substr(0, 2), "BM");
    EXPECT_EQ(Get32(out, 2), 78u);
    EXPECT_EQ(Get32(out, 6), 0u);
    EXPECT_EQ(Get32(out, 10), 54u);
    EXPECT_EQ(Get32(out, 14), 40u);
    EXPECT_EQ(Get32(out, 18), 3u);
    // Height is written positive, which makes the rows bottom-up.
    EXPECT_EQ(Get32(out, 22), 2u);
    EXPECT_EQ(Get16(out, 26), 1u);
    EXPECT_EQ(Get16(out, 28), 24u);
    EXPECT_EQ(Get32(out, 30), 0u);
    EXPECT_EQ(Get32(out, 34), 24u);
    // Horizontal and vertical resolution, colours used and important colours are all written as
    // zero.
    for (std::size_t at : {38, 42, 46, 50})
        EXPECT_EQ(Get32(out, at), 0u) << "field at " << at;
    // Bottom row first, blue-green-red, each row padded with zeros to 12 bytes.
    for (int fileRow = 0; fileRow < 2; ++fileRow) {
        const int y = 1 - fileRow;
        const std::size_t base = 54 + 12 * static_cast<std::size_t>(fileRow);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(static_cast<std::uint8_t>(out[base + 3 * x]), 200 + y);
            EXPECT_EQ(static_cast<std::uint8_t>(out[base + 3 * x + 1]), 100 + x);
            EXPECT_EQ(static_cast<std::uint8_t>(out[base + 3 * x + 2]), 10 * x + y);
        }
        EXPECT_EQ(out.substr(base + 9, 3), std::string(3, '\0'));
    }
}

TEST(BmpWriter, RowSizesForEveryPaddingAndReadBack) {
    for (int w = 1; w <= 9; ++w) {
        const Picture p = NoisePicture(w, 3, static_cast<unsigned>(w));
        std::string out;
        ASSERT_TRUE(image::EncodeBmp(p, image::StringSink(out)));
        // Rounds 3 * w up to a multiple of 4: width 1 gives 4 bytes, width 5 gives 15 rounded up
        // to 16; widths 1 to 9 cover every padding from 0 to 3 bytes.
        const std::size_t row = (3 * static_cast<std::size_t>(w) + 3) / 4 * 4;
        EXPECT_EQ(out.size(), 54 + 3 * row) << "width " << w;
        EXPECT_EQ(Get32(out, 2), out.size());
        const auto back = Decode(out);
        ASSERT_TRUE(back);
        // The copy must read back with no difference at all, padding included.
        EXPECT_EQ(MaxDifference(*back, p), 0) << "width " << w;
    }
}
