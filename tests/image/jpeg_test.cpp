// JPEG files: the sample pictures, colour spaces and codings made here with libjpeg, EXIF
// orientation, damaged data and limits, reduced-scale decoding, files read as a stream, and the
// frames we write.
#include <algorithm>
#include <cmath>
#include <new>

#include "image/bmp.h"
#include "image/exif.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/scale.h"
#include "tests/image/support.h"

using namespace imagetest;

namespace {

std::optional<Picture> Decode(const std::string& file, const image::DecodeOptions& o = {}) {
    return image::DecodeJpeg(AsBytes(file), o);
}

struct Marker {
    int code;
    std::string payload;  // without the length field
};

// Markers up to the first scan and after its entropy-coded data.
std::vector<Marker> Markers(const std::string& f) {
    std::vector<Marker> out;
    std::size_t at = 2;
    out.push_back({0xD8, ""});
    while (at + 2 <= f.size()) {
        if (static_cast<std::uint8_t>(f[at]) != 0xFF)
            break;
        const int code = static_cast<std::uint8_t>(f[at + 1]);
        if (code == 0xD9) {
            out.push_back({code, ""});
            break;
        }
        if (at + 4 > f.size())
            break;
        const std::size_t len =
            static_cast<std::uint8_t>(f[at + 2]) << 8 | static_cast<std::uint8_t>(f[at + 3]);
        out.push_back({code, f.substr(at + 4, len - 2)});
        at += 2 + len;
        if (code == 0xDA) {  // skip entropy-coded data to the next marker that is not RST/stuffing
            while (at + 1 < f.size() &&
                   !(static_cast<std::uint8_t>(f[at]) == 0xFF && f[at + 1] != 0 &&
                     !(static_cast<std::uint8_t>(f[at + 1]) >= 0xD0 &&
                       static_cast<std::uint8_t>(f[at + 1]) <= 0xD7)))
                ++at;
        }
    }
    return out;
}

const Marker* Find(const std::vector<Marker>& ms, int code) {
    for (const auto& m : ms)
        if (m.code == code)
            return &m;
    return nullptr;
}

double Psnr(const Picture& a, const Picture& b) {
    double se = 0;
    for (std::size_t i = 0; i < a.byteSize(); ++i) {
        const double d = double(a.data()[i]) - double(b.data()[i]);
        se += d * d;
    }
    const double mse = se / double(a.byteSize());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A smooth, photo-like picture: gradients and soft waves.
Picture SmoothPicture(int w, int h) {
    Picture p = MakePicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
            px[1] = static_cast<std::uint8_t>(255.0 * x / w);
            px[2] = static_cast<std::uint8_t>(255.0 * y / h);
        }
    return p;
}

}  // namespace

TEST(JpegReader, SamplePicturesLoadAndTwelveBitIsRefused) {
    PQ_NEED_TESTDATA(data);
    const std::string dir = data + "/jpeg/";
    const auto baseline = Decode(ReadFile(dir + "testorig.jpg"));
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->width(), 227);
    EXPECT_EQ(baseline->height(), 149);
    // The same picture, arithmetic-coded and with restart intervals.
    for (const char* name : {"testimgari.jpg", "testimgint.jpg"}) {
        const auto pic = Decode(ReadFile(dir + name));
        ASSERT_TRUE(pic) << name;
        EXPECT_GT(Psnr(*pic, *baseline), 30) << name;
    }
    const std::string twelve = ReadFile(dir + "monkey12.jpg");
    ASSERT_FALSE(twelve.empty());
    EXPECT_FALSE(Decode(twelve));
}

