// PNG files: the conformance suite and the crashers, the colour transforms on files made here
// chunk by chunk, damaged data, and the chunks and rows of the copies we write.
#include <zlib.h>

#include "image/png.h"
#include "image/scale.h"
#include "tests/image/support.h"

using namespace imagetest;

namespace {

// Writes v most significant byte first, as PNG lengths and CRCs are stored: 0x01020304 becomes the
// bytes 01 02 03 04.
std::string Be32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}
// Reads four bytes from `at` without a bounds check, so the caller must make sure they exist.
std::uint32_t GetBe32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// A PNG chunk: the length counts only the data, and the CRC covers the type and data but not the
// length.
std::string Chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Be32(static_cast<std::uint32_t>(data.size())) + body +
           Be32(static_cast<std::uint32_t>(crc));
}

// zlib compress at its default level; its return code is not checked, and the buffer sized by
// compressBound is trimmed to the bytes actually written.
std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

const std::string Signature("\x89PNG\r\n\x1a\n", 8);

// A non-interlaced PNG; `rows` holds each row's bytes without its filter byte.
std::string MakePng(std::uint32_t w, std::uint32_t h, int depth, int colorType,
                    const std::vector<std::string>& rows, const std::string& extraChunks = "") {
    // The 13 IHDR bytes: width and height, depth and colour type, then compression, filter and
    // interlace methods all zero.
    std::string ihdr = Be32(w) + Be32(h);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colorType);
    ihdr += std::string(3, '\0');
    std::string raw;
    for (const auto& r : rows)
        raw += '\0' + r;
    return Signature + Chunk("IHDR", ihdr) + extraChunks + Chunk("IDAT", Deflate(raw)) +
           Chunk("IEND", "");
}

// Each int is truncated to one char, so values 0–255 map to single bytes.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

std::string SuitePath(const std::string& data, const std::string& name) {
    return data + "/pngsuite/" + name;
}

}  // namespace

TEST(PngReader, ReadsTheWholeSuiteAndInterlacedEqualsPlain) {
    PQ_NEED_TESTDATA(data);
    int loaded = 0;
    // Non-.png entries are skipped, and every suite picture must decode at 32 × 32.
    for (const auto& e : fs::directory_iterator(data + "/pngsuite")) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".png")
            continue;
        SCOPED_TRACE(name);
        const auto pic = image::DecodePng(AsBytes(ReadFile(e.path().string())));
        ASSERT_TRUE(pic) << "not loaded";
        EXPECT_EQ(pic->width(), 32);
        EXPECT_EQ(pic->height(), 32);
        ++loaded;
        // The interlaced copy of a picture must give exactly its pixels.
        if (name[0] == 'i') {
            const auto plain = image::DecodePng(AsBytes(ReadFile(SuitePath(data, name.substr(1)))));
            ASSERT_TRUE(plain) << "plain twin not loaded";
            EXPECT_EQ(MaxDifference(*pic, *plain), 0);
        }
    }
    // Guards against an empty or wrong folder making the test pass with nothing checked.
    EXPECT_GT(loaded, 0) << "no suite pictures found";
}

TEST(PngReader, CrashersAreRefusedOrReadSafely) {
    PQ_NEED_TESTDATA(data);
    for (const auto& e : fs::directory_iterator(data + "/png-crashers")) {
        SCOPED_TRACE(e.path().filename().string());
        const std::string bytes = ReadFile(e.path().string());
        const auto header = image::ReadPngHeader(AsBytes(bytes), image::DefaultLimits());
        // A crasher may be refused; only when it decodes must the header have been read too, and
        // must it agree with the decoded size.
        const auto pic = image::DecodePng(AsBytes(bytes));
        // Whatever is read must be whole and of the size the header announced.
        if (pic) {
            ASSERT_TRUE(header);
            EXPECT_EQ(pic->width(), header->width);
            EXPECT_EQ(pic->height(), header->height);
        }
    }
}

