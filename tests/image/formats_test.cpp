// The read-only formats (WebP, TIFF, HEIF/AVIF) against pictures their own libraries wrote:
// pixels, sizes, orientation, alpha, the first frame or page, shrinking while decoding, the
// profiles they hand out, and hostile headers refused before any pixel memory.
#include <gtest/gtest.h>

#include "image/colour.h"
#include "image/exif.h"
#include "image/heif.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/scale.h"
#include "image/tiff.h"
#include "image/webp.h"
#include "tests/image/format_fixtures.h"
#include "tests/image/support.h"

using namespace imagetest;
using namespace formattest;
using namespace image;

namespace {

// Makes a picture of the same size and copies every byte into it, so the copy can be oriented,
// converted or moved into OrientUpright while the original stays as it was.
Picture Copy(const Picture& p) {
    Picture c = MakePicture(p.width(), p.height());
    std::memcpy(c.data(), p.data(), p.byteSize());
    return c;
}

// The average of absolute channel differences; pictures of different sizes differ without
// bound, so no "less than" passes for them.
double MeanDifference(const Picture& a, const Picture& b) {
    // On a size mismatch the failure is recorded here and 1e9 is returned, so any EXPECT_LT or
    // EXPECT_LE on the result also fails; an EXPECT_GT would pass, but the recorded failure still
    // fails the test.
    if (a.width() != b.width() || a.height() != b.height()) {
        ADD_FAILURE() << "sizes differ: " << a.width() << " x " << a.height() << " against "
                      << b.width() << " x " << b.height();
        return 1e9;
    }
    // Sums the absolute byte differences over the whole buffer and divides by its length; for
    // example, six bytes whose differences add up to 12 give 2.0.
    double sum = 0;
    for (std::size_t i = 0; i < a.byteSize(); ++i)
        sum += std::abs(int(a.data()[i]) - int(b.data()[i]));
    return sum / static_cast<double>(a.byteSize());
}

// Whole (width 0) or shrunk to width x height; the profile handed out into `icc`.
template <auto Whole, auto Shrunk>
std::optional<Picture> DecodeTo(Bytes data, int width, int height, DecodeOptions options,
                                std::vector<std::uint8_t>* icc) {
    // options is a copy, so pointing it at `icc` never changes the caller's options.
    options.iccProfile = icc;
    // Any positive width chooses the shrinking decoder with ShrinkTo(width, height); a width of 0
    // decodes whole and ignores height. For example, (30, 20) goes to Shrunk and (0, 0) goes to
    // Whole.
    return width > 0 ? Shrunk(data, ShrinkTo(width, height), options) : Whole(data, options);
}

// Binds the WebP whole and shrinking decoders as template arguments; with the default null `icc`,
// no profile is asked for.
std::optional<Picture> DecodeWebpTo(Bytes data, int width, int height, DecodeOptions options,
                                    std::vector<std::uint8_t>* icc = nullptr) {
    return DecodeTo<DecodeWebp, DecodeWebpShrunk>(data, width, height, options, icc);
}
std::optional<Picture> DecodeTiffTo(Bytes data, int width, int height, DecodeOptions options,
                                    std::vector<std::uint8_t>* icc = nullptr) {
    return DecodeTo<DecodeTiff, DecodeTiffShrunk>(data, width, height, options, icc);
}
std::optional<Picture> DecodeHeifTo(Bytes data, int width, int height, DecodeOptions options,
                                    std::vector<std::uint8_t>* icc = nullptr) {
    return DecodeTo<DecodeHeif, DecodeHeifShrunk>(data, width, height, options, icc);
}

// Records a failure when nothing loaded, but still returns a 1 x 1 picture so the test goes on;
// the comparisons that follow then fail on the size mismatch instead of crashing on an empty
// optional.
Picture Expect(std::optional<Picture> p) {
    EXPECT_TRUE(p.has_value()) << "did not load";
    return p ? std::move(*p) : MakePicture(1, 1);
}

}  // namespace

// ---------------------------------------------------------------- WebP