TEST(JpegReader, CodingsGiveTheSamePixels) {
    // Progressive, arithmetic and restart-marked files carry the same coefficients.
    JpegRecipe r = RgbRecipe(SmoothPicture(70, 45));
    const auto plain = Decode(MakeJpeg(r));
    ASSERT_TRUE(plain);
    EXPECT_GT(Psnr(*plain, SmoothPicture(70, 45)), 30);
    struct Variant {
        const char* what;
        bool progressive, arithmetic;
    } variants[] = {{"progressive", true, false},
                    {"arithmetic", false, true},
                    {"progressive arithmetic", true, true}};
    for (const auto& v : variants) {
        r.progressive = v.progressive;
        r.arithmetic = v.arithmetic;
        const auto pic = Decode(MakeJpeg(r));
        ASSERT_TRUE(pic) << v.what;
        EXPECT_EQ(MaxDifference(*pic, *plain), 0) << v.what;
    }
}

TEST(JpegReader, GreyAndAdobeCmykBecomeRgb) {
    // Grey: every pixel comes out with equal channels close to the stored grey.
    JpegRecipe grey;
    grey.width = 32;
    grey.height = 16;
    grey.components = 1;
    grey.quality = 100;
    for (int i = 0; i < 32 * 16; ++i)
        grey.samples.push_back(i % 32 < 16 ? 40 : 210);
    const auto g = Decode(MakeJpeg(grey));
    ASSERT_TRUE(g);
    for (int x : {4, 28}) {
        const std::uint8_t* px = Pixel(*g, x, 8);
        EXPECT_EQ(px[0], px[1]);
        EXPECT_EQ(px[1], px[2]);
        EXPECT_NEAR(px[0], x < 16 ? 40 : 210, 3);
    }
    // CMYK as Adobe stores it: inverted, so the stored value is the amount left white. Two
    // 16-pixel blocks: (200, 100, 50) with no black, and full colour under half black.
    for (bool ycck : {false, true}) {
        JpegRecipe cmyk;
        cmyk.width = 32;
        cmyk.height = 16;
        cmyk.components = 4;
        cmyk.ycck = ycck;
        cmyk.quality = 100;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const std::uint8_t left[4] = {200, 100, 50, 255};
                const std::uint8_t right[4] = {255, 255, 0, 128};
                cmyk.samples.insert(cmyk.samples.end(), x < 16 ? left : right,
                                    (x < 16 ? left : right) + 4);
            }
        const auto c = Decode(MakeJpeg(cmyk));
        ASSERT_TRUE(c) << (ycck ? "YCCK" : "CMYK");
        const std::uint8_t* l = Pixel(*c, 6, 8);
        const std::uint8_t* r = Pixel(*c, 26, 8);
        EXPECT_NEAR(l[0], 200, 4) << (ycck ? "YCCK" : "CMYK");
        EXPECT_NEAR(l[1], 100, 4);
        EXPECT_NEAR(l[2], 50, 4);
        EXPECT_NEAR(r[0], 128, 4);
        EXPECT_NEAR(r[1], 128, 4);
        EXPECT_NEAR(r[2], 0, 4);
    }
}

