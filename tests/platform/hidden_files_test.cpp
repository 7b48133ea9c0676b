// The hidden names files are written under, what a writer that is killed leaves of them, and how
// a later run takes away what such writers left. The test program runs itself as the writer
// (its disabled HiddenFilesChild tests), so the same checks run on Linux and on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::HiddenWriter;
using testsupport::NamesIn;
using testsupport::TempFolder;

// Where the writing child writes; set for it by the test that starts it.
constexpr const char* WriterFolder = "PQ_HIDDEN_FILES_WRITER_FOLDER";

// The test program itself, running one of its disabled tests.
std::optional<platform::testing::Child> StartSelf(const std::string& test) {
    platform::testing::ChildRun run;
    run.command = {platform::ProgramPath(), "--gtest_filter=" + test,
                   "--gtest_also_run_disabled_tests"};
    return platform::testing::Child::Start(run);
}

// A process that has ended: the test program run with a filter that matches nothing.
unsigned long EndedProcess() {
    std::optional<platform::testing::Child> child = StartSelf("Keiner.Passt");
    if (!child || child->Wait() != 0)
        return 0;
    return child->Id();
}

std::string HiddenName(const std::string& finalName, const HiddenWriter& writer, const char* tag) {
    return platform::NameOf(platform::HiddenNameBeside(finalName, writer, tag));
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i * 7 % 26);
    return bytes;
}

}  // namespace

TEST(HiddenNames, NameTheirWriterAndNoOtherNameDoes) {
    const HiddenWriter writers[] = {
        platform::ThisWriter(), {0, 1}, {0xFFFFFFFFu, 4294967295ul}, {0x0123abcdu, 4242}};
    const std::string finals[] = {"a.jpg",
                                  "k-p048.jpg",
                                  ".versteckt",
                                  "x.jpg.0123abcd-1.0.tmp",
                                  std::string(251, 'n') + ".jpg",
                                  "Grüße.png"};
    for (const HiddenWriter& writer : writers) {
        for (const std::string& final : finals) {
            for (const char* tag : {"tmp", "new"}) {
                const std::string name = HiddenName(final, writer, tag);
                EXPECT_EQ(platform::WriterOfHiddenName(name), writer) << name;
                EXPECT_LE(name.size(), 255u) << name;
            }
        }
    }
    EXPECT_EQ(platform::ThisWriter().process, platform::CurrentProcessId());

    const char* others[] = {
        "a.jpg",
        ".a.jpg",
        "a.jpg.0123abcd-4242.0.tmp",         // not hidden
        ".a.jpg.0123abcd-4242.0.bak",        // another tag
        ".a.jpg.0123abcd-4242.0.TMP",        //
        ".a.jpg.0123abcd-4242.0.tmp~",       // an editor's backup of one
        ".a.jpg.0123ABCD-4242.0.tmp",        // the mark in capitals
        ".a.jpg.0123abc-4242.0.tmp",         // seven hex digits
        ".a.jpg.0123abcdd-4242.0.tmp",       // nine
        ".a.jpg.0123abcg-4242.0.tmp",        // no hex digit
        ".a.jpg.0123abcd4242.0.tmp",         // no dash
        ".a.jpg.0123abcd-.0.tmp",            // no process
        ".a.jpg.0123abcd-0.0.tmp",           // process 0
        ".a.jpg.0123abcd-04242.0.tmp",       // a leading zero
        ".a.jpg.0123abcd-42x2.0.tmp",        //
        ".a.jpg.0123abcd-4294967296.0.tmp",  // more than 32 bits
        ".a.jpg.0123abcd-4242..tmp",         // no number
        ".a.jpg.0123abcd-4242.00.tmp",       //
        ".a.jpg.0123abcd-4242.-1.tmp",       //
        ".a.jpg.0123abcd-4242.0.",           // no tag
        ".a.jpg.4242.0.tmp",                 // without a machine
        "..0123abcd-4242.0.tmp",             // no name
        ".0123abcd-4242.0.tmp",              //
        ".",
        "",
    };
    for (const char* name : others)
        EXPECT_FALSE(platform::WriterOfHiddenName(name)) << name;
}