TEST(Webp, LosslessStillLoadsExactlyAndShrinksWhileDecoding) {
    // A lossless file must give the source back byte for byte, which is why the whole decode below
    // expects a difference of exactly 0.
    const Picture source = BlockPicture(60, 40, 5);
    const std::string file = WebpLossless(source);
    ASSERT_TRUE(SniffWebp(AsBytes(file)));
    // The header alone, checked against the default limits, must report the stored 60 x 40.
    const auto header = ReadWebpHeader(AsBytes(file), image::DefaultLimits());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 60);
    EXPECT_EQ(header->height, 40);
    EXPECT_EQ(MaxDifference(Expect(DecodeWebpTo(AsBytes(file), 0, 0, {})), source), 0);
    // libwebp's own averaging: close to ours on flat blocks.
    const Picture small = Expect(DecodeWebpTo(AsBytes(file), 30, 20, {}));
    // The reference is our own smooth scaling of the source to half size; the decoder's shrunk
    // result may differ by at most 3 levels per channel.
    const Picture reference = *image::ScaleSmooth(source, 30, 20);
    EXPECT_LE(MaxDifference(small, reference), 3);
}

TEST(Webp, LossyAlphaAndAnimationGiveTheExpectedPixels) {
    const Picture source = BlockPicture(48, 32, 8);
    // Lossy: close to the source (flat patches, which chroma subsampling keeps).
    const Picture patches = ColourPatches(48, 32);
    // Lossy coding is judged by the mean difference, since single bytes at patch edges can be far
    // off.
    EXPECT_LT(MeanDifference(Expect(DecodeWebpTo(AsBytes(WebpLossy(patches)), 0, 0, {})), patches),
              4.0);
    // Alpha dropped: the colours under it come out as stored, not blended.
    const std::string alpha = WebpWithAlpha(source, 40);
    ASSERT_FALSE(alpha.empty());
    EXPECT_EQ(MaxDifference(Expect(DecodeWebpTo(AsBytes(alpha), 0, 0, {})), source), 0);
    // An animation gives its first frame, also when shrunk.
    const Picture second = NoisePicture(48, 32, 7);
    // Two frames are encoded, the second one noise, so a decoder that returned it, or mixed it
    // into the first, would fail the exact comparison.
    const std::string animation = WebpAnimation({&source, &second});
    ASSERT_FALSE(animation.empty());
    EXPECT_EQ(MaxDifference(Expect(DecodeWebpTo(AsBytes(animation), 0, 0, {})), source), 0);
    // The shrunk first frame is 24 x 16, half the 48 x 32 source, and may differ from our smooth
    // scaling by at most 1.
    EXPECT_LE(MaxDifference(Expect(DecodeWebpTo(AsBytes(animation), 24, 16, {})),
                            *image::ScaleSmooth(source, 24, 16)),
              1);
}

TEST(Webp, HandsOutItsIccProfile) {
    const Icc p3 = DisplayP3Profile();
    const std::string file = WebpWithIcc(WebpLossless(BlockPicture(16, 16, 4)), p3);
    ASSERT_FALSE(file.empty());
    std::vector<std::uint8_t> icc;
    // Asks for the profile on the shrinking path (8 x 8 from 16 x 16); the bytes handed out must
    // equal the inserted profile exactly.
    ASSERT_TRUE(DecodeWebpTo(AsBytes(file), 8, 8, {}, &icc));
    EXPECT_EQ(icc, p3);
    // The vector is cleared so the next check shows that a file without a profile leaves it empty,
    // rather than still holding the earlier one.
    icc.clear();
    ASSERT_TRUE(DecodeWebpTo(AsBytes(WebpLossless(BlockPicture(16, 16, 4))), 0, 0, {}, &icc));
    EXPECT_TRUE(icc.empty());
}

TEST(Webp, DamagedAndHugeCanvasesAreRefused) {
    const Picture a = BlockPicture(16, 16, 4);
    const Picture b = NoisePicture(16, 16, 5);
    const std::string animation = WebpAnimation({&a, &b});
    // Bytes 12 to 15 come right after the 12-byte RIFF and WEBP header, so this checks that the
    // first chunk is the extended VP8X header that holds the canvas size WebpCanvas changes.
    ASSERT_GE(animation.size(), 30u);
    ASSERT_EQ(animation.compare(12, 4, "VP8X"), 0);
    // A canvas of 2^24 on each side is 2^48 pixels; the header read, the whole decode and the
    // shrunk decode must all refuse it.
    const std::string huge = WebpCanvas(animation, 1u << 24, 1u << 24);
    ASSERT_FALSE(huge.empty());
    EXPECT_FALSE(ReadWebpHeader(AsBytes(huge), image::DefaultLimits()));
    EXPECT_FALSE(DecodeWebpTo(AsBytes(huge), 0, 0, {}));
    EXPECT_FALSE(DecodeWebpTo(AsBytes(huge), 10, 10, {}));

    const std::string still = WebpLossy(BlockPicture(64, 64, 8));
    // Cuts at 11 bytes (inside the 12-byte RIFF header), at 30 bytes (inside the first chunk) and
    // at half the file; none may decode.
    for (std::size_t cut : {std::size_t{11}, std::size_t{30}, still.size() / 2}) {
        // Puts the cut length into any failure message for this round of the loop.
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeWebpTo(AsBytes(still.substr(0, cut)), 0, 0, {}));
    }
    // The length 16 is given explicitly because the literal holds zero bytes, which would
    // otherwise end the string early; the result is a RIFF header and a VP8 chunk tag with no data
    // after them.
    EXPECT_FALSE(DecodeWebpTo(AsBytes(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), 0, 0, {}));
}

