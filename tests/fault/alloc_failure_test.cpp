// A picture whose memory cannot be had, on the run's own thread and on worker threads: it counts
// as not loaded, with its reason, and the run goes on to the other pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image/jpeg.h"
#include "image/png.h"
#include "job/engine.h"
#include "job/messages.h"
#include "tests/fault/alloc_watch.h"
#include "tests/fault/fault_support.h"
#include "tests/image/format_fixtures.h"
#include "tests/image/support.h"

namespace {

namespace fs = std::filesystem;

std::string Bmp24(int width, int height) {
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::string pixels(row * static_cast<std::size_t>(height), '\x5A');
    return faulttest::Bmp(width, height, 24, 0, {}, pixels);
}

TEST(AllocationFailure, APictureWithoutMemoryIsNotLoadedAndTheRunGoesOn) {
    for (const int threads : {1, 3}) {
        faulttest::TempFolder dir;
        faulttest::WriteFile(dir.path() / "a.bmp", Bmp24(16, 16));
        // Reading this file alone takes more than the memory left.
        faulttest::WriteFile(dir.path() / "big.bmp", Bmp24(700, 700));
        faulttest::WriteFile(dir.path() / "c.bmp", Bmp24(20, 10));
        const std::string folder = dir.path().string() + "/";
        const RunPlan plan{folder, folder + "out", "k-"};

        EngineSettings settings;
        settings.options.targetWidth = 8;
        settings.options.targetHeight = 8;
        settings.threads = threads;
        std::vector<std::pair<std::string, image::LoadOutcome>> notLoaded;
        std::vector<std::string> done;
        EngineHooks hooks;
        hooks.fileDone = [&](const FileReport& r) {
            if (r.fate == FileFate::NotLoaded)
                notLoaded.emplace_back(r.source, r.load);
            else
                done.push_back(r.source);
        };

        EngineResult result;
        {
            const faulttest::RefuseAllocationsAbove refuse(1 << 20);
            result = RunEngine(plan, settings, hooks);
        }
        EXPECT_EQ(result.end, RunEnd::Finished) << threads;
        EXPECT_EQ(result.failedSaves, 0) << threads;
        EXPECT_EQ(done, (std::vector<std::string>{folder + "a.bmp", folder + "c.bmp"})) << threads;
        ASSERT_EQ(notLoaded.size(), 1u) << threads;
        EXPECT_EQ(notLoaded[0].first, folder + "big.bmp");
        EXPECT_EQ(notLoaded[0].second, image::LoadOutcome::TooLarge);
        EXPECT_FALSE(fs::exists(dir.path() / "out" / "k-big.bmp"));
    }
}

// Each decoder in turn: its picture's pixel memory cannot be had, so it is not loaded and is
// reported; the pictures beside it are written, with one thread and with three.
TEST(AllocationFailure, InsideEachDecoderThePictureIsReportedAndTheRunGoesOn) {
    const Picture big = imagetest::BlockPicture(700, 700, 10);
    std::string png;
    std::string jpeg;
    ASSERT_TRUE(image::EncodePng(big, image::StringSink(png)));
    ASSERT_TRUE(image::EncodeJpeg(big, 8, image::StringSink(jpeg)));
    std::vector<std::pair<std::string, std::string>> files = {
        {"big.jpg", jpeg},
        {"big.png", png},
        {"big.webp", formattest::WebpLossless(big)},
    };
    // The Windows build's libheif decodes only: no HEIC can be made there.
    if (heif_have_encoder_for_format(heif_compression_HEVC))
        files.emplace_back("big.heic", formattest::EncodeHeif(big, {}));
    else
        std::printf("big.heic: skipped, libheif has no HEVC encoder here\n");
    for (const int threads : {1, 3}) {
        for (std::size_t i = 0; i <= files.size(); ++i) {
            faulttest::TempFolder dir;
            std::string name = "big.tif";
            if (i < files.size()) {
                name = files[i].first;
                ASSERT_FALSE(files[i].second.empty()) << name;
                faulttest::WriteFile(dir.path() / name, files[i].second);
            } else {
                ASSERT_TRUE(formattest::WriteTiff((dir.path() / name).string(), big, {}));
            }
            SCOPED_TRACE(name + ", threads " + std::to_string(threads));
            faulttest::WriteFile(dir.path() / "a.bmp", Bmp24(16, 16));
            faulttest::WriteFile(dir.path() / "c.bmp", Bmp24(20, 10));
            const std::string folder = dir.path().string() + "/";
            EngineSettings settings;
            settings.options.targetWidth = 8;
            settings.options.targetHeight = 8;
            settings.options.scaleMode = image::ScaleMode::Raw;  // nearest pixel: decoded whole
            settings.threads = threads;
            std::vector<std::string> notLoaded;
            int written = 0;
            EngineHooks hooks;
            hooks.fileDone = [&](const FileReport& r) {
                if (r.fate == FileFate::NotLoaded)
                    notLoaded.push_back(r.source);
                written += r.fate == FileFate::Written ? 1 : 0;
            };
            EngineResult result;
            {
                // The 700 x 700 picture takes 1.4 MiB; the file, its rows and the small
                // pictures take less.
                const faulttest::RefuseAllocationsAbove refuse(1 << 20);
                result = RunEngine({folder, folder + "out", "k-"}, settings, hooks);
            }
            EXPECT_EQ(result.end, RunEnd::Finished);
            EXPECT_EQ(written, 2);
            EXPECT_EQ(notLoaded, std::vector<std::string>{folder + name});
        }
    }
}

// The listing of a folder of many names runs out of memory: the run ends with its message and
// nothing escapes, with one thread and with three.
TEST(AllocationFailure, InsideTheListingTheRunEndsWithAMessage) {
    faulttest::TempFolder dir;
    for (int i = 0; i < 3000; ++i)
        faulttest::WriteFile(dir.path() / ("bild-" + std::to_string(i) + ".jpg"), "");
    const std::string folder = dir.path().string() + "/";
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        EngineSettings settings;
        settings.threads = threads;
        int reported = 0;
        EngineHooks hooks;
        hooks.fileDone = [&](const FileReport& r) {
            if (r.fate == FileFate::NotLoaded)
                ++reported;
        };
        EngineResult result;
        {
            const faulttest::RefuseAllocationsAbove refuse(64 << 10);
            result = RunEngine({folder, folder + "out", "k-"}, settings, hooks);
        }
        EXPECT_EQ(result.end, RunEnd::Failed);
        EXPECT_STREQ(result.failure, OutOfMemoryText);
        EXPECT_EQ(reported, 0);
    }
}

}  // namespace