TEST(PngReader, ExpandsToRgbAndDropsTransparencyWithoutBlending) {
    const std::string plte = Chunk("PLTE", B({10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}));
    // In the palette case the byte 0b00011011 holds indices 0, 1, 2, 3 at two bits each from the
    // high end; tRNS gives alpha to the first three entries only, yet all four keep their colour.
    struct Case {
        const char* what;
        std::string file;
        // For 16-bit samples only the high byte survives (0x1234 becomes 0x12, and 0x0101 becomes
        // 0x01), and alpha is ignored in every case rather than blended.
        std::vector<std::uint32_t> expected;  // 0xRRGGBB per pixel of the single row
    } cases[] = {
        {"RGBA: transparent pixels keep their colour",
         MakePng(2, 1, 8, 6, {B({10, 20, 30, 0, 200, 100, 50, 255})}),
         {0x0A141E, 0xC86432}},
        {"palette with tRNS: transparent entries keep their colour",
         MakePng(4, 1, 2, 3, {B({0b00011011})}, plte + Chunk("tRNS", B({255, 0, 128}))),
         {0x0A141E, 0x28323C, 0x46505A, 0x010203}},
        {"1-bit grey widens to 0 and 255",
         MakePng(3, 1, 1, 0, {B({0b10100000})}),
         {0xFFFFFF, 0x000000, 0xFFFFFF}},
        {"4-bit grey widens by repeating its bits",
         MakePng(2, 1, 4, 0, {B({0x5F})}),
         {0x555555, 0xFFFFFF}},
        {"8-bit grey with tRNS",
         MakePng(2, 1, 8, 0, {B({7, 200})}, Chunk("tRNS", B({0, 7}))),
         {0x070707, 0xC8C8C8}},
        {"16-bit grey and alpha",
         MakePng(3, 1, 16, 4, {B({0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0x12, 0x34, 0x80, 0})}),
         {0xFFFFFF, 0x000000, 0x121212}},
        {"16-bit RGB", MakePng(1, 1, 16, 2, {B({0xFF, 0xFF, 0x01, 0x01, 0, 0})}), {0xFF0100}},
        {"8-bit RGB with tRNS",
         MakePng(1, 1, 8, 2, {B({1, 2, 3})}, Chunk("tRNS", B({0, 1, 0, 2, 0, 3}))),
         {0x010203}},
    };
    for (const Case& c : cases) {
        const auto pic = image::DecodePng(AsBytes(c.file));
        ASSERT_TRUE(pic) << c.what;
        ASSERT_EQ(pic->width(), static_cast<int>(c.expected.size())) << c.what;
        for (int x = 0; x < pic->width(); ++x) {
            const std::uint8_t* px = Pixel(*pic, x, 0);
            // Packs the pixel's three bytes as 0xRRGGBB to compare with the expected list.
            EXPECT_EQ(static_cast<std::uint32_t>(px[0] << 16 | px[1] << 8 | px[2]), c.expected[x])
                << c.what << ", pixel " << x;
        }
    }
}