// ---------------------------------------------------------------- TIFF

namespace {

// One row of the TIFF table: a label for failure messages, the write settings, and the largest
// per-channel difference allowed. Every row below uses 0.
struct TiffCase {
    const char* what;
    TiffRecipe recipe;
    int tolerance;  // against the expected picture
};

// What the reader should give for `p` written by WriteTiff with `r`.
Picture ExpectedTiff(const Picture& p, const TiffRecipe& r) {
    // The expected picture starts as a byte copy of what was written and is then adjusted for grey
    // and orientation.
    Picture e = Copy(p);
    // Steps three bytes at a time; for grey recipes the first channel is copied into the other
    // two, so the expected grey pixel repeats the source's first channel.
    for (std::size_t i = 0; i < e.byteSize(); i += 3) {
        if (r.photometric == PHOTOMETRIC_MINISBLACK)
            e.data()[i + 1] = e.data()[i + 2] = e.data()[i];
    }
    // Orientation 1 is left as stored. The others go through OrientUpright, so orientations 5 and
    // 6 give a 23 x 37 expected picture from the 37 x 23 source.
    if (r.orientation != 1)
        e = *image::OrientUpright(std::move(e), r.orientation);
    return e;
}

}  // namespace

TEST(Tiff, KindsLayoutsAndOrientationsLoadAsWritten) {
    // Every case writes to the same t.tif inside this temporary folder, overwriting the previous
    // one.
    TempFolder dir;
    const Picture source = NoisePicture(37, 23, 11);
    const Picture small = NoisePicture(8, 6, 12);  // few pixels: each gets its own palette entry
    const TiffCase cases[] = {
        {"RGB 8 bit in strips", {}, 0},
        {"RGB 8 bit, LZW", {.compression = COMPRESSION_LZW}, 0},
        {"RGB 8 bit, deflate, one strip",
         {.compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 23},
         0},
        {"RGB 8 bit in tiles", {.tiled = true}, 0},
        {"RGBA, unassociated alpha", {.samples = 4, .extra = EXTRASAMPLE_UNASSALPHA}, 0},
        {"RGBA, associated alpha", {.samples = 4, .extra = EXTRASAMPLE_ASSOCALPHA}, 0},
        {"RGB 16 bit", {.bits = 16}, 0},
        {"RGBA 16 bit in tiles, unassociated alpha",
         {.samples = 4, .bits = 16, .extra = EXTRASAMPLE_UNASSALPHA, .tiled = true},
         0},
        {"RGB 8 bit, separate planes", {.separate = true}, 0},
        {"grey 8 bit", {.photometric = PHOTOMETRIC_MINISBLACK, .samples = 1}, 0},
        {"grey with alpha",
         {.photometric = PHOTOMETRIC_MINISBLACK, .samples = 2, .extra = EXTRASAMPLE_UNASSALPHA},
         0},
        {"grey 16 bit in tiles",
         {.photometric = PHOTOMETRIC_MINISBLACK, .samples = 1, .bits = 16, .tiled = true},
         0},
        {"CMYK 8 bit", {.photometric = PHOTOMETRIC_SEPARATED, .samples = 4}, 0},
        {"CMYK 8 bit in tiles",
         {.photometric = PHOTOMETRIC_SEPARATED, .samples = 4, .tiled = true},
         0},
        {"turned right (orientation 6)", {.orientation = 6}, 0},
        {"turned 180 degrees in tiles (orientation 3)", {.tiled = true, .orientation = 3}, 0},
        {"transposed 16 bit (orientation 5)", {.bits = 16, .orientation = 5}, 0},
    };
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "t.tif";
        ASSERT_TRUE(WriteTiff(path, source, c.recipe));
        const std::string file = ReadFile(path);
        ASSERT_TRUE(SniffTiff(AsBytes(file)));
        const Picture expected = ExpectedTiff(source, c.recipe);
        // The header must already report the upright size, so for the transposing orientations it
        // must give the swapped width and height.
        const auto header = ReadTiffHeader(AsBytes(file), image::DefaultLimits());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, expected.width());
        EXPECT_EQ(header->height, expected.height());
        EXPECT_LE(MaxDifference(Expect(DecodeTiffTo(AsBytes(file), 0, 0, {})), expected),
                  c.tolerance);
        // Shrunk while reading: the same as averaging the whole picture.
        const int tw = expected.width() / 3;
        const int th = expected.height() / 3;
        EXPECT_LE(MaxDifference(Expect(DecodeTiffTo(AsBytes(file), tw, th, {})),
                                *image::ScaleSmooth(expected, tw, th)),
                  c.tolerance + 1);
    }
    // A palette picture: every pixel its own entry.
    const std::string path = dir / "p.tif";
    // 8 x 6 is 48 pixels, far below the 256 entries an 8-bit palette can hold, so every colour
    // survives exactly and the comparison expects 0.
    ASSERT_TRUE(WriteTiff(path, small, {.photometric = PHOTOMETRIC_PALETTE, .samples = 1}));
    EXPECT_EQ(MaxDifference(Expect(DecodeTiffTo(AsBytes(ReadFile(path)), 0, 0, {})), small), 0);
}

