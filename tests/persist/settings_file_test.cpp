// Where the settings file lives and that a failed save never damages the file that was there (the
// record's bytes are in settings_record_test.cpp).
// Linux only: the XDG folders, FIFOs from mkfifo, symbolic links, and a tmpfs mounted in a forked
// child for the full and read-only disks (tests/support/tmpfs.h). The Windows side is in
// win32_sendto_test.cpp.
#include "persist/settings_file.h"
#include "tests/support/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"
#include "tests/support/tmpfs.h"

using namespace persist_test;
using persist::SettingsRecord;

namespace {

SettingsRecord ExampleRecord(const std::string& folder) {
    SettingsRecord r;
    r.texts = {folder, "640", "480", "50", "50", "k-", "verkleinert"};
    r.states = {0, 1, 0, 0, 0, 0, 1, 1, 1, 8};
    return r;
}

}  // namespace

TEST(SettingsLocation, CurrentDirectoryFirstElseConfigFolder) {
    TempHome home;
    const std::string config = home.config() + "/pixelquetscher/quetscher.set";
    EXPECT_EQ(persist::SettingsFilePath(), config);

    // The XDG rules: unset or relative XDG_CONFIG_HOME falls back to ~/.config.
    platform::testing::SetEnvironment("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(persist::SettingsFilePath(),
              home.root() + "/home/.config/pixelquetscher/quetscher.set");
    platform::testing::SetEnvironment("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(persist::SettingsFilePath(),
              home.root() + "/home/.config/pixelquetscher/quetscher.set");
    platform::testing::SetEnvironment("XDG_CONFIG_HOME", home.config());

    // A folder of that name is no settings file.
    fs::create_directory(home.work() + "/quetscher.set");
    EXPECT_EQ(persist::SettingsFilePath(), config);
    fs::remove(home.work() + "/quetscher.set");

    testsupport::WriteFile(home.work() + "/quetscher.set", "x");
    EXPECT_EQ(persist::SettingsFilePath(), home.work() + "/quetscher.set");
}

TEST(SettingsLocation, SavedBackWhereItWasFound) {
    TempHome home;
    const auto record = ExampleRecord("/d/Bilder/");

    // First run: nothing anywhere; the save creates the config folder.
    EXPECT_FALSE(persist::ReadSettingsFile(persist::SettingsFilePath()));
    ASSERT_TRUE(persist::WriteSettingsFile(persist::SettingsFilePath(), record));
    const std::string config = home.config() + "/pixelquetscher/quetscher.set";
    EXPECT_EQ(Slurp(config), persist::EncodeSettings(record));
    EXPECT_EQ((fs::status(home.config() + "/pixelquetscher").permissions() & fs::perms::all),
              fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(home.work() + "/quetscher.set"));

    // Portable use: a file in the current directory is read and updated there; the config
    // folder's file stays as it was.
    SettingsRecord local = record;
    local.texts[0] = "/lokal/";
    testsupport::WriteFile(home.work() + "/quetscher.set", persist::EncodeSettings(local));
    const auto read = persist::ReadSettingsFile(persist::SettingsFilePath());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->texts[0], "/lokal/");
    local.texts[1] = "1";
    ASSERT_TRUE(persist::WriteSettingsFile(persist::SettingsFilePath(), local));
    EXPECT_EQ(Slurp(home.work() + "/quetscher.set"), persist::EncodeSettings(local));
    EXPECT_EQ(Slurp(config), persist::EncodeSettings(record));
}

TEST(SettingsFile, ShorterSaveReplacesTheWholeFile) {
    TempHome home;
    const std::string path = home.work() + "/quetscher.set";
    SettingsRecord longer = ExampleRecord("/ein/sehr/langer/Ordnername/mit/vielen/Teilen/");
    ASSERT_TRUE(persist::WriteSettingsFile(path, longer));
    const auto shorter = ExampleRecord("/d/");
    ASSERT_TRUE(persist::WriteSettingsFile(path, shorter));
    EXPECT_EQ(Slurp(path), persist::EncodeSettings(shorter));
    EXPECT_EQ(NamesIn(home.work()), std::vector<std::string>{"quetscher.set"});
}