TEST(PngReader, RefusesDamagedAndOversizedFiles) {
    // 64 rows of 64 RGB pixels in a fixed pattern, so the compressed data are not trivially small.
    std::vector<std::string> rows;
    for (int y = 0; y < 64; ++y) {
        std::string r;
        for (int x = 0; x < 64 * 3; ++x)
            r += static_cast<char>((x * 7 + y * 13) * 31 % 251);
        rows.push_back(r);
    }
    const std::string good = MakePng(64, 64, 8, 2, rows);
    ASSERT_TRUE(image::DecodePng(AsBytes(good)));
    // find("IDAT") gives the chunk type's offset, so +10 is the seventh byte of the compressed
    // data, inside the region the CRC covers.
    const std::size_t idat = good.find("IDAT");
    std::string badCrc = good;
    badCrc[idat + 10] ^= 0x55;
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"cut after the signature", good.substr(0, 8)},
        {"pixel data with a wrong checksum", badCrc},
        {"header announcing 100000 x 100000", MakePng(100000, 100000, 8, 2, {B({1, 2, 3})})},
        {"zero width", MakePng(0, 1, 8, 2, {B({})})},
        {"bit depth 16 for a palette", MakePng(1, 1, 16, 3, {B({0, 0})})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(image::DecodePng(AsBytes(c.file))) << c.what;
    }
    image::DecodeOptions tight;
    // The pixel limit is inclusive: one below 64 × 64 = 4096 refuses both the decode and the
    // header, and exactly 4096 loads; 1 MiB is well above the 12288 bytes of pixels.
    tight.limits.maxPixels = 64 * 64 - 1;
    tight.limits.maxBytes = 1 << 20;
    EXPECT_FALSE(image::DecodePng(AsBytes(good), tight));
    EXPECT_FALSE(image::ReadPngHeader(AsBytes(good), tight.limits));
    tight.limits.maxPixels = 64 * 64;
    EXPECT_TRUE(image::DecodePng(AsBytes(good), tight));
}

TEST(PngWriter, WritesOnlyHeaderDataAndEndWithUnfilteredRowsAtLevel9) {
    const Picture p = NoisePicture(37, 11, 5);
    std::string out;
    ASSERT_TRUE(image::EncodePng(p, image::StringSink(out)));
    ASSERT_EQ(out.substr(0, 8), Signature);
    std::vector<std::string> types;
    std::string ihdr, zdata;
    // Walks the chunks after the signature; each one is 12 bytes of length, type and CRC plus its
    // data, and the asserts keep every read inside the output.
    for (std::size_t at = 8; at < out.size();) {
        ASSERT_LE(at + 12, out.size());
        const std::uint32_t len = GetBe32(out, at);
        ASSERT_LE(at + 12 + len, out.size());
        const std::string type = out.substr(at + 4, 4);
        // The type plus data, the span the CRC is computed over.
        const std::string body = out.substr(at + 4, 4 + len);
        EXPECT_EQ(GetBe32(out, at + 8 + len), crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                    static_cast<uInt>(body.size())))
            << type;
        // Only changes of type are recorded, so several IDAT chunks in a row count as one entry.
        if (types.empty() || types.back() != type)
            types.push_back(type);
        if (type == "IHDR")
            ihdr = out.substr(at + 8, len);
        if (type == "IDAT")
            zdata += out.substr(at + 8, len);
        at += 12 + len;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(GetBe32(ihdr, 0), 37u);
    EXPECT_EQ(GetBe32(ihdr, 4), 11u);
    EXPECT_EQ(ihdr.substr(8),
              B({8, 2, 0, 0, 0}));  // 8-bit RGB, deflate, filter set 0, no interlace
    // zlib header: deflate with the "maximum compression" level flag.
    ASSERT_GE(zdata.size(), 2u);
    // By the zlib format, the low nibble of the first byte is the method (8, deflate), and the top
    // two bits of the second byte are the level flag (3, maximum).
    EXPECT_EQ(static_cast<std::uint8_t>(zdata[0]) & 0x0F, 8);
    EXPECT_EQ(static_cast<std::uint8_t>(zdata[1]) >> 6, 3);
    // 11 rows of 1 filter byte plus 37 × 3 colour bytes, 112 bytes each, 1232 in all; matching
    // rawSize exactly shows no rows are missing or extra.
    std::string raw(11 * (1 + 37 * 3), '\0');
    uLongf rawSize = static_cast<uLongf>(raw.size());
    ASSERT_EQ(
        uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                   reinterpret_cast<const Bytef*>(zdata.data()), static_cast<uLong>(zdata.size())),
        Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (int y = 0; y < 11; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * (1 + 37 * 3);
        EXPECT_EQ(raw[at], 0) << "filter of row " << y;
        EXPECT_EQ(std::memcmp(raw.data() + at + 1, p.row(y), 37 * 3), 0) << "row " << y;
    }
}