TEST(JpegReader, ExifOrientationTurnsThePictureUpright) {
    // Stored as three blocks across and two down:  A B C / D E F.
    const std::uint32_t colour[6] = {0xE01010, 0x10E010, 0x1010E0, 0xE0E010, 0x10E0E0, 0xE010E0};
    Picture stored = MakePicture(48, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const std::uint32_t c = colour[(y / 16) * 3 + x / 16];
            std::uint8_t* px = stored.row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(c >> 16);
            px[1] = static_cast<std::uint8_t>(c >> 8);
            px[2] = static_cast<std::uint8_t>(c);
        }
    // How the blocks stand once upright, row by row (letters index `colour`).
    struct Case {
        int orientation;
        int columns, rows;
        const char* grid;
    } cases[] = {
        {1, 3, 2, "ABCDEF"}, {2, 3, 2, "CBAFED"}, {3, 3, 2, "FEDCBA"}, {4, 3, 2, "DEFABC"},
        {5, 2, 3, "ADBECF"}, {6, 2, 3, "DAEBFC"}, {7, 2, 3, "FCEBDA"}, {8, 2, 3, "CFBEAD"},
    };
    for (const Case& c : cases) {
        JpegRecipe r = RgbRecipe(stored);
        r.quality = 100;
        r.app1 = ExifWithOrientation(c.orientation);
        const std::string file = MakeJpeg(r);
        const auto header = image::ReadJpegHeader(AsBytes(file), image::DefaultLimits());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->orientation, c.orientation);
        EXPECT_EQ(header->width, 16 * c.columns) << "orientation " << c.orientation;
        const auto pic = Decode(file);
        ASSERT_TRUE(pic);
        ASSERT_EQ(pic->width(), 16 * c.columns) << "orientation " << c.orientation;
        ASSERT_EQ(pic->height(), 16 * c.rows) << "orientation " << c.orientation;
        for (int by = 0; by < c.rows; ++by)
            for (int bx = 0; bx < c.columns; ++bx) {
                const std::uint32_t want = colour[c.grid[by * c.columns + bx] - 'A'];
                const std::uint8_t* px = Pixel(*pic, 16 * bx + 8, 16 * by + 8);
                EXPECT_NEAR(px[0], int(want >> 16 & 0xFF), 12)
                    << "orientation " << c.orientation << " block " << bx << "," << by;
                EXPECT_NEAR(px[1], int(want >> 8 & 0xFF), 12)
                    << "orientation " << c.orientation << " block " << bx << "," << by;
                EXPECT_NEAR(px[2], int(want & 0xFF), 12)
                    << "orientation " << c.orientation << " block " << bx << "," << by;
            }
    }
}