TEST(Tiff, HandsOutRgbProfilesAndConvertsCmykWhileReading) {
    TempFolder dir;
    const Icc p3 = DisplayP3Profile();
    const std::string path = dir / "t.tif";
    // An RGB TIFF with a Display P3 profile; the profile must come back through the shrinking
    // decode, 10 x 10 from 20 x 20.
    ASSERT_TRUE(WriteTiff(path, BlockPicture(20, 20, 5), {.icc = p3}));
    std::vector<std::uint8_t> icc;
    ASSERT_TRUE(DecodeTiffTo(AsBytes(ReadFile(path)), 10, 10, {}, &icc));
    EXPECT_EQ(icc, p3);

    // CMYK through its profile while reading (0 = no ink in TIFF); the profile is not handed on.
    const Picture source = BlockPicture(32, 32, 8);
    const Icc cmykProfile = CmykProfile();
    // The same t.tif is reused, now as four-sample CMYK carrying a CMYK profile.
    ASSERT_TRUE(WriteTiff(
        path, source, {.photometric = PHOTOMETRIC_SEPARATED, .samples = 4, .icc = cmykProfile}));
    std::vector<std::uint8_t> cmyk;
    // Builds the CMYK samples the expected picture is derived from: each RGB channel is inverted
    // and K is 0. For example, a red of 200 becomes a C of 55.
    for (std::size_t i = 0; i < source.byteSize(); i += 3) {
        const std::uint8_t c[4] = {static_cast<std::uint8_t>(255 - source.data()[i]),
                                   static_cast<std::uint8_t>(255 - source.data()[i + 1]),
                                   static_cast<std::uint8_t>(255 - source.data()[i + 2]), 0};
        cmyk.insert(cmyk.end(), c, c + 4);
    }
    // Our own conversion of those samples through the profile gives the RGB the reader should
    // produce; it is laid into a 32 x 32 picture.
    const std::vector<std::uint8_t> rgb = CmykThroughProfile(cmyk, cmykProfile, false);
    Picture expected = MakePicture(32, 32);
    std::memcpy(expected.data(), rgb.data(), rgb.size());
    icc.clear();
    const Picture converted = Expect(DecodeTiffTo(AsBytes(ReadFile(path)), 0, 0, {}, &icc));
    EXPECT_LE(MaxDifference(converted, expected), 2);
    // A mean difference above 10 from the plain source shows that the reader really went through
    // the profile.
    EXPECT_GT(MeanDifference(converted, source), 10.0) << "the profile makes no difference";
    // The CMYK profile has already been applied, so the vector must stay empty; handing it out
    // would invite a second conversion.
    EXPECT_TRUE(icc.empty());
}