TEST(PngShrunk, RowsStreamedIntoTheAverageGiveTheWholeDecodeAveraged) {
    PQ_NEED_TESTDATA(data);
    // Every colour type and depth of the suite, plain and interlaced (which is decoded whole).
    for (const auto& e : fs::directory_iterator(data + "/pngsuite")) {
        if (e.path().extension() != ".png")
            continue;
        SCOPED_TRACE(e.path().filename().string());
        const std::string file = ReadFile(e.path().string());
        const auto whole = image::DecodePng(AsBytes(file));
        ASSERT_TRUE(whole);
        // Among the sizes, 32 × 5 keeps the suite pictures' full width of 32 while shrinking only
        // the height.
        for (auto [w, h] : {std::pair{13, 9}, {32, 5}, {1, 1}}) {
            const auto shrunk = image::DecodeShrunk(AsBytes(file), w, h);
            ASSERT_TRUE(shrunk) << w << "x" << h;
            EXPECT_EQ(MaxDifference(*shrunk, *image::ScaleSmooth(*whole, w, h)), 0)
                << w << "x" << h;
        }
    }
}

TEST(PngShrunk, DamageFoundWhileStreamingFailsTheLoad) {
    std::vector<std::string> rows;
    for (int y = 0; y < 200; ++y) {
        std::string r;
        for (int x = 0; x < 150 * 4; ++x)
            r += static_cast<char>((x * 7 + y * 13) * 31 % 251);
        rows.push_back(r);
    }
    // 150 × 200 RGBA is 600 bytes per row, giving enough rows for damage to be met after many have
    // already been streamed.
    const std::string good = MakePng(150, 200, 8, 6, rows);  // RGBA: alpha dropped on the way
    const auto whole = image::DecodePng(AsBytes(good));
    ASSERT_TRUE(whole);
    const auto shrunk = image::DecodeShrunk(AsBytes(good), 40, 30);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(MaxDifference(*shrunk, *image::ScaleSmooth(*whole, 40, 30)), 0);

    const std::size_t idat = good.find("IDAT");
    // The chunk length sits in the four bytes just before the type.
    const std::uint32_t length = GetBe32(good, idat - 4);
    std::string badCrc = good;
    // idat + 4 + length is the end of the compressed data, so this flips the tenth-last byte.
    badCrc[idat + 4 + length - 10] ^= 0x55;  // near the end: most rows are streamed already
    // Damaged compressed data under a checksum that matches it: zlib itself must refuse it.
    std::string data = good.substr(idat + 4, length);
    data[length / 2] ^= 0xFF;
    data[length / 2 + 1] ^= 0xFF;
    const std::string badZlib =
        good.substr(0, idat - 4) + Chunk("IDAT", data) + good.substr(idat + 8 + length);
    std::string raw;
    for (int y = 0; y < 200; ++y)
        raw += (y == 150 ? '\x05' : '\0') + rows[y];
    const std::string badFilter =
        good.substr(0, idat - 4) + Chunk("IDAT", Deflate(raw)) + good.substr(idat + 8 + length);
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"checksum of the pixel data wrong", badCrc},
        {"compressed stream damaged", badZlib},
        {"no pixel data", good.substr(0, idat - 4) + good.substr(idat + 8 + length)},
        {"a row with an unknown filter", badFilter},
    };
    // The streamed shrink and the whole decode must both refuse each file.
    for (const Case& c : cases) {
        EXPECT_FALSE(image::DecodeShrunk(AsBytes(c.file), 40, 30)) << c.what;
        EXPECT_FALSE(image::DecodePng(AsBytes(c.file))) << c.what;
    }
}