TEST(ExifOrientation, ReadsOnlyAWellFormedTag) {
    std::string little("Exif\0\0II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 28);
    std::string longType = ExifWithOrientation(6);
    longType[6 + 8 + 2 + 3] = 4;  // LONG instead of SHORT
    std::string farIfd = ExifWithOrientation(6);
    farIfd[6 + 7] = 100;  // IFD0 beyond the data
    struct Case {
        const char* what;
        std::string app1;
        int expected;
    } cases[] = {
        {"big-endian 3", ExifWithOrientation(3), 3},
        {"little-endian 6", little, 6},
        {"value out of range", ExifWithOrientation(9), 1},
        {"value 0", ExifWithOrientation(0), 1},
        {"wrong type", longType, 1},
        {"IFD offset beyond the data", farIfd, 1},
        {"cut inside the entry", ExifWithOrientation(6).substr(0, 24), 1},
        {"no Exif prefix", "Exif" + ExifWithOrientation(6).substr(6), 1},
        {"empty", "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image::ExifOrientation(AsBytes(c.app1)), c.expected) << c.what;
}

TEST(JpegReader, DamagedFilesAndHostileSizes) {
    JpegRecipe r = RgbRecipe(SmoothPicture(64, 64));
    const std::string good = MakeJpeg(r);
    const auto full = Decode(good);
    ASSERT_TRUE(full);

    // Cut inside the scan: loads as far as the data go, with the top rows intact.
    const auto cut = Decode(good.substr(0, good.size() * 2 / 3));
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->width(), 64);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(std::memcmp(cut->row(y), full->row(y), full->stride()), 0) << "row " << y;

    // An error found only after the header: a later progressive scan with impossible
    // parameters. The header reads, the picture does not load.
    r.progressive = true;
    std::string prog = MakeJpeg(r);
    const std::size_t firstScan = prog.find("\xFF\xDA");
    const std::size_t laterScan = prog.find("\xFF\xDA", firstScan + 2);
    ASSERT_NE(laterScan, std::string::npos);
    const std::size_t components = static_cast<std::uint8_t>(prog[laterScan + 4]);
    prog[laterScan + 5 + 2 * components] = 70;  // spectral start beyond 63
    EXPECT_TRUE(image::ReadJpegHeader(AsBytes(prog), image::DefaultLimits()));
    EXPECT_FALSE(Decode(prog));

    // Sizes in the frame header: beyond 2^28 pixels, and zero.
    const std::size_t sof = good.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    std::string huge = good;
    huge[sof + 5] = huge[sof + 7] = '\xFD';  // 65000-odd by 65000-odd
    EXPECT_FALSE(image::ReadJpegHeader(AsBytes(huge), image::DefaultLimits()));
    EXPECT_FALSE(Decode(huge));
    std::string zero = good;
    zero[sof + 7] = zero[sof + 8] = 0;
    EXPECT_FALSE(Decode(zero));

    EXPECT_FALSE(Decode(std::string("\xFF\xD8", 2)));
    EXPECT_FALSE(Decode(std::string("\xFF\xD8\xFF\xE0 not a JPEG at all")));
    EXPECT_FALSE(Decode(""));

    image::DecodeOptions tight;
    tight.limits.maxPixels = 64 * 64 - 1;
    tight.limits.maxBytes = 1 << 20;
    EXPECT_FALSE(Decode(good, tight));
    tight.limits.maxPixels = 64 * 64;
    EXPECT_TRUE(Decode(good, tight));
}

TEST(JpegReader, TargetSizeHintDecodesAtReducedScale) {
    const Picture source = SmoothPicture(800, 600);
    JpegRecipe r = RgbRecipe(source);
    r.app1 = ExifWithOrientation(6);  // stored sideways: the hint speaks of the upright size
    const std::string file = MakeJpeg(r);
    const auto full = Decode(file);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->width(), 600);
    struct Case {
        int tw, th;
        int expectW, expectH;  // upright size decoded
    } cases[] = {
        {150, 200, 300, 400},  // 1/2: 1/4 would give less than twice the target
        {75, 100, 150, 200},   // 1/4
        {30, 40, 75, 100},     // 1/8 is the smallest scale
        {400, 500, 600, 800},  // too close to full size to reduce
        {0, 0, 600, 800},      // no hint
    };
    for (const Case& c : cases) {
        image::DecodeOptions o;
        o.targetWidth = c.tw;
        o.targetHeight = c.th;
        const auto pic = Decode(file, o);
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->width(), c.expectW) << c.tw << "x" << c.th;
        EXPECT_EQ(pic->height(), c.expectH) << c.tw << "x" << c.th;
        if (c.tw == 0)
            continue;
        // Averaged down the rest of the way, it matches the full decode averaged down.
        const auto viaHint = image::ScaleSmooth(*pic, c.tw, c.th);
        const auto viaFull = image::ScaleSmooth(*full, c.tw, c.th);
        ASSERT_TRUE(viaHint && viaFull);
        EXPECT_GT(Psnr(*viaHint, *viaFull), 40) << c.tw << "x" << c.th;
    }
}

TEST(JpegReader, ProgressiveCoefficientsCountAgainstTheMemoryLimit) {
    // A progressive file holds all its coefficients (here as much as the pixels) while it
    // decodes; a baseline file only a few rows.
    JpegRecipe r = RgbRecipe(SmoothPicture(256, 256));
    const std::string baseline = MakeJpeg(r);
    r.progressive = true;
    const std::string progressive = MakeJpeg(r);
    image::DecodeOptions o;
    o.limits.maxBytes = 256 * 256 * 3;
    EXPECT_TRUE(Decode(baseline, o));
    EXPECT_FALSE(Decode(progressive, o));
    o.limits.maxBytes *= 3;
    EXPECT_TRUE(Decode(progressive, o));
}

