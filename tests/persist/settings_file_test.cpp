// The settings record: its exact bytes, the lenient reading rules, where the file lives, and that
// a failed save never damages the file that was there.
// Linux only in part: FIFOs from mkfifo, and a tmpfs mounted in a forked child for the full and
// read-only disks (tests/support/tmpfs.h).
#include "persist/settings_file.h"
#include "platform/testing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"
#include "tests/support/tmpfs.h"

using namespace persist_test;
using persist::SettingsRecord;
using namespace std::string_literals;

namespace {

SettingsRecord ExampleRecord(const std::string& folder) {
    SettingsRecord r;
    r.texts = {folder, "640", "480", "50", "50", "k-", "verkleinert"};
    r.states = {0, 1, 0, 0, 0, 0, 1, 1, 1, 8};
    return r;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST(SettingsRecord, ExampleRecordIsByteExact) {
    // A ten-character folder path, like the classic example's, gives the same 57 bytes.
    const std::string bytes = persist::EncodeSettings(ExampleRecord("/d/Bilder/"));
    const std::string expected = std::string("/d/Bilder/\r\n640\r\n480\r\n50\r\n50\r\nk-\r\n") +
                                 "verkleinert\r\n" + Bytes({0, 1, 0, 0, 0, 0, 1, 1, 1, 8});
    EXPECT_EQ(bytes.size(), 57u);
    EXPECT_EQ(bytes, expected);
    // A longer path and UTF-8 texts are stored as they are: length = texts + 24.
    SettingsRecord r = ExampleRecord("/home/jörg/Bilder 2024/");
    r.texts[5] = "klein-ä-";
    const std::string longer = persist::EncodeSettings(r);
    std::size_t texts = 0;
    for (const auto& t : r.texts)
        texts += t.size();
    EXPECT_EQ(longer.size(), texts + 24);
    EXPECT_EQ(longer.substr(0, r.texts[0].size() + 5), r.texts[0] + "\r\n640");
}

TEST(SettingsRecord, StatesAreStoredAsLowByteAndReadBackSigned) {
    SettingsRecord r;
    r.states = {-1, 255, 256, 127, 128, -128, 2, 300, 7, 10};
    const std::string bytes = persist::EncodeSettings(r);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(14), Bytes({0xFF, 0xFF, 0x00, 0x7F, 0x80, 0x80, 2, 0x2C, 7, 10}));
    const auto back = persist::DecodeSettings(bytes);
    EXPECT_EQ(back.states, (std::array<int, 10>{-1, -1, 0, 127, -128, -128, 2, 44, 7, 10}));
}

TEST(SettingsRecord, TextThatCannotStandOnOneLineIsStoredEmpty) {
    // Folder names on Linux may hold a line break; stored as is it would shift every later field.
    SettingsRecord r = ExampleRecord("/d/Zeile\nUmbruch/");
    r.texts[5] = std::string("a\0b", 3);
    r.texts[6] = "x\ry";
    const auto back = persist::DecodeSettings(persist::EncodeSettings(r));
    EXPECT_EQ(back.texts[0], "");
    EXPECT_EQ(back.texts[1], "640");
    EXPECT_EQ(back.texts[4], "50");
    EXPECT_EQ(back.texts[5], "");
    EXPECT_EQ(back.texts[6], "");
    EXPECT_EQ(back.states, r.states);
}

TEST(SettingsRecord, ReadingRules) {
    const std::array<std::string, 7> exampleTexts = {"/d/Bilder/", "640", "480",        "50",
                                                     "50",         "k-",  "verkleinert"};
    const std::array<int, 10> exampleStates = {0, 1, 0, 0, 0, 0, 1, 1, 1, 8};
    const std::string states = Bytes({0, 1, 0, 0, 0, 0, 1, 1, 1, 8});
    const std::array<std::string, 7> noTexts{};
    const std::array<int, 10> noStates{};
    struct Case {
        const char* what;
        std::string bytes;
        std::array<std::string, 7> texts;
        std::array<int, 10> states;
    } cases[] = {
        {"CR LF", "/d/Bilder/\r\n640\r\n480\r\n50\r\n50\r\nk-\r\nverkleinert\r\n" + states,
         exampleTexts, exampleStates},
        {"LF alone", "/d/Bilder/\n640\n480\n50\n50\nk-\nverkleinert\n" + states, exampleTexts,
         exampleStates},
        {"CR alone", "/d/Bilder/\r640\r480\r50\r50\rk-\rverkleinert\r" + states, exampleTexts,
         exampleStates},
        {"zero byte and mixed ends",
         "/d/Bilder/\0"s + "640\r\n480\n50\r50\0k-\nverkleinert\r\n"s + states, exampleTexts,
         exampleStates},
        {"empty file", "", noTexts, noStates},
        {"cut inside line 3", "/d/Bilder/\r\n640\r\n48", {"/d/Bilder/", "640", "48"}, noStates},
        {"cut after a CR", "/d/Bilder/\r", {"/d/Bilder/"}, noStates},
        {"four state bytes",
         "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n" + Bytes({1, 0, 1, 1}),
         {"a", "b", "c", "d", "e", "f", "g"},
         {1, 0, 1, 1}},
        {"empty lines", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + states, noTexts, exampleStates},
        {"old longer record behind the new one",
         "/d/Bilder/\r\n640\r\n480\r\n50\r\n50\r\nk-\r\nverkleinert\r\n" + states +
             "ssel/\r\n1024\r\n768\r\n",
         exampleTexts, exampleStates},
    };
    for (const auto& c : cases) {
        const auto r = persist::DecodeSettings(c.bytes);
        EXPECT_EQ(r.texts, c.texts) << c.what;
        EXPECT_EQ(r.states, c.states) << c.what;
    }
}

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