namespace {

bool IsGreyRow(const Picture& p, int y) {
    for (std::size_t i = 0; i < p.stride(); ++i) {
        if (p.row(y)[i] != Picture::Grey)
            return false;
    }
    return true;
}

// The PNG with its compressed data in IDAT chunks of `size` bytes, as encoders write them, the
// checksum at the stream's end in a chunk of its own when `checksumApart`.
std::string Rechunked(const std::string& png, std::size_t size, bool checksumApart) {
    const std::size_t idat = png.find("IDAT");
    const std::uint32_t length = GetBe32(png, idat - 4);
    const std::string data = png.substr(idat + 4, length);
    const std::size_t body = checksumApart ? data.size() - 4 : data.size();
    std::string chunks;
    // For example, 1000 bytes of body in 256-byte chunks give chunks of 256, 256, 256 and 232.
    for (std::size_t at = 0; at < body; at += size)
        chunks += Chunk("IDAT", data.substr(at, std::min(size, body - at)));
    if (checksumApart)
        chunks += Chunk("IDAT", data.substr(body));
    return png.substr(0, idat - 4) + chunks + png.substr(idat + 8 + length);
}

// The row where grey begins, when every row above it is the source's and every row from it on is
// grey; -1 otherwise.
int GreyFrom(const Picture& p, const Picture& source) {
    int y = 0;
    while (y < p.height() && std::memcmp(p.row(y), source.row(y), p.stride()) == 0)
        ++y;
    for (int g = y; g < p.height(); ++g) {
        if (!IsGreyRow(p, g))
            return -1;
    }
    return y;
}

}  // namespace

