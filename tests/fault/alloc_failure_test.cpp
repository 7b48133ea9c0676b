// A picture whose memory cannot be had, on the run's own thread and on worker threads: it counts
// as not loaded, with its reason, and the run goes on to the other pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "job/engine.h"
#include "tests/fault/alloc_watch.h"
#include "tests/fault/fault_support.h"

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
        hooks.notLoaded = [&](const std::string& source, const std::string&,
                              image::LoadOutcome why) { notLoaded.emplace_back(source, why); };
        hooks.pictureDone = [&](const PictureReport& r) { done.push_back(r.source); };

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

}  // namespace