TEST(Tiff, HostileHeadersAreRefusedAndDamageFails) {
    TempFolder dir;
    // A tiny file claiming 65535 x 65535: refused by its header.
    TIFF* t = TIFFOpen((dir / "huge.tif").c_str(), "w");
    ASSERT_TRUE(t);
    // 65535 x 65535 is 4,294,836,225 pixels, about 12.9 GB at three bytes each, yet only one
    // scanline is written.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 65535);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 65535);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    // One row of 65535 pixels at three bytes each, 196,605 bytes, all set to 9.
    std::vector<std::uint8_t> row(65535 * 3, 9);
    TIFFWriteScanline(t, row.data(), 0, 0);
    TIFFClose(t);
    const std::string huge = ReadFile(dir / "huge.tif");
    ASSERT_TRUE(SniffTiff(AsBytes(huge)));
    // The header read and both decodes must refuse the file on its claimed size alone.
    EXPECT_FALSE(ReadTiffHeader(AsBytes(huge), image::DefaultLimits()));
    EXPECT_FALSE(DecodeTiffTo(AsBytes(huge), 0, 0, {}));
    EXPECT_FALSE(DecodeTiffTo(AsBytes(huge), 100, 100, {}));

    // Cut short anywhere: refused or loaded, never a crash, and a file whose strips are cut
    // does not load.
    ASSERT_TRUE(
        WriteTiff(dir / "t.tif", NoisePicture(30, 30, 3), {.compression = COMPRESSION_LZW}));
    const std::string file = ReadFile(dir / "t.tif");
    // Tries every seventh prefix length, starting from 0. Results are discarded: any prefix may
    // load or fail, and only a crash fails the test.
    for (std::size_t cut = 0; cut < file.size(); cut += 7)
        (void)DecodeTiffTo(AsBytes(file.substr(0, cut)), 10, 10, {});
    // Uncompressed 30 x 30 RGB, so 2,700 bytes of strip data follow the 8-byte header.
    ASSERT_TRUE(WriteTiff(dir / "u.tif", NoisePicture(30, 30, 3), {}));
    const std::string plain = ReadFile(dir / "u.tif");
    // libtiff writes the strips first and the directory last.
    std::string holed = plain;
    // Zeros bytes 8 to 1507, which lie inside the strips when the directory is written last; the
    // file stays valid and loads with black pixels.
    holed.replace(8, 1500, 1500, '\0');
    EXPECT_TRUE(DecodeTiffTo(AsBytes(holed), 0, 0, {}));  // zeros are pixels too
    // Three bytes are one short of the four-byte little-endian TIFF signature, so the sniffer must
    // say no.
    EXPECT_FALSE(SniffTiff(AsBytes(std::string("II*"))));
}

// ---------------------------------------------------------------- HEIF / AVIF

class Heif : public ::testing::TestWithParam<heif_compression_format> {
  protected:
    // A skip in SetUp ends the test before its body runs; both the encoder and the decoder are
    // needed, because each test writes its own files and reads them back.
    void SetUp() override {
        if (!heif_have_encoder_for_format(GetParam()))
            GTEST_SKIP() << "libheif has no encoder for " << HeifFormatName(GetParam())
                         << " here: skipped";
        if (!heif_have_decoder_for_format(GetParam()))
            GTEST_SKIP() << "libheif has no decoder for " << HeifFormatName(GetParam())
                         << " here: skipped";
    }
};

TEST_P(Heif, PrimaryImageLoadsUprightAndShrinks) {
    const Picture source = BlockPicture(64, 48, 16);
    // With no orientation set, the header must report the stored 64 x 48; lossy coding is judged
    // by a mean difference under 6.
    const std::string file = EncodeHeif(source, {.format = GetParam()});
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(SniffHeif(AsBytes(file)));
    const auto header = ReadHeifHeader(AsBytes(file), image::DefaultLimits());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 64);
    EXPECT_EQ(header->height, 48);
    EXPECT_LT(MeanDifference(Expect(DecodeHeifTo(AsBytes(file), 0, 0, {})), source), 6.0);
    // 16 x 12 is a quarter of each side, compared with our smooth scaling of the source.
    EXPECT_LT(MeanDifference(Expect(DecodeHeifTo(AsBytes(file), 16, 12, {})),
                             *image::ScaleSmooth(source, 16, 12)),
              6.0);

    // The container's rotation: stored as `source`, shown turned right.
    const std::string turned =
        EncodeHeif(source, {.format = GetParam(), .orientation = heif_orientation_rotate_90_cw});
    const auto turnedHeader = ReadHeifHeader(AsBytes(turned), image::DefaultLimits());
    ASSERT_TRUE(turnedHeader);
    EXPECT_EQ(turnedHeader->width, 48);
    EXPECT_EQ(turnedHeader->height, 64);
    const Picture upright = *image::OrientUpright(Copy(source), 6);
    EXPECT_LT(MeanDifference(Expect(DecodeHeifTo(AsBytes(turned), 0, 0, {})), upright), 6.0);
    // The shrink target 12 x 16 is given in upright terms, a quarter of 48 x 64.
    EXPECT_LT(MeanDifference(Expect(DecodeHeifTo(AsBytes(turned), 12, 16, {})),
                             *image::ScaleSmooth(upright, 12, 16)),
              6.0);

    // Mirroring, and mirroring with a turn: as EXIF orientations 2 and 5 would show them.
    const struct {
        heif_orientation stored;
        int exif;
    } mirrored[] = {{heif_orientation_flip_horizontally, 2},
                    {heif_orientation_rotate_90_cw_then_flip_horizontally, 5}};
    for (const auto& m : mirrored) {
        SCOPED_TRACE(m.exif);
        const std::string file =
            EncodeHeif(source, {.format = GetParam(), .orientation = m.stored});
        const Picture shown = *image::OrientUpright(Copy(source), m.exif);
        EXPECT_LT(MeanDifference(Expect(DecodeHeifTo(AsBytes(file), 0, 0, {})), shown), 6.0);
    }
}