// Data that end before the last row, whether the file is cut or its compressed data are short,
// load as far as they go with the rest grey, and say so; data that end after the last row has
// been made lose nothing.
TEST(PngCut, LoadsAsFarAsTheDataGoWithTheRestGrey) {
    const int w = 48;
    const int h = 96;
    Picture source = MakePicture(w, h);
    std::vector<std::string> rgbRows, paletteRows;
    std::string palette;
    // 256 palette entries, entry i being (i, 7i mod 256, 255 − i).
    for (int i = 0; i < 256; ++i)
        palette += B({i, (i * 7) & 0xFF, 255 - i});
    for (int y = 0; y < h; ++y) {
        std::string rgb, indexed;
        for (int x = 0; x < w; ++x) {
            // The source is filled with the same palette colours, so the RGB and palette files
            // must both decode to this one picture.
            const int i = (x * 13 + y * 29) * 31 % 256;
            indexed += static_cast<char>(i);
            const std::string px = palette.substr(static_cast<std::size_t>(3 * i), 3);
            rgb += px;
            std::memcpy(source.row(y) + 3 * x, px.data(), 3);
        }
        rgbRows.push_back(rgb);
        paletteRows.push_back(indexed);
    }
    // Both are split into 256-byte chunks with the checksum apart, so a cut can fall partway
    // through the data.
    const std::string rgb = Rechunked(MakePng(w, h, 8, 2, rgbRows), 256, true);
    const std::string indexed =
        Rechunked(MakePng(w, h, 8, 3, paletteRows, Chunk("PLTE", palette)), 256, true);
    // Cuts halfway between the first IDAT's length and the last IDAT's type, which lands inside
    // the compressed data.
    auto cutInData = [](const std::string& png) {
        const std::size_t first = png.find("IDAT") - 4;
        return png.substr(0, first + (png.rfind("IDAT") - first) / 2);
    };
    // The compressed data hold half the rows, in a file that is whole.
    const std::vector<std::string> half(rgbRows.begin(), rgbRows.begin() + h / 2);
    std::string shortData = MakePng(w, h / 2, 8, 2, half);
    // Offset 16 is the IHDR width (8 signature bytes, then length and type), so this rewrites
    // width and height to announce 96 rows over data holding 48; the IHDR CRC at 29 is recomputed
    // over its 17 bytes of type and data from offset 12.
    shortData.replace(16, 8, Be32(w) + Be32(h));
    const auto ihdrCrc = crc32(0, reinterpret_cast<const Bytef*>(shortData.data() + 12), 17);
    shortData.replace(29, 4, Be32(static_cast<std::uint32_t>(ihdrCrc)));

    struct Case {
        const char* what;
        std::string file;
        bool grey;  // the copy has grey rows
    } cases[] = {
        {"RGB cut inside its pixel data", cutInData(rgb), true},
        {"palette cut inside its pixel data", cutInData(indexed), true},
        {"RGB whose compressed data hold half the rows", shortData, true},
        // Cut in the compressed data's checksum, after the last row: libpng reads on to it.
        {"RGB cut after its last row", rgb.substr(0, rgb.size() - 12 - 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool cut = false;
        image::DecodeOptions options;
        // The decoder reports an early end through this pointer; it is reset before the shrunk
        // decode below.
        options.cutShort = &cut;
        const auto whole = image::DecodePng(AsBytes(c.file), options);
        ASSERT_TRUE(whole);
        EXPECT_EQ(cut, c.grey);
        const int from = GreyFrom(*whole, source);
        // Some rows but not all must be the source's.
        if (c.grey)
            EXPECT_TRUE(from > 0 && from < h) << "grey from row " << from;
        else
            EXPECT_EQ(from, h);
        // Shrunk while reading (RGB: our own rows; palette: libpng's): the top as the source's,
        // the bottom grey.
        cut = false;
        // ShrinkTo(12, 24) is a quarter of 48 × 96; only row 0 is compared exactly, because rows
        // near the cut mix source and grey.
        const auto shrunk =
            image::DecodePngShrunk(AsBytes(c.file), image::ShrinkTo(12, 24), options);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(cut, c.grey);
        const Picture expected = *image::ScaleSmooth(source, 12, 24);
        EXPECT_EQ(std::memcmp(shrunk->row(0), expected.row(0), shrunk->stride()), 0);
        if (c.grey)
            EXPECT_TRUE(IsGreyRow(*shrunk, 23));
        else
            EXPECT_EQ(MaxDifference(*shrunk, expected), 0);
    }
}

TEST(PngCut, AnInterlacedPictureKeepsThePassesItGot) {
    PQ_NEED_TESTDATA(data);
    // The interlaced suite picture in 16-byte chunks, cut three quarters of the way through its
    // data, so the later passes are missing.
    const std::string file = Rechunked(ReadFile(SuitePath(data, "ibasn2c08.png")), 16, false);
    const auto whole = image::DecodePng(AsBytes(ReadFile(SuitePath(data, "basn2c08.png"))));
    ASSERT_TRUE(whole);
    const std::size_t first = file.find("IDAT") - 4;
    const std::string cutFile = file.substr(0, first + (file.rfind("IDAT") - first) * 3 / 4);
    bool cut = false;
    image::DecodeOptions options;
    options.cutShort = &cut;
    const auto picture = image::DecodePng(AsBytes(cutFile), options);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(cut);
    // The first pass's pixel is there; pixels of the passes not read are grey.
    EXPECT_EQ(std::memcmp(Pixel(*picture, 0, 0), Pixel(*whole, 0, 0), 3), 0);
    // The bottom-right pixel of the 32 × 32 picture lies on an odd row, which Adam7 fills only in
    // its last pass.
    const std::uint8_t* last = Pixel(*picture, picture->width() - 1, picture->height() - 1);
    EXPECT_TRUE(last[0] == Picture::Grey && last[1] == Picture::Grey && last[2] == Picture::Grey);
}

namespace {

// The filter PNG writers choose per row, applied here to `raw` (bpp bytes per pixel).
std::string FilterRow(int type, const std::string& row, const std::string& prior, int bpp) {
    std::string out(1, static_cast<char>(type));
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int x = static_cast<std::uint8_t>(row[i]);
        const int a = i >= std::size_t(bpp) ? static_cast<std::uint8_t>(row[i - bpp]) : 0;
        const int b = static_cast<std::uint8_t>(prior[i]);
        const int c = i >= std::size_t(bpp) ? static_cast<std::uint8_t>(prior[i - bpp]) : 0;
        int pred = 0;
        if (type == 1)
            pred = a;
        else if (type == 2)
            pred = b;
        else if (type == 3)
            pred = (a + b) / 2;
        else if (type == 4) {
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
        }
        out += static_cast<char>(x - pred);
    }
    return out;
}

// A PNG whose rows use the filters in turn, its compressed data split over IDAT chunks of
// `chunk` bytes (with an empty one among them).
std::string FilteredPng(std::uint32_t w, std::uint32_t h, int colorType, unsigned seed,
                        std::size_t chunk) {
    // 4 bytes per pixel for colour type 6 (RGBA), otherwise 3 for RGB.
    const int bpp = colorType == 6 ? 4 : 3;
    std::mt19937 random(seed);
    // The row above the first is all zeros, as PNG defines it.
    std::string raw, prior(w * bpp, '\0');
    for (std::uint32_t y = 0; y < h; ++y) {
        std::string row;
        for (std::uint32_t i = 0; i < w * bpp; ++i)  // noise on a gradient: every filter's branch
            row += static_cast<char>((i * 3 + y * 5 + random() % 64) & 0xFF);
        // Filters cycle 0 to 4 down the rows, and the seed shifts which one comes first.
        raw += FilterRow(static_cast<int>((y + seed) % 5), row, prior, bpp);
        prior = row;
    }
    std::string ihdr = Be32(w) + Be32(h) + B({8, colorType, 0, 0, 0});
    const std::string z = Deflate(raw);
    std::string idats;
    for (std::size_t at = 0; at < z.size(); at += chunk) {
        idats += Chunk("IDAT", z.substr(at, chunk));
        // An empty IDAT goes right after the first chunk, so readers must cope with zero-length
        // data chunks.
        if (at == 0)
            idats += Chunk("IDAT", "");
    }
    return Signature + Chunk("IHDR", ihdr) + idats + Chunk("IEND", "");
}

}  // namespace

TEST(PngShrunk, EveryFilterAndChunkingGivesLibpngsPixels) {
    struct Case {
        int colorType;
        std::uint32_t w, h;
        std::size_t chunk;
    } cases[] = {
        {2, 61, 40, 1 << 20}, {6, 61, 40, 1 << 20}, {2, 1, 9, 7}, {6, 33, 17, 100}, {2, 200, 3, 1},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 0; seed < 5; ++seed) {
            SCOPED_TRACE("colour type " + std::to_string(c.colorType) + ", " + std::to_string(c.w) +
                         " x " + std::to_string(c.h) + ", seed " + std::to_string(seed));
            const std::string file = FilteredPng(c.w, c.h, c.colorType, seed, c.chunk);
            const auto whole = image::DecodePng(AsBytes(file));
            ASSERT_TRUE(whole);
            // A "shrink" to the picture's own size must give the whole decode unchanged.
            const auto same = image::DecodeShrunk(AsBytes(file), int(c.w), int(c.h));
            ASSERT_TRUE(same);
            EXPECT_EQ(MaxDifference(*same, *whole), 0);
            // Odd sizes rounded up: 61 × 40 becomes 31 × 14, and 1 × 9 becomes 1 × 3.
            const int w = int(c.w + 1) / 2, h = int(c.h + 2) / 3;
            const auto shrunk = image::DecodeShrunk(AsBytes(file), w, h);
            ASSERT_TRUE(shrunk);
            EXPECT_EQ(MaxDifference(*shrunk, *image::ScaleSmooth(*whole, w, h)), 0);
        }
    }
}
