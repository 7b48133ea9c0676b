// Files of at most a kilobyte that declare huge pictures, on the road a run takes: each is copied
// or refused for the pixels it really codes, and what is reserved for it stays small; a folder of
// them beside a real picture is worked through with one thread and with four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/load.h"
#include "job/engine.h"
#include "tests/fault/alloc_watch.h"
#include "tests/fault/fault_support.h"
#include "tests/fault/hostile_files.h"
#include "tests/image/format_fixtures.h"
#include "tests/image/support.h"

using namespace faulttest;

namespace {

constexpr std::uint64_t MiB = 1 << 20;

}  // namespace

TEST(HostileBudget, TinyFilesDeclaringHugePicturesCostWhatTheyCode) {
    TempFolder dir;
    for (const Hostile& h : HostileFiles()) {
        SCOPED_TRACE(h.what);
        if (h.file.empty()) {
            // The Windows build's libheif decodes only.
            if (!heif_have_encoder_for_format(heif_compression_HEVC)) {
                std::printf("%s: skipped, libheif has no HEVC encoder here\n", h.what);
                continue;
            }
            ADD_FAILURE() << "fixture not made";
            continue;
        }
        EXPECT_LE(h.file.size(), 1024u);
        const std::string path = dir / "hostile";
        WriteFile(path, h.file);
        std::uint64_t most = 0;
        const image::MemoryReserve reserve = [&most](std::uint64_t bytes) {
            most = std::max(most, bytes);
            return true;
        };
        Picture picture;
        AllocWatch watch;
        const image::LoadOutcome outcome = image::LoadScaledFile(
            path,
            [](int, int) {
                return image::Size{800, 600};
            },
            image::ScaleMode::Smooth, image::DefaultLimits(), picture, nullptr, reserve);
        EXPECT_LT(watch.Largest(), 16 * MiB) << "took pixel memory for the declared size";
        EXPECT_LT(most, 16 * MiB) << "reserved for the declared size";
        EXPECT_EQ(outcome == image::LoadOutcome::Loaded, h.copied) << static_cast<int>(outcome);
        if (h.copied) {
            ASSERT_EQ(picture.width(), 800);
            ASSERT_EQ(picture.height(), 600);
        }
    }
}

// The animation's first frame sits in the top left corner of its canvas, the background colour
// (white, as the encoder declares it) all around; the frame's share of the first copy pixel tints
// it, nothing else does.
TEST(HostileBudget, AnAnimationsFirstFrameIsAveragedOntoItsBackground) {
    const Picture frame = imagetest::BlockPicture(16, 16, 4);
    const Picture other = imagetest::BlockPicture(16, 16, 8);
    const std::string animation = formattest::WebpAnimation({&frame, &other});
    const std::string huge = formattest::WebpCanvas(animation, 1600, 1200);
    Picture picture;
    const image::LoadOutcome outcome = image::LoadScaled(
        AsBytes(huge),
        [](int, int) {
            return image::Size{100, 75};
        },
        image::ScaleMode::Smooth, image::DefaultLimits(), picture);
    ASSERT_EQ(outcome, image::LoadOutcome::Loaded);
    // Each copy pixel averages 16 x 16 canvas pixels: the first is the frame's mean exactly.
    double mean[3] = {};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                mean[c] += frame.row(y)[3 * x + c] / 256.0;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(picture.row(0)[c], mean[c], 1.0) << c;
    for (const auto& [x, y] :
         {std::pair{1, 0}, std::pair{0, 1}, std::pair{50, 40}, std::pair{99, 74}})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(picture.row(y)[3 * x + c], 255) << x << "," << y;

    // The whole canvas, as a nearest-pixel copy of the same size asks for it, says the same.
    Picture whole;
    ASSERT_EQ(image::LoadScaled(
                  AsBytes(huge),
                  [](int w, int h) {
                      return image::Size{w, h};
                  },
                  image::ScaleMode::Raw, image::DefaultLimits(), whole),
              image::LoadOutcome::Loaded);
    ASSERT_EQ(whole.width(), 1600);
    EXPECT_EQ(std::memcmp(whole.row(5), frame.row(5), frame.stride()), 0);
    EXPECT_EQ(whole.row(5)[3 * 16], 255);
    EXPECT_EQ(whole.row(700)[3 * 800], 255);
}

TEST(HostileBudget, AFolderOfThemIsWorkedThroughWithOneAndFourThreads) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempFolder dir;
        const std::vector<Hostile> files = HostileFiles();
        int expectedCopies = 1;
        for (const Hostile& h : files) {
            WriteFile(dir / h.name, h.file);
            expectedCopies += h.copied ? 1 : 0;
        }
        WriteFile(dir / "real.bmp", Bmp(40, 30, 24, 0, {}, std::string(120 * 30, '\x40')));
        const std::string folder = dir.path().string() + "/";
        EngineSettings settings;
        settings.options.targetWidth = 800;
        settings.options.targetHeight = 600;
        settings.threads = threads;
        settings.memoryBytes = 100 * MiB;
        int copies = 0;
        int refused = 0;
        EngineHooks hooks;
        hooks.fileDone = [&](const FileReport& r) {
            copies += r.fate == FileFate::Written ? 1 : 0;
            refused += r.fate == FileFate::NotLoaded ? 1 : 0;
        };
        const EngineResult result = RunEngine({folder, folder + "out", "k-"}, settings, hooks);
        EXPECT_EQ(result.end, RunEnd::Finished);
        EXPECT_EQ(copies, expectedCopies);
        EXPECT_EQ(copies + refused, static_cast<int>(files.size()) + 1);
    }
}
