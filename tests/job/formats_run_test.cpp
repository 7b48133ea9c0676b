// A folder as a phone, a camera and a browser leave it, through the batch engine: every
// picture is listed and written, the read-only formats as JPEG copies under the ".jpg" name rule,
// and a Display P3 photo's copy shows the colours of the original.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/colour.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/scale.h"
#include "job/engine.h"
#include "tests/image/format_fixtures.h"
#include "tests/job/job_fixtures.h"

namespace fs = std::filesystem;
using namespace formattest;
using namespace jobtest;

namespace {

// Shared by both tests, which differ only in thread count: 320 x 240 targets, so the 4:3 inputs
// must come out at exactly 320 x 240.
EngineSettings Preset320(int threads) {
    EngineSettings settings;
    settings.options.targetWidth = 320;
    settings.options.targetHeight = 240;
    settings.options.keepOrientation = true;
    settings.options.jpegQuality = 9;
    settings.options.scaleMode = image::ScaleMode::Smooth;
    settings.threads = threads;
    return settings;
}

// Any format other than PNG is encoded as JPEG at quality 9. A failed encode is recorded, and
// whatever bytes were written are still returned.
std::string Encoded(const Picture& p, PictureFormat format) {
    std::string bytes;
    const image::ByteSink sink = image::StringSink(bytes);
    const bool ok =
        format == PictureFormat::Png ? image::EncodePng(p, sink) : image::EncodeJpeg(p, 9, sink);
    EXPECT_TRUE(ok);
    return bytes;
}

// Mean absolute difference over every byte of both buffers; e.g. one byte off by 10 in 100 bytes
// gives 0.1. Different sizes fail the test, and the 1e9 returned then breaks any later bound.
double MeanDifference(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        ADD_FAILURE() << "sizes differ";
        return 1e9;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.byteSize(); ++i)
        sum += std::abs(int(a.data()[i]) - int(b.data()[i]));
    return sum / static_cast<double>(a.byteSize());
}

// If decoding fails, the failure is recorded and a 1 x 1 picture is returned, so the caller's
// width assertion fails instead of reading an empty optional.
Picture Decoded(const fs::path& path) {
    const std::string bytes = jobtest::ReadFile(path);
    auto p = image::DecodePicture(
        image::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(p.has_value()) << path;
    return p ? std::move(*p) : *Picture::Make(1, 1);
}

}  // namespace

// The parameter is the engine's thread count.
class FormatsRun : public ::testing::TestWithParam<int> {};