TEST(JpegReader, RefusesFilesWithThousandsOfScans) {
    // A valid progressive script: each AC coefficient of each component in its own scan, sent
    // in `bits` successive-approximation steps.
    auto script = [](int components, int bits) {
        std::vector<jpeg_scan_info> s;
        s.push_back({components, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int c = 0; c < components; ++c)
            for (int k = 1; k < 64; ++k)
                s.push_back({1, {c, 0, 0, 0}, k, k, 0, bits - 1});
        for (int a = bits - 1; a > 0; --a)
            for (int c = 0; c < components; ++c)
                for (int k = 1; k < 64; ++k)
                    s.push_back({1, {c, 0, 0, 0}, k, k, a, a - 1});
        return s;
    };
    JpegRecipe r = RgbRecipe(SmoothPicture(16, 16));
    r.scans = script(3, 2);  // 379 scans
    const auto plain = Decode(MakeJpeg(RgbRecipe(SmoothPicture(16, 16))));
    const auto many = Decode(MakeJpeg(r));
    ASSERT_TRUE(many && plain);
    EXPECT_EQ(MaxDifference(*many, *plain), 0);
    r.scans = script(3, 6);  // 1135 scans
    EXPECT_FALSE(Decode(MakeJpeg(r)));
}

TEST(JpegWriter, QualityStepsChooseTablesAndFrame) {
    const Picture p = SmoothPicture(40, 24);
    // libjpeg's quality scaling of its standard luminance table (DC entry 16, largest 121).
    auto scaled = [](int base, int quality) {
        quality = std::clamp(quality, 1, 100);
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        return std::clamp((base * scale + 50) / 100, 1, 32767);
    };
    for (int step : {-3, 0, 1, 2, 3, 5, 8, 10, 15}) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::string out;
        ASSERT_TRUE(image::EncodeJpeg(p, step, image::StringSink(out)));
        const int quality = 10 * std::clamp(step, 0, 10);
        const auto ms = Markers(out);
        for (const auto& m : ms)
            EXPECT_TRUE(m.code == 0xD8 || m.code == 0xE0 || m.code == 0xDB || m.code == 0xC0 ||
                        m.code == 0xC1 || m.code == 0xC4 || m.code == 0xDA || m.code == 0xD9)
                << "unexpected marker " << std::hex << m.code;
        ASSERT_EQ(ms.back().code, 0xD9);
        const bool wide = scaled(121, quality) > 255;
        const Marker* sof = Find(ms, wide ? 0xC1 : 0xC0);
        ASSERT_TRUE(sof) << "frame type";
        EXPECT_FALSE(Find(ms, wide ? 0xC0 : 0xC1));
        EXPECT_EQ(sof->payload[0], 8);  // sample precision
        EXPECT_EQ(static_cast<std::uint8_t>(sof->payload[1]) << 8 |
                      static_cast<std::uint8_t>(sof->payload[2]),
                  24);
        EXPECT_EQ(static_cast<std::uint8_t>(sof->payload[3]) << 8 |
                      static_cast<std::uint8_t>(sof->payload[4]),
                  40);
        EXPECT_EQ(sof->payload[5], 3);  // three components
        // The first table is the luminance table: precision and DC entry say the quality.
        const Marker* dqt = Find(ms, 0xDB);
        ASSERT_TRUE(dqt);
        const int precision = static_cast<std::uint8_t>(dqt->payload[0]) >> 4;
        EXPECT_EQ(precision, wide ? 1 : 0);
        const int dc = wide ? static_cast<std::uint8_t>(dqt->payload[1]) << 8 |
                                  static_cast<std::uint8_t>(dqt->payload[2])
                            : static_cast<std::uint8_t>(dqt->payload[1]);
        EXPECT_EQ(dc, scaled(16, quality));
        const auto back = image::DecodeJpeg(AsBytes(out));
        ASSERT_TRUE(back) << "our own file must load";
        if (quality >= 80) {
            EXPECT_GT(Psnr(*back, p), 30);
        }
    }
}

