// Damaged pictures through the real pixelquetscher-batch: a JPEG strip of a TIFF holding fewer
// rows than the strip, a HEIC with damaged slices, a PNG and a WebP cut short, beside whole
// pictures. Each damaged one is written and reported incomplete, and every copy is the same bytes
// on every run, with one to four jobs: no copy carries memory that its picture did not fill.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image/codec.h"
#include "image/png.h"
#include "tests/image/format_fixtures.h"
#include "tests/job/batch_program.h"
#include "tests/job/job_fixtures.h"

namespace fs = std::filesystem;
using namespace jobtest;
using namespace formattest;

namespace {

// Every file of the folder by name, with its bytes.
std::map<std::string, std::string> Copies(const fs::path& folder) {
    std::map<std::string, std::string> copies;
    for (const std::string& name : NamesIn(folder))
        copies[name] = ReadFile(folder / name);
    return copies;
}

// The JSON line of the picture named `name`, or empty.
std::string LineOf(const std::string& out, const std::string& name) {
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (line.find(name + "\",\"copy\"") != std::string::npos)
            return line;
        at = end + 1;
    }
    return {};
}

}  // namespace

TEST(BatchDamaged, CopiesAreTheSameBytesOnEveryRunWithOneToFourJobs) {
    TempFolder dir;
    const Picture photo = GradientPicture(640, 400);
    std::string strip = JpegTiff((dir.path() / "strip.tif").string(), photo, false);
    ASSERT_FALSE(strip.empty());
    ASSERT_TRUE(ShortenJpegStrip(strip, 0, 309));
    dir.WriteFile("strip.tif", strip);
    std::string png;
    ASSERT_TRUE(image::EncodePng(photo, image::StringSink(png)));
    dir.WriteFile("cut.png", png.substr(0, png.size() * 6 / 10));
    const std::string webp = WebpLossy(photo, 80);
    dir.WriteFile("cut.webp", webp.substr(0, webp.size() * 2 / 3));
    std::vector<std::string> damaged = {"strip.tif", "cut.png", "cut.webp"};
    std::string heic = EncodeHeif(photo, {.slices = 4});
    if (!heic.empty() && DamageHeifSlices(heic, 2) == 2) {
        dir.WriteFile("slices.heic", heic);
        damaged.push_back("slices.heic");
    } else {
        std::cout << "libheif has no HEVC encoder here: the folder holds no damaged HEIC\n";
    }
    for (int i = 0; i < 4; ++i)
        WritePicture(dir.path() / ("whole" + std::to_string(i) + ".jpg"), PictureFormat::Jpeg, 640,
                     400);

    const fs::path target = dir.path() / "verkleinert";
    std::map<std::string, std::string> first;
    for (int jobs = 1; jobs <= 4; ++jobs) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("--jobs " + std::to_string(jobs) + ", run " + std::to_string(run));
            fs::remove_all(target);
            const Ran ran = RunBatch(
                {"--jobs", std::to_string(jobs), "--json", "--pixels", "320:", dir.folder()});
            EXPECT_EQ(ran.code, 1) << "not every copy is complete";
            for (const std::string& name : damaged) {
                const std::string line = LineOf(ran.out, name);
                EXPECT_NE(line.find(R"("written":true)"), std::string::npos) << line;
                EXPECT_NE(line.find(R"("incomplete":true,"why":"incomplete")"), std::string::npos)
                    << line;
            }
            EXPECT_EQ(LineOf(ran.out, "whole0.jpg").find("incomplete"), std::string::npos);
            const std::map<std::string, std::string> copies = Copies(target);
            EXPECT_EQ(copies.size(), damaged.size() + 4);
            if (first.empty()) {
                first = copies;
                continue;
            }
            for (const auto& [name, bytes] : copies)
                EXPECT_TRUE(bytes == first[name]) << name << " differs from the first run's";
        }
    }
}