// JPEG-named files keep their names behind the prefix; the other formats get a .jpg name, e.g.
// download.webp becomes k-download.jpg and scan.TIF becomes k-scan.jpg.
TEST_P(FormatsRun, EveryPictureOfAPhoneFolderIsWritten) {
    TempFolder dir;
    const Picture picture = GradientPicture(400, 300);
    dir.WriteFile("DSC_0002.JPG", Encoded(picture, PictureFormat::Jpeg));
    dir.WriteFile("photo.jpeg", Encoded(picture, PictureFormat::Jpeg));
    dir.WriteFile("IMG_0001.jpg", Encoded(picture, PictureFormat::Jpeg));
    dir.WriteFile("download.webp", WebpLossy(picture));
    dir.WriteFile("png.webp", Encoded(picture, PictureFormat::Png));  // loaded by its content
    // With LZW and 16 rows a strip, the 300 rows span several strips, so the copy needs every
    // strip read.
    ASSERT_TRUE(WriteTiff((dir.path() / "scan.TIF").string(), picture,
                          {.compression = COMPRESSION_LZW, .rowsPerStrip = 16}));
    std::vector<std::string> expected = {"k-DSC_0002.JPG", "k-IMG_0001.jpg", "k-download.jpg",
                                         "k-photo.jpeg",   "k-png.jpg",      "k-scan.jpg"};
    // An empty result means no HEIC could be made, and the run is checked with the six other
    // files.
    const std::string heic = EncodeHeif(picture, {});
    if (!heic.empty()) {
        dir.WriteFile("IMG_0001.heic", heic);
        expected.push_back("k-IMG_0001.heic.jpg");  // IMG_0001.jpg has the short name's copy
    } else {
        std::cout << "libheif has no HEVC encoder here: the folder holds no HEIC\n";
    }
    // Sorted, because the vector comparison below depends on order.
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> notLoaded;
    int lastTotal = 0;
    EngineHooks hooks;
    // Any not-loaded file fails the test by its source path. totalKnown keeps only the last total
    // reported, which must equal the listed count.
    hooks.fileDone = [&](const FileReport& r) {
        if (r.fate == FileFate::NotLoaded)
            notLoaded.push_back(r.source);
    };
    hooks.totalKnown = [&](int total) { lastTotal = total; };
    // Arguments: the source folder, the output folder inside it, and the prefix "k-".
    const EngineResult result =
        RunEngine({dir.folder(), dir.folder() + "verkleinert", "k-"}, Preset320(GetParam()), hooks);

    EXPECT_EQ(result.end, RunEnd::Finished);
    EXPECT_TRUE(notLoaded.empty());
    EXPECT_EQ(result.listed, static_cast<int>(expected.size()));
    EXPECT_EQ(result.total, result.listed);
    EXPECT_EQ(lastTotal, result.listed);
    EXPECT_EQ(result.failedSaves, 0);
    const fs::path out = dir.path() / "verkleinert";
    EXPECT_EQ(NamesIn(out), expected);
    for (const std::string& name : expected) {
        // Every copy must be JPEG by its first bytes whatever its name says, including k-png.jpg,
        // whose source was PNG content under a .webp name.
        EXPECT_EQ(MagicOf(out / name), Magic::Jpeg) << name;
        EXPECT_EQ(PictureSizeOf(out / name), (PixelSize{320, 240})) << name;
    }
}

// Three files carry the Display P3 pixels with the profile in each format's own way; plain.png is
// the untagged sRGB control.
TEST_P(FormatsRun, DisplayP3PhotoComesOutInSrgb) {
    TempFolder dir;
    const Picture srgb = ColourPatches(640, 480);
    const Picture p3 = ToDisplayP3(srgb);
    const Icc profile = DisplayP3Profile();
    dir.WriteFile("p3.jpg", JpegWithIcc(Encoded(p3, PictureFormat::Jpeg), profile));
    dir.WriteFile("p3.png", PngWithIcc(Encoded(p3, PictureFormat::Png), profile));
    dir.WriteFile("p3.webp", WebpWithIcc(WebpLossless(p3), profile));
    dir.WriteFile("plain.png", Encoded(srgb, PictureFormat::Png));
    const EngineResult result =
        RunEngine({dir.folder(), dir.folder() + "out", ""}, Preset320(GetParam()), {});
    ASSERT_EQ(result.listed, 4);

    const Picture expected = *image::ScaleSmooth(srgb, 320, 240);
    // Guard: P3 pixels scaled with no conversion differ from the reference by more than 5, so
    // passing the 2.5 bound below requires the profile to have been applied.
    ASSERT_GT(MeanDifference(*image::ScaleSmooth(p3, 320, 240), expected), 5.0);
    // With an empty prefix, p3.jpg is already the JPEG's copy, so the WebP's copy takes the long
    // name.
    for (const char* name : {"p3.jpg", "p3.png", "p3.webp.jpg", "plain.png"}) {
        SCOPED_TRACE(name);
        const Picture copy = Decoded(dir.path() / "out" / name);
        ASSERT_EQ(copy.width(), 320);
        EXPECT_LT(MeanDifference(copy, expected), 2.5);
        // The copy carries no profile: nothing in it to convert again.
        const std::string bytes = jobtest::ReadFile(dir.path() / "out" / name);
        // Both the JPEG marker name and the PNG chunk name are searched in every copy, whatever
        // its format.
        EXPECT_EQ(bytes.find("ICC_PROFILE"), std::string::npos);
        EXPECT_EQ(bytes.find("iCCP"), std::string::npos);
    }
}

// Every test runs once with one thread and once with two.
INSTANTIATE_TEST_SUITE_P(Threads, FormatsRun, ::testing::Values(1, 2));
