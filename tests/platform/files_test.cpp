// Folder listings by wildcard and files that appear under their final name only when complete.
// Linux only in part: the full-disk and read-only cases mount a tmpfs in a forked child
// (tests/support/tmpfs.h).
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/support/tmpfs.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempFolder;

std::string Slurp(const std::string& path) {
    return platform::ReadWholeFile(path, 1 << 20).value_or("<missing>");
}

}  // namespace

TEST(Wildcard, MatchesWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.jpg", "a.jpg", true},
        {"*.jpg", "A.JPG", true},
        {"*.jpg", "b.Jpg", true},
        {"*.jpg", "a.jpeg", false},
        {"*.jpg", "jpg", false},
        {"*.jpg", ".jpg", true},
        {"*.jpg", "a.jpg.png", false},
        {"*.png", "x.jpg.png", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"**.bmp", "x.BMP", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match)
            << c.pattern << " " << c.name;
}

TEST(ListFolder, SortedMatchesWithKinds) {
    TempFolder dir;
    for (const char* n : {"e.jpg", "b.jpg", "A.JPG", "a.png", "d.gif", "a.jpeg"})
        dir.WriteFile(n, "x");
    fs::create_directory(dir / "x.jpg");
    const auto list = platform::ListFolder(dir.path(), "*.jpg");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "A.JPG");
    EXPECT_EQ(list[1].name, "b.jpg");
    EXPECT_EQ(list[2].name, "e.jpg");
    EXPECT_EQ(list[3].name, "x.jpg");
    EXPECT_FALSE(list[0].isDirectory);
    EXPECT_TRUE(list[3].isDirectory);
    EXPECT_TRUE(platform::ListFolder(dir / "missing", "*").empty());
}

TEST(AtomicFile, AppearsOnlyOnCommitAndReplacesOldContent) {
    TempFolder dir;
    const std::string target = dir / "copy.bin";
    dir.WriteFile("copy.bin", "old");
    {
        auto file = platform::AtomicFile::Create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Write("new content", 11));
        EXPECT_EQ(Slurp(target), "old");  // nothing visible before the commit
        ASSERT_TRUE(file->Commit());
    }
    EXPECT_EQ(Slurp(target), "new content");
    // Dropped without a commit: the old file stands and no temporary name is left over.
    {
        auto file = platform::AtomicFile::Create(target);
        ASSERT_TRUE(file);
        file->Write("half", 4);
    }
    EXPECT_EQ(Slurp(target), "new content");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, ReadOnlyFolderAndFullDiskFailCleanly) {
    TempFolder dir;
    // Read-only: nothing can be created.
    int rc = testsupport::RunWithTmpfs(dir.path(), 1 << 20, true, nullptr, [&] {
        return platform::WriteFileAtomically(dir / "a.bin", "abc") ? 1 : 0;
    });
    if (rc == testsupport::NoMounts)
        GTEST_SKIP() << "private tmpfs mounts are not possible here";
    EXPECT_EQ(rc, 0);
    // Full disk: the write fails, the old file keeps its content, no temporary file is left.
    rc = testsupport::RunWithTmpfs(
        dir.path(), 64 * 1024, false, [&] { std::ofstream(dir / "a.bin") << "old"; },
        [&] {
            const std::string big(256 * 1024, 'x');
            if (platform::WriteFileAtomically(dir / "a.bin", big))
                return 1;
            if (Slurp(dir / "a.bin") != "old")
                return 2;
            int entries = 0;
            for (const auto& e : fs::directory_iterator(dir.path()))
                entries += e.exists() ? 1 : 0;
            return entries == 1 ? 0 : 3;
        });
    EXPECT_EQ(rc, 0);
}

// A name near the file system's limit still takes a copy: the hidden name it is written under
// first must not be the one that is too long.
TEST(AtomicFile, NamesNearTheLimitAreWritten) {
    std::string umlauts;
    for (int i = 0; i < 125; ++i)
        umlauts += "\xC3\xA4";  // "ä": 250 bytes, 125 UTF-16 units
    for (const std::string& name : {std::string(251, 'n') + ".jpg", umlauts + ".jpg"}) {
        TempFolder dir;
        const std::string path = dir / name;
        ASSERT_TRUE(platform::WriteFileAtomically(path, "abc")) << name.size();
        EXPECT_EQ(testsupport::NamesIn(dir.path()), std::vector<std::string>{name});
        EXPECT_EQ(testsupport::ReadFile(path), "abc");
    }
}

TEST(AtomicFile, MissingFolderFails) {
    TempFolder dir;
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "no/such/a.bin", "abc"));
}