TEST(JpegWriter, GreyPictureIsSavedWithThreeComponents) {
    JpegRecipe grey;
    grey.width = 16;
    grey.height = 8;
    grey.components = 1;
    grey.samples.assign(16 * 8, 99);
    const auto g = Decode(MakeJpeg(grey));
    ASSERT_TRUE(g);
    std::string out;
    ASSERT_TRUE(image::EncodeJpeg(*g, 8, image::StringSink(out)));
    const auto ms = Markers(out);
    const Marker* sof = Find(ms, 0xC0);
    ASSERT_TRUE(sof);
    EXPECT_EQ(sof->payload[5], 3);
}

TEST(JpegWriter, AFailingSinkFailsTheEncode) {
    const Picture p = NoisePicture(300, 300, 9);  // more than one output buffer
    int calls = 0;
    image::ByteSink failing{&calls, [](void* c, const void*, std::size_t) {
                                ++*static_cast<int*>(c);
                                return false;
                            }};
    EXPECT_FALSE(image::EncodeJpeg(p, 8, failing));
    EXPECT_FALSE(image::EncodePng(p, failing));
    EXPECT_FALSE(image::EncodeBmp(p, failing));
    EXPECT_GT(calls, 0);

    // A sink that throws (its memory ran out) inside libjpeg's and libpng's frames: the
    // exception must not pass through them, the encode fails instead.
    image::ByteSink throwing{
        nullptr, [](void*, const void*, std::size_t) -> bool { throw std::bad_alloc(); }};
    EXPECT_FALSE(image::EncodeJpeg(p, 8, throwing));
    EXPECT_FALSE(image::EncodePng(p, throwing));
    EXPECT_FALSE(image::EncodeBmp(p, throwing));
}

TEST(DecodeShrunk, StreamedReducedDecodeMatchesTheFullPath) {
    const Picture source = SmoothPicture(640, 480);
    for (int orientation : {1, 6, 3}) {
        JpegRecipe r = RgbRecipe(source);
        r.app1 = ExifWithOrientation(orientation);
        const std::string file = MakeJpeg(r);
        const auto full = Decode(file);
        ASSERT_TRUE(full);
        const int w = full->width() / 5, h = full->height() / 5;  // 1/2 DCT scale, then averaged
        const auto shrunk = image::DecodeShrunk(AsBytes(file), w, h);
        ASSERT_TRUE(shrunk) << "orientation " << orientation;
        ASSERT_EQ(shrunk->width(), w);
        ASSERT_EQ(shrunk->height(), h);
        EXPECT_GT(Psnr(*shrunk, *image::ScaleSmooth(*full, w, h)), 40)
            << "orientation " << orientation;
        // The same reduced decode, held whole and then averaged, differs only by rounding.
        image::DecodeOptions hint;
        hint.targetWidth = w;
        hint.targetHeight = h;
        const auto reduced = Decode(file, hint);
        ASSERT_TRUE(reduced);
        EXPECT_LT(reduced->width(), full->width());
        EXPECT_LE(MaxDifference(*shrunk, *image::ScaleSmooth(*reduced, w, h)), 1);
    }
}

TEST(DecodeShrunk, FailsLikeTheWholeDecode) {
    JpegRecipe r = RgbRecipe(SmoothPicture(64, 64));
    r.progressive = true;
    std::string prog = MakeJpeg(r);
    const std::size_t laterScan = prog.find("\xFF\xDA", prog.find("\xFF\xDA") + 2);
    prog[laterScan + 5 + 2 * static_cast<std::uint8_t>(prog[laterScan + 4])] = 70;
    EXPECT_FALSE(image::DecodeShrunk(AsBytes(prog), 10, 10)) << "error after the header";
    const std::string good = MakeJpeg(RgbRecipe(SmoothPicture(64, 64)));
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {INT32_MAX, INT32_MAX}})
        EXPECT_FALSE(image::DecodeShrunk(AsBytes(good), w, h)) << w << "x" << h;
    // Other formats are decoded whole and averaged.
    const Picture p = NoisePicture(50, 30, 3);
    std::string png;
    ASSERT_TRUE(image::EncodePng(p, image::StringSink(png)));
    const auto shrunk = image::DecodeShrunk(AsBytes(png), 20, 12);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(MaxDifference(*shrunk, *image::ScaleSmooth(p, 20, 12)), 0);
    EXPECT_FALSE(image::DecodeShrunk(AsBytes(png.substr(0, 30)), 20, 12));
}