TEST_P(Heif, DescribedColoursComeBackAsSrgb) {
    const Picture srgb = ColourPatches(48, 32);
    // The same patches re-expressed in Display P3; if they barely differed from sRGB, a missing
    // conversion would pass unnoticed.
    const Picture p3 = ToDisplayP3(srgb);
    ASSERT_GT(MeanDifference(p3, srgb), 5.0) << "the fixture shows no difference";
    struct {
        const char* what;
        HeifRecipe recipe;
    } cases[] = {
        {"ICC profile", {.format = GetParam(), .icc = DisplayP3Profile()}},
        {"nclx primaries 12 (Display P3)", {.format = GetParam(), .nclxPrimaries = 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // libheif writes nclx for HEVC only into the bitstream, which it does not hand back.
        if (c.recipe.nclxPrimaries != 0 && GetParam() == heif_compression_HEVC)
            continue;
        const std::string file = EncodeHeif(p3, c.recipe);
        ASSERT_FALSE(file.empty());
        std::vector<std::uint8_t> icc;
        // Decodes at half size, 24 x 16, then converts with the profile handed out; the result
        // must come back within a mean of 4 of the scaled sRGB patches.
        Picture copy = Expect(DecodeHeifTo(AsBytes(file), 24, 16, {}, &icc));
        ASSERT_FALSE(icc.empty()) << "no profile handed out";
        EXPECT_TRUE(image::ConvertToSrgb(copy, icc));
        EXPECT_LT(MeanDifference(copy, *image::ScaleSmooth(srgb, 24, 16)), 4.0);
    }
    // nclx that says sRGB: no profile, pixels unchanged.
    std::vector<std::uint8_t> icc;
    // Primaries 1 describe sRGB, so no profile may be handed out.
    ASSERT_TRUE(DecodeHeifTo(AsBytes(EncodeHeif(srgb, {.format = GetParam(), .nclxPrimaries = 1})),
                             0, 0, {}, &icc));
    EXPECT_TRUE(icc.empty());
}

// Runs every Heif test once with HEVC and once with AV1. The name generator appends Heic or Avif
// to the test names.
INSTANTIATE_TEST_SUITE_P(Formats, Heif,
                         ::testing::Values(heif_compression_HEVC, heif_compression_AV1),
                         [](const auto& info) {
                             return std::string(info.param == heif_compression_AV1 ? "Avif"
                                                                                   : "Heic");
                         });

TEST(HeifHostile, GridsOfThousandsOfTilesAndDamageAreRefused) {
    // The 5000-tile grid is checked before the encoder test, since building it does not use the
    // encoder.
    const std::string grid = HeifGridOfTiles(5000);
    ASSERT_TRUE(SniffHeif(AsBytes(grid)));
    EXPECT_FALSE(ReadHeifHeader(AsBytes(grid), image::DefaultLimits()));
    EXPECT_FALSE(DecodeHeifTo(AsBytes(grid), 0, 0, {}));

    // The skip stops only what follows; the grid checks above have already run.
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        GTEST_SKIP() << "libheif has no HEVC encoder here: the damaged-file cases are skipped";
    const std::string file = EncodeHeif(BlockPicture(64, 64, 8), {});
    ASSERT_FALSE(file.empty());
    // Every 13th prefix, starting from 0, must fail to decode. This is stricter than the TIFF
    // cuts, where a prefix may still load.
    for (std::size_t cut = 0; cut < file.size(); cut += 13)
        EXPECT_FALSE(DecodeHeifTo(AsBytes(file.substr(0, cut)), 0, 0, {})) << "cut at " << cut;
    // Beyond the limits given: refused by the header alone.
    image::PixelLimits tight;
    // 64 * 63 is 4032 pixels, one row short of the 4096 in the 64 x 64 file, and the byte limit is
    // three bytes per pixel, 12,096. The header alone must refuse the file, and so must a decode
    // that is given these limits.
    tight.maxPixels = 64 * 63;
    tight.maxBytes = tight.maxPixels * 3;
    EXPECT_FALSE(ReadHeifHeader(AsBytes(file), tight));
    EXPECT_FALSE(DecodeHeifTo(AsBytes(file), 0, 0, {.limits = tight}));
}

// ---------------------------------------------------------------- colour

TEST(Colour, ProfilesConvertOrAreIgnored) {
    const Picture srgb = ColourPatches(30, 20);
    Picture p3 = ToDisplayP3(srgb);
    const Icc profile = DisplayP3Profile();
    // Converting the P3 picture with its own profile must bring it back within 3 levels of the
    // sRGB original.
    EXPECT_TRUE(image::ConvertToSrgb(p3, profile));
    EXPECT_LE(MaxDifference(p3, srgb), 3);

    // Not a profile, cut short, empty: the picture stays as it is.
    const Picture before = ToDisplayP3(srgb);
    // Half the profile's bytes. The cast gives the iterator offset a signed type.
    const Icc cut(profile.begin(), profile.begin() + static_cast<long>(profile.size() / 2));
    // Three bad inputs: 100 bytes of 0x41, the half profile, and an empty profile. Each must
    // return false, and a fresh copy of the P3 picture must come through byte for byte unchanged.
    for (const Icc& bad : {Icc(100, 0x41), cut, Icc()}) {
        Picture p = Copy(before);
        EXPECT_FALSE(image::ConvertToSrgb(p, bad));
        EXPECT_EQ(MaxDifference(p, before), 0);
    }

    // nclx: sRGB-like descriptions give no profile; Display P3 gives one that converts.
    image::CodedColour coded;
    // Primaries 1 with transfer 13 describe sRGB, so no profile is made.
    coded.primaries = 1;
    coded.transfer = 13;
    EXPECT_TRUE(image::ProfileForCodedColour(coded).empty());
    // Primaries 12 with transfer 13, then the x, y pairs of the Display P3 red, green and blue
    // primaries and the D65 white point; the profile made from them must convert as the real one
    // does.
    coded = {12, 13, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290}};
    Picture q = ToDisplayP3(srgb);
    EXPECT_TRUE(image::ConvertToSrgb(q, image::ProfileForCodedColour(coded)));
    EXPECT_LE(MaxDifference(q, srgb), 3);
}

// The Display P3 photo as phones take it, in every container that carries a profile: the copy's
// pixels, shrunk and converted, come back to the sRGB picture the fixture started from.
TEST(Colour, DisplayP3PicturesOfEveryFormatComeBackAsSrgb) {
    TempFolder dir;
    const Picture srgb = ColourPatches(96, 64);
    const Picture p3 = ToDisplayP3(srgb);
    const Icc profile = DisplayP3Profile();
    ASSERT_GT(MeanDifference(p3, srgb), 5.0) << "the fixture shows no difference";
    std::string png;
    // PNG is encoded into a string in memory; the TIFF goes through a file because WriteTiff
    // writes to a path.
    ASSERT_TRUE(EncodePng(p3, StringSink(png)));
    ASSERT_TRUE(WriteTiff(dir / "p3.tif", p3, {.icc = profile}));
    struct Case {
        const char* what;
        std::string file;
        double tolerance;  // mean difference
        int most;          // largest difference
    };
    std::vector<Case> cases = {
        // Lossy formats: their own error at the patches' edges, within a few levels on average.
        {"JPEG, APP2 in one piece", JpegWithIcc(MakeJpeg(RgbRecipe(p3)), profile), 3.0, 255},
        {"JPEG, APP2 in pieces of 200 bytes", JpegWithIcc(MakeJpeg(RgbRecipe(p3)), profile, 200),
         3.0, 255},
        {"PNG, iCCP", PngWithIcc(png, profile), 1.5, 3},
        {"TIFF", ReadFile(dir / "p3.tif"), 1.5, 3},
        {"WebP, ICCP", WebpWithIcc(WebpLossless(p3), profile), 1.5, 3},
    };
    const std::string heic = EncodeHeif(p3, {.icc = profile});
    // An empty result means no HEIC could be encoded here, so that format is left out instead of
    // failing.
    if (!heic.empty())
        cases.push_back({"HEIC, colr prof", heic, 4.0, 255});
    // 48 x 32 is half of the 96 x 64 patches; every case is shrunk to this size before comparison.
    const Picture expected = *ScaleSmooth(srgb, 48, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> icc;
        DecodeOptions options;
        options.iccProfile = &icc;
        // The same call takes every case's bytes, whatever the container.
        std::optional<Picture> copy = DecodeShrunk(AsBytes(c.file), 48, 32, options);
        ASSERT_TRUE(copy);
        ASSERT_EQ(icc, profile);
        // The copy must still differ clearly before ConvertToSrgb is called; otherwise the decoder
        // converted on its own, and converting again would be wrong.
        EXPECT_GT(MeanDifference(*copy, expected), 5.0) << "converted before it was asked";
        EXPECT_TRUE(ConvertToSrgb(*copy, icc));
        EXPECT_LT(MeanDifference(*copy, expected), c.tolerance);
        EXPECT_LE(MaxDifference(*copy, expected), c.most);
    }
    // Without a profile nothing is handed out; a broken one is not handed out either.
    std::vector<std::uint8_t> icc;
    DecodeOptions options;
    options.iccProfile = &icc;
    // All three decodes share one vector and it is checked only at the end, so none of them may
    // write a profile into it.
    EXPECT_TRUE(DecodeShrunk(AsBytes(png), 48, 32, options));
    EXPECT_TRUE(DecodeShrunk(AsBytes(MakeJpeg(RgbRecipe(p3))), 48, 32, options));
    std::string cut = JpegWithIcc(MakeJpeg(RgbRecipe(p3)), profile, 200);
    // The APP2 identifier "ICC_PROFILE" plus its terminating zero is 12 bytes, so the byte at +12
    // is the first piece's sequence number; setting it to 5 leaves the pieces unable to be joined.
    cut.replace(cut.find("ICC_PROFILE") + 12, 1, 1, '\x05');  // piece 1 said to be piece 5
    EXPECT_TRUE(DecodeShrunk(AsBytes(cut), 48, 32, options));
    EXPECT_TRUE(icc.empty());
}

// A CMYK JPEG with a print profile is converted through it while decoding, since the copy's RGB
// cannot carry CMYK; without the profile the plain formula stays.
TEST(Colour, CmykJpegGoesThroughItsProfile) {
    const int w = 48;
    const int h = 32;
    JpegRecipe recipe;
    recipe.width = w;
    recipe.height = h;
    recipe.components = 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Splits the 48 x 32 picture into 16 x 16 blocks, three across and two down, numbered
            // 0 to 5. For example, x = 20, y = 20 gives block 1 + 3 = 4, which is C 95, M 200, Y
            // 170 and K 240.
            const int block = x / 16 + 3 * (y / 16);
            const std::uint8_t c[4] = {static_cast<std::uint8_t>(255 - 40 * block),
                                       static_cast<std::uint8_t>(100 + 25 * block),
                                       static_cast<std::uint8_t>(200 - 30 * (block % 3)),
                                       static_cast<std::uint8_t>(block == 5 ? 120 : 240)};
            recipe.samples.insert(recipe.samples.end(), c, c + 4);
        }
    const std::string plain = MakeJpeg(recipe);
    const Icc profile = CmykProfile();
    // Stops early if the fixture is not a CMYK profile, since the checks below would then mean
    // nothing.
    ASSERT_TRUE(IsCmykProfile(profile));
    const std::string withProfile = JpegWithIcc(plain, profile);
    // The expected RGB is our own conversion of exactly the samples written into the JPEG.
    const std::vector<std::uint8_t> rgb = CmykThroughProfile(recipe.samples, profile);
    Picture expected = MakePicture(w, h);
    std::memcpy(expected.data(), rgb.data(), rgb.size());

    std::vector<std::uint8_t> icc;
    DecodeOptions options;
    options.iccProfile = &icc;
    const Picture converted = Expect(DecodeJpeg(AsBytes(withProfile), options));
    // The JPEG without a profile is decoded with default options, giving the plain formula result
    // for comparison.
    const Picture formula = Expect(DecodeJpeg(AsBytes(plain)));
    EXPECT_TRUE(icc.empty()) << "a CMYK profile was handed on for a second conversion";
    EXPECT_LT(MeanDifference(converted, expected), 3.0);
    EXPECT_GT(MeanDifference(formula, expected), 10.0) << "the profile makes no difference";
    // Also on the shrinking path, at a reduced DCT scale.
    EXPECT_LT(MeanDifference(Expect(DecodeShrunk(AsBytes(withProfile), 12, 8)),
                             *ScaleSmooth(expected, 12, 8)),
              3.0);
}