// The reason a file could not be made or written, as the run shows it to the user.
TEST(AtomicFile, SaysWhyNothingWasWritten) {
    using platform::WriteError;
    TempFolder dir;
    dir.WriteFile("datei", "in the way");
    const struct {
        std::string path;
        WriteError why;
    } cases[] = {
        {dir / "no/such/a.bin", WriteError::NotFolder},
        {dir / "datei/a.bin", WriteError::NotFolder},  // a file where a folder should be
        {dir / (std::string(300, 'n') + "/a.bin"), WriteError::NameTooLong},
        {"", WriteError::NotFolder},
    };
    for (const auto& c : cases) {
        WriteError why = WriteError::None;
        EXPECT_FALSE(platform::AtomicFile::Create(c.path, &why)) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
    WriteError why = WriteError::Other;
    auto file = platform::AtomicFile::Create(dir / "a.bin", &why);
    ASSERT_TRUE(file);
    EXPECT_EQ(why, WriteError::None);
    EXPECT_EQ(file->error(), WriteError::None);

    // Read-only mount and full disk, each in a child with its own tmpfs: the exit code is the
    // reason seen, 90 + a step that went wrong otherwise.
    int rc = testsupport::RunWithTmpfs(dir.path(), 1 << 20, true, nullptr, [&] {
        WriteError seen = WriteError::None;
        if (platform::AtomicFile::Create(dir / "a.bin", &seen))
            return 90;
        return static_cast<int>(seen);
    });
    if (rc == testsupport::NoMounts)
        GTEST_SKIP() << "private tmpfs mounts are not possible here";
    EXPECT_EQ(rc, static_cast<int>(WriteError::ReadOnly));
    rc = testsupport::RunWithTmpfs(dir.path(), 64 * 1024, false, nullptr, [&] {
        auto full = platform::AtomicFile::Create(dir / "a.bin");
        if (!full)
            return 91;
        const std::string big(256 * 1024, 'x');
        if (full->Write(big.data(), big.size()) && full->Commit())
            return 92;
        return static_cast<int>(full->error());
    });
    EXPECT_EQ(rc, static_cast<int>(WriteError::NoSpace));
}

TEST(Folders, PrepareWritableFolderMakesTheFolderAndLeavesNoProbe) {
    using platform::WriteError;
    TempFolder dir;
    dir.WriteFile("datei", "in the way");
    EXPECT_EQ(platform::PrepareWritableFolder(dir / "neu"), WriteError::None);
    EXPECT_EQ(platform::KindOf(dir / "neu"), platform::FileKind::Folder);
    EXPECT_TRUE(platform::ListFolder(dir / "neu", "*").empty()) << "the probe stayed";
    EXPECT_TRUE(platform::ListFolder(dir / "neu", ".*").empty()) << "the probe stayed";
    // A folder that is there already is fine, and keeps what it holds; the call tells whether it
    // made the folder, so that a run can take away an empty folder of its own again.
    dir.WriteFile("neu/a.jpg", "x");
    bool made = true;
    EXPECT_EQ(platform::PrepareWritableFolder(dir / "neu", &made), WriteError::None);
    EXPECT_FALSE(made);
    EXPECT_EQ(Slurp(dir / "neu/a.jpg"), "x");
    EXPECT_FALSE(platform::RemoveEmptyFolder(dir / "neu"));  // not empty: stays
    EXPECT_EQ(Slurp(dir / "neu/a.jpg"), "x");
    EXPECT_EQ(platform::PrepareWritableFolder(dir / "neu3", &made), WriteError::None);
    EXPECT_TRUE(made);
    EXPECT_TRUE(platform::RemoveEmptyFolder(dir / "neu3"));
    EXPECT_EQ(platform::KindOf(dir / "neu3"), platform::FileKind::Missing);
    EXPECT_EQ(platform::PrepareWritableFolder(dir / "datei", &made), WriteError::NotFolder);
    EXPECT_FALSE(made);
    EXPECT_FALSE(platform::RemoveEmptyFolder(dir / "datei"));  // a file is no folder
    EXPECT_EQ(platform::PrepareWritableFolder(dir / "fehlt/neu"), WriteError::NotFolder);
    EXPECT_EQ(Slurp(dir / "datei"), "in the way");

    // On a read-only disk, a folder to be made and one that is there already (where only a file
    // made in it tells that it takes none).
    for (const bool there : {false, true}) {
        const int rc = testsupport::RunWithTmpfs(
            dir.path(), 1 << 20, true, [&] { fs::create_directory(dir.path() / "alt"); },
            [&] {
                return static_cast<int>(
                    platform::PrepareWritableFolder(dir / (there ? "alt" : "neu2")));
            });
        if (rc == testsupport::NoMounts)
            GTEST_SKIP() << "private tmpfs mounts are not possible here";
        EXPECT_EQ(rc, static_cast<int>(WriteError::ReadOnly)) << (there ? "alt" : "neu2");
    }
}

// A folder that is there already but takes no file of this user: its mode says so to anyone but
// root, so this runs as a normal user where the read-only disk above needs root.
TEST(Folders, PrepareWritableFolderTriesAFileInAFolderThatIsThere) {
    using platform::WriteError;
    TempFolder dir;
    fs::create_directory(dir.path() / "gesperrt");
    fs::permissions(dir.path() / "gesperrt", fs::perms(0555));
    if (::access((dir.path() / "gesperrt").c_str(), W_OK) == 0) {
        fs::permissions(dir.path() / "gesperrt", fs::perms(0755));
        GTEST_SKIP() << "this user writes into a folder of mode 0555 (root): the read-only disk "
                        "case above covers it";
    }
    bool made = true;
    EXPECT_EQ(platform::PrepareWritableFolder(dir / "gesperrt", &made), WriteError::NoPermission);
    EXPECT_FALSE(made);
    fs::permissions(dir.path() / "gesperrt", fs::perms(0755));
    EXPECT_TRUE(platform::ListFolder(dir / "gesperrt", "*").empty());
}