namespace {

// libjpeg's own decode to RGB at a scale of 1/denom, with nothing of ours in between.
bool PlainDecodeInto(const std::string& file, unsigned denom, jpeg_decompress_struct* d,
                     TestJpegError* err, std::optional<Picture>* out) {
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(d, reinterpret_cast<const unsigned char*>(file.data()),
                 static_cast<unsigned long>(file.size()));
    jpeg_read_header(d, TRUE);
    d->out_color_space = JCS_RGB;
    d->scale_num = 1;
    d->scale_denom = denom;
    jpeg_start_decompress(d);
    *out = Picture::Make(static_cast<int>(d->output_width), static_cast<int>(d->output_height));
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = (*out)->row(static_cast<int>(d->output_scanline));
        jpeg_read_scanlines(d, &row, 1);
    }
    jpeg_finish_decompress(d);
    return true;
}

std::optional<Picture> PlainDecode(const std::string& file, unsigned denom) {
    jpeg_decompress_struct d{};
    TestJpegError err{};
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr ci) {
        std::longjmp(reinterpret_cast<TestJpegError*>(ci->err)->jump, 1);
    };
    err.pub.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&d);
    std::optional<Picture> out;
    const bool ok = PlainDecodeInto(file, denom, &d, &err, &out);
    jpeg_destroy_decompress(&d);
    return ok ? std::move(out) : std::nullopt;
}

}  // namespace

TEST(JpegReader, ReducedScalesOfProgressiveFilesGiveLibjpegsOwnPixels) {
    // At a reduced scale the coefficient store keeps only the coefficients that the reduced
    // transform reads. Fine detail at quality 100 makes nearly every coefficient nonzero, and
    // the default progression refines them over several scans.
    const int w = 96, h = 80;
    Picture p = SmoothPicture(w, h);
    const Picture noise = NoisePicture(w, h, 7);
    for (std::size_t i = 0; i < p.byteSize(); ++i)
        p.data()[i] = static_cast<std::uint8_t>((p.data()[i] + noise.data()[i]) / 2);
    struct Kind {
        const char* what;
        int components, lumaH, lumaV;
        bool arithmetic;
    } kinds[] = {{"4:2:0", 3, 2, 2, false},
                 {"4:2:2", 3, 2, 1, false},
                 {"4:4:4", 3, 1, 1, false},
                 {"grey", 1, 1, 1, false},
                 {"4:2:2 arithmetic", 3, 2, 1, true}};
    for (const Kind& k : kinds) {
        JpegRecipe r = RgbRecipe(p);
        if (k.components == 1) {
            r.components = 1;
            r.samples.assign(p.data(), p.data() + std::size_t{w} * h);
        }
        r.quality = 100;
        r.lumaH = k.lumaH;
        r.lumaV = k.lumaV;
        r.progressive = true;
        r.arithmetic = k.arithmetic;
        const std::string file = MakeJpeg(r);
        // The same file cut after its first scans: libjpeg then smooths the blocks whose
        // higher coefficients are missing. (A cut arithmetic-coded file is refused as damaged.)
        const std::size_t cut = file.find("\xFF\xDA", file.find("\xFF\xDA", 2) + 2);
        std::vector<std::string> files = {file};
        if (!k.arithmetic)
            files.push_back(file.substr(0, cut + 400));
        for (const std::string& f : files) {
            for (unsigned denom : {1u, 2u, 4u, 8u}) {
                SCOPED_TRACE(std::string(k.what) + (f.size() < file.size() ? " cut" : "") + " 1/" +
                             std::to_string(denom));
                image::DecodeOptions hint;  // the largest reduction that stays twice the hint
                hint.targetWidth = w / static_cast<int>(2 * denom);
                hint.targetHeight = h / static_cast<int>(2 * denom);
                const auto ours = Decode(f, hint);
                const auto plain = PlainDecode(f, denom);
                ASSERT_TRUE(ours && plain);
                EXPECT_EQ(ours->width(),
                          (w + static_cast<int>(denom) - 1) / static_cast<int>(denom));
                EXPECT_EQ(MaxDifference(*ours, *plain), 0);
            }
        }
    }
}