// A living child, one that has ended, this process itself, and another machine's process that
// has this machine's id of an ended one: only the ended one's hidden files go.
TEST(HiddenNames, ARunRemovesWhatEndedWritersOfThisMachineLeft) {
    std::optional<platform::testing::Child> living = StartSelf("HiddenFilesChild.DISABLED_Sleeps");
    ASSERT_TRUE(living);
    const unsigned long ended = EndedProcess();
    ASSERT_NE(ended, 0u) << "the test program did not run as a child";
    EXPECT_TRUE(platform::ProcessHasEnded(ended));
    EXPECT_FALSE(platform::ProcessHasEnded(living->Id()));
    EXPECT_FALSE(platform::ProcessHasEnded(platform::CurrentProcessId()));
    EXPECT_FALSE(platform::ProcessHasEnded(0));

    const HiddenWriter self = platform::ThisWriter();
    const HiddenWriter dead{self.machine, ended};
    const HiddenWriter elsewhere{self.machine ^ 0x00010000u, ended};
    const HiddenWriter alive{self.machine, living->Id()};
    TempFolder dir;
    const std::vector<std::string> gone = {HiddenName("a.jpg", dead, "tmp"),
                                           HiddenName("b.png", dead, "new")};
    const std::string deadName = HiddenName("c.jpg", dead, "tmp");
    const std::vector<std::string> keptFiles = {
        "a.jpg",
        HiddenName("a.jpg", alive, "tmp"),
        HiddenName("a.jpg", elsewhere, "tmp"),
        HiddenName("a.jpg", self, "new"),
        deadName.substr(0, deadName.size() - 3) + "bak",
        deadName.substr(1),  // not hidden
    };
    const std::vector<std::string> keptFolders = {HiddenName("d.jpg", dead, "tmp"), "unten"};
    for (const std::string& name : gone)
        dir.WriteFile(name, "x");
    for (const std::string& name : keptFiles)
        dir.WriteFile(name, "x");
    for (const std::string& name : keptFolders)
        ASSERT_TRUE(platform::MakeFolder(dir / name));
    std::set<std::string> kept(keptFiles.begin(), keptFiles.end());
    kept.insert(keptFolders.begin(), keptFolders.end());
    const std::string below = HiddenName("e.jpg", dead, "tmp");
    dir.WriteFile("unten/" + below, "x");

    EXPECT_EQ(platform::RemoveAbandonedHiddenFiles(dir.path().string()), 2);
    const std::vector<std::string> names = NamesIn(dir.path());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), kept);
    EXPECT_EQ(NamesIn(dir.path() / "unten"), std::vector<std::string>{below});
    EXPECT_EQ(platform::RemoveAbandonedHiddenFiles(dir.path().string()), 0);
    EXPECT_EQ(platform::RemoveAbandonedHiddenFiles(dir / "fehlt"), 0);
}

// The writer commits one file, is killed in the middle of another, and leaves the committed one
// whole. Of the other nothing stays where the file system gives unnamed files (Linux) or
// deletes files with their process (Windows); elsewhere a hidden name of the killed writer stays,
// which a later run removes.
TEST(HiddenNames, AKilledWriterLeavesOnlyWhatItCommitted) {
    TempFolder dir;
    platform::testing::SetEnvironment(WriterFolder, dir.path().string());
    std::optional<platform::testing::Child> writer =
        StartSelf("HiddenFilesChild.DISABLED_WritesAndWaits");
    platform::testing::SetEnvironment(WriterFolder, std::nullopt);
    ASSERT_TRUE(writer);
    // Starting a program under Wine can take seconds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string ready;
    while (ready.empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready = platform::ReadWholeFile(dir / "ready", 100).value_or("");
    }
    ASSERT_FALSE(ready.empty()) << "the writer did not get ready";
    writer->Kill();
    EXPECT_EQ(writer->Wait(), -1);

    const std::vector<std::string> whole = {"kept.bin", "ready"};
    std::vector<std::string> left;
    for (const std::string& name : NamesIn(dir.path())) {
        if (name == "kept.bin" || name == "ready")
            continue;
        left.push_back(name);
        EXPECT_EQ(platform::WriterOfHiddenName(name),
                  (HiddenWriter{platform::ThisWriter().machine, writer->Id()}))
            << name;
    }
    if (ready == "vanishes")
        EXPECT_EQ(left, std::vector<std::string>{}) << "a killed writer left its file";
    else
        EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(platform::RemoveAbandonedHiddenFiles(dir.path().string()),
              static_cast<int>(left.size()));
    EXPECT_EQ(NamesIn(dir.path()), whole);
    EXPECT_EQ(platform::ReadWholeFile(dir / "kept.bin", 1 << 21), Pattern(1 << 20));
}

// Not run by itself: the writer of the test above.
TEST(HiddenFilesChild, DISABLED_WritesAndWaits) {
    const std::optional<std::string> folder = platform::testing::Environment(WriterFolder);
    ASSERT_TRUE(folder);
    const std::string bytes = Pattern(1 << 20);
    ASSERT_TRUE(platform::WriteFileAtomically(platform::JoinPath(*folder, "kept.bin"), bytes));
    std::optional<platform::AtomicFile> lost =
        platform::AtomicFile::Create(platform::JoinPath(*folder, "lost.bin"));
    ASSERT_TRUE(lost);
    ASSERT_TRUE(lost->Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(platform::WriteFileAtomically(platform::JoinPath(*folder, "ready"),
                                              lost->VanishesWithProcess() ? "vanishes" : "named"));
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Not run by itself: a process that lives until it is killed (or a minute has passed).
TEST(HiddenFilesChild, DISABLED_Sleeps) {
    std::this_thread::sleep_for(std::chrono::seconds(60));
}