TEST(SettingsFile, SymbolicLinkKeepsPointingAtTheSavedFile) {
    TempHome home;
    fs::create_directories(home.config() + "/pixelquetscher");
    fs::create_directories(home.root() + "/dotfiles");
    const std::string real = home.root() + "/dotfiles/quetscher.set";
    testsupport::WriteFile(real, "old");
    const std::string link = home.config() + "/pixelquetscher/quetscher.set";
    fs::create_symlink(real, link);
    const auto record = ExampleRecord("/d/Bilder/");
    ASSERT_TRUE(persist::WriteSettingsFile(persist::SettingsFilePath(), record));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(real), persist::EncodeSettings(record));
}

TEST(SettingsFile, UnusableFilesLeaveTheDefaults) {
    TempHome home;
    const std::string path = home.work() + "/quetscher.set";
    EXPECT_FALSE(persist::ReadSettingsFile(path));  // missing
    EXPECT_FALSE(persist::ReadSettingsFile(""));
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);  // would block a plain open
    EXPECT_FALSE(persist::ReadSettingsFile(path));
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(persist::ReadSettingsFile(path));
    EXPECT_FALSE(persist::WriteSettingsFile("", ExampleRecord("/d/")));
}

TEST(SettingsFile, InterruptedSaveLeavesTheOldFileWhole) {
    TempHome home;
    const std::string disk = home.root() + "/disk";
    fs::create_directory(disk);
    const std::string path = disk + "/quetscher.set";
    const std::string oldBytes = persist::EncodeSettings(ExampleRecord("/d/Bilder/"));
    // A record longer than the one free page: its temporary file fills the disk half-way
    // through and the write fails.
    SettingsRecord big = ExampleRecord("/" + std::string(4000, 'o') + "/");
    big.texts[5] = std::string(4000, 'p');
    const int result = testsupport::RunWithTmpfs(disk, 64 * 1024, false, nullptr, [&] {
        testsupport::WriteFile(path, oldBytes);
        {
            // Fill the disk, then give one page back.
            const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(4096, 'f');
            off_t size = 0;
            while (write(fd, block.data(), block.size()) == 4096)
                size += 4096;
            if (ftruncate(fd, size - 4096) != 0)
                return 10;
            close(fd);
        }
        if (persist::WriteSettingsFile(path, big))
            return 1;  // reported success on a full disk
        if (Slurp(path) != oldBytes)
            return 2;
        if (NamesIn(disk) != std::vector<std::string>{"filler", "quetscher.set"})
            return 3;  // a temporary file was left behind
        // With room again the same save goes through.
        fs::remove(disk + "/filler");
        if (!persist::WriteSettingsFile(path, big) || Slurp(path) != persist::EncodeSettings(big))
            return 4;
        return 0;
    });
    if (result == testsupport::NoMounts)
        GTEST_SKIP() << "cannot mount a private tmpfs here (needs root and mount namespaces)";
    EXPECT_EQ(result, 0);
}

TEST(SettingsFile, ReadOnlyPlacesSaveNothingAndReportNothing) {
    TempHome home;
    const std::string disk = home.root() + "/disk";
    fs::create_directory(disk);
    const auto record = ExampleRecord("/d/Bilder/");
    const std::string old = "/alt/\r\n";
    const auto prepare = [&] { testsupport::WriteFile(disk + "/quetscher.set", old); };
    const int result = testsupport::RunWithTmpfs(disk, 64 * 1024, true, prepare, [&] {
        // Portable use in a write-protected folder: the file there is read, but not replaced.
        if (chdir(disk.c_str()) != 0)
            return 10;
        if (persist::SettingsFilePath() != disk + "/quetscher.set")
            return 11;
        if (persist::WriteSettingsFile(persist::SettingsFilePath(), record))
            return 1;
        if (Slurp(disk + "/quetscher.set") != old)
            return 2;
        // A config folder on a read-only disk: no folder is made, no file written.
        if (!platform::testing::SetCurrentFolder(home.work()))
            return 12;
        platform::testing::SetEnvironment("XDG_CONFIG_HOME", disk + "/config");
        if (persist::WriteSettingsFile(persist::SettingsFilePath(), record))
            return 3;
        if (fs::exists(disk + "/config"))
            return 4;
        return 0;
    });
    if (result == testsupport::NoMounts)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root and mount namespaces)";
    EXPECT_EQ(result, 0);
}