namespace {

// The file handed over in pieces of at most `piece` bytes; after `throwAt` bytes the reader
// throws, as a reader whose memory ran out would.
struct PieceReader {
    const std::string& file;
    std::size_t piece;
    std::size_t throwAt = std::string::npos;
    std::size_t at = 0;

    image::ByteStream Stream() {
        return {[this](std::uint8_t* into, std::size_t size) -> std::size_t {
                    if (at >= throwAt)
                        throw std::bad_alloc();
                    const std::size_t n =
                        std::min({size, piece, file.size() - at, throwAt - std::min(throwAt, at)});
                    std::memcpy(into, file.data() + at, n);
                    at += n;
                    return n;
                },
                file.size()};
    }
};

// Both empty, or the same pixels.
void ExpectSame(const std::optional<Picture>& got, const std::optional<Picture>& expected) {
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (got) {
        EXPECT_EQ(MaxDifference(*got, *expected), 0);
    }
}

}  // namespace

TEST(JpegReader, AStreamedFileDecodesAsTheWholeBuffer) {
    const Picture p = SmoothPicture(200, 150);
    JpegRecipe baseline = RgbRecipe(p);
    JpegRecipe progressive = RgbRecipe(p);
    progressive.progressive = true;
    progressive.quality = 100;
    progressive.lumaH = 2;
    progressive.lumaV = 1;
    JpegRecipe grey = RgbRecipe(p);
    grey.components = 1;
    grey.samples.assign(p.data(), p.data() + std::size_t{200} * 150);
    grey.app1 = ExifWithOrientation(6);
    // A comment that is not kept is skipped over, across many pieces when they are small.
    std::string commented = MakeJpeg(baseline);
    const std::string comment(60000, 'c');
    commented.insert(2, std::string("\xFF\xFE\xEA\x62", 4) + comment);
    const std::string prog = MakeJpeg(progressive);
    const struct {
        const char* what;
        std::string file;
    } files[] = {
        {"baseline with a long comment", commented},
        {"progressive 4:2:2", prog},
        {"grey, turned by EXIF", MakeJpeg(grey)},
        {"progressive cut in half", prog.substr(0, prog.size() / 2)},
        {"cut after its start", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)},
    };
    const image::ShrinkChoice toFifth = image::ShrinkTo(40, 30);
    for (const auto& f : files) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(f.what) + ", pieces of " + std::to_string(piece));
            PieceReader whole{f.file, piece};
            ExpectSame(image::DecodeJpegStreamed(whole.Stream(), nullptr), Decode(f.file));
            PieceReader shrunk{f.file, piece};
            ExpectSame(image::DecodeJpegStreamed(shrunk.Stream(), &toFifth),
                       image::DecodeJpegShrunk(AsBytes(f.file), toFifth));
        }
    }
    // A reader that throws ends the file there: nothing passes through libjpeg, and the decode
    // goes as far as the bytes it got, as a file cut at that point would.
    PieceReader failing{prog, 4093, prog.size() / 2};
    ExpectSame(image::DecodeJpegStreamed(failing.Stream(), nullptr),
               Decode(prog.substr(0, prog.size() / 2)));
}
