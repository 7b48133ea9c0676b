// pixelquetscher-batch killed at random moments, again and again, while it rewrites the copies of
// a folder: whatever a killed run leaves, the next run takes away, so that after it the target
// folder holds nothing but whole copies, and no source has changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "tests/fault/fault_support.h"
#include "tests/support/system.h"

using namespace faulttest;

namespace {

std::optional<platform::testing::Child> StartBatch(const std::vector<std::string>& args,
                                                   const TempFolder& io) {
    platform::testing::ChildRun run;
    run.command.push_back(PQ_BATCH_PROGRAM);
    run.command.insert(run.command.end(), args.begin(), args.end());
    run.output = io / "out";
    run.errors = io / "err";
    return platform::testing::Child::Start(run);
}

// The names in `folder` that start with a dot: what a run writes under before a copy is whole.
std::vector<std::string> HiddenNamesIn(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const std::string& name : testsupport::NamesIn(folder)) {
        if (name.starts_with("."))
            hidden.push_back(name);
    }
    return hidden;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names)
        joined += name + "\n";
    return joined;
}

}  // namespace

TEST(KilledRuns, TheNextRunLeavesOnlyWholeCopies) {
    TempFolder dir, io;
    Checksums sums;
    // Copies of a few MiB (BMPs enlarged), so that many kills fall while one is being written,
    // and JPEGs, whose copies are written piece by piece as they are encoded.
    constexpr int Pictures = 6;
    for (int i = 0; i < Pictures; ++i) {
        const bool jpeg = i % 2 == 1;
        std::string name = std::to_string(100 + i) + (jpeg ? ".jpg" : ".bmp");
        name.insert(0, 1, 'p');  // ("p" + a temporary string trips GCC 12's -Wrestrict)
        const std::string path = dir / name;
        ASSERT_TRUE(image::EncodeFile(testsupport::NoisePicture(160, 120, static_cast<unsigned>(i)),
                                      jpeg ? PictureFormat::Jpeg : PictureFormat::Bmp, 8, path));
        sums[path] = Checksum(path);
    }
    const std::vector<std::string> args = {"--jobs", "2", "--pixels", "800:600",
                                           dir.path().string()};
    const fs::path target = dir.path() / "verkleinert";

    // One whole run first: the copies that the killed runs rewrite, and how long a run takes.
    const auto started = std::chrono::steady_clock::now();
    std::optional<platform::testing::Child> first = StartBatch(args, io);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Wait(), 0) << ReadFile(io.path() / "err");
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, runTime.count());
    constexpr int Kills = 20;
    int cut = 0;                 // killed before the run's end
    std::set<std::string> left;  // the hidden files the killed runs left
    for (int k = 0; k < Kills; ++k) {
        std::optional<platform::testing::Child> run = StartBatch(args, io);
        ASSERT_TRUE(run);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        run->Kill();
        const int code = run->Wait();
        ASSERT_TRUE(code == -1 || code == 0) << code << ReadFile(io.path() / "err");
        cut += code == -1 ? 1 : 0;
        for (const std::string& name : HiddenNamesIn(target))
            left.insert(name);
        // A copy that is rewritten keeps its name at every moment.
        ASSERT_EQ(testsupport::NamesIn(target).size() - HiddenNamesIn(target).size(),
                  static_cast<std::size_t>(Pictures))
            << "after kill " << k;
    }
    EXPECT_GE(cut, Kills / 4) << "too few kills fell in the middle of a run";

    std::optional<platform::testing::Child> last = StartBatch(args, io);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Wait(), 0) << ReadFile(io.path() / "err");
    // Whole copies, also those a killed run replaced, and nothing else.
    int copies = 0;
    EXPECT_EQ(Problems(sums, target, &copies), "");
    EXPECT_EQ(copies, Pictures);
    EXPECT_EQ(Joined(HiddenNamesIn(target)), "") << "left behind after the next run";
    std::printf(
        "%d kills at random moments of a %lld ms run: %d in its middle, which left %zu "
        "hidden files; the next runs removed them\n",
        Kills, static_cast<long long>(runTime.count() / 1000), cut, left.size());
}

// What a killed run left in a target folder, planted: the next run removes exactly that, in a
// run over the folder and in a run over a list of files.
TEST(KilledRuns, ARunRemovesOnlyWhatEndedRunsOfThisMachineLeft) {
    TempFolder io;
    std::optional<platform::testing::Child> ended = StartBatch({"--version"}, io);
    ASSERT_TRUE(ended);
    ASSERT_EQ(ended->Wait(), 0);
    const platform::HiddenWriter self = platform::ThisWriter();
    const platform::HiddenWriter dead{self.machine, ended->Id()};
    // This test program lives while the runs work.
    const platform::HiddenWriter living{self.machine, platform::CurrentProcessId()};
    const platform::HiddenWriter elsewhere{self.machine + 1, ended->Id()};
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "--files-from" : "folder");
        TempFolder dir;
        Checksums sums;
        const std::string source = dir / "p100.jpg";
        ASSERT_TRUE(image::EncodeFile(testsupport::NoisePicture(64, 48, 1), PictureFormat::Jpeg, 8,
                                      source));
        sums[source] = Checksum(source);
        const fs::path target = dir.path() / "verkleinert";
        fs::create_directory(target);
        const auto hidden = [&](const char* name, const platform::HiddenWriter& writer,
                                const char* tag) {
            return platform::NameOf(
                platform::HiddenNameBeside((target / name).string(), writer, tag));
        };
        const std::vector<std::string> gone = {hidden("k-p100.jpg", dead, "tmp"),
                                               hidden("k-p999.jpg", dead, "new")};
        const std::vector<std::string> kept = {hidden("k-p100.jpg", living, "tmp"),
                                               hidden("k-p100.jpg", elsewhere, "tmp"),
                                               ".k-p100.jpg.tmp", ".versteckt"};
        for (const std::string& name : gone)
            WriteFile(target / name, "half a copy");
        for (const std::string& name : kept)
            WriteFile(target / name, "not ours");
        WriteFile(io.path() / "list", source + "\n");
        std::vector<std::string> args = {"--prefix", "k-", dir.path().string()};
        if (list)
            args = {"--prefix", "k-", "--files-from", (io.path() / "list").string()};
        std::optional<platform::testing::Child> run = StartBatch(args, io);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->Wait(), 0) << ReadFile(io.path() / "err");
        int copies = 0;
        EXPECT_EQ(Problems(sums, target, &copies), "");
        EXPECT_EQ(copies, 1);
        std::vector<std::string> expected = kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(HiddenNamesIn(target), expected);
    }
}
