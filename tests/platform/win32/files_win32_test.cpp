// The Win32 file services where Windows differs: Unicode names through UTF-8 paths, device names,
// long paths, backslashes and a replacement while another program holds the old file.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::TempFolder;

// Converts UTF-8 to UTF-16 in two passes: the first call, with no buffer, returns the length in
// UTF-16 units, and the second fills a string of exactly that size. The length is passed
// explicitly, so no terminator is counted. For an empty input both calls return 0, giving an empty
// string.
std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The folder's path as UTF-8 with Windows' separator.
std::string Folder(const TempFolder& dir) {
    // u8string yields char8_t bytes, and they are copied unchanged into a std::string because the
    // platform calls take UTF-8 in plain char strings.
    const std::u8string text = dir.path().u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

TEST(Win32Files, UnicodeNamesTravelAsUtf8) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    // The emoji lies outside the Basic Multilingual Plane, so it becomes a surrogate pair in
    // UTF-16.
    const std::string names[] = {"Grüße aus Köln.jpg", "Ärger-ß.png", "写真.bmp", "Фото.jpg",
                                 "😀.webp"};
    for (const std::string& name : names) {
        const std::string path = folder + "\\" + name;
        ASSERT_TRUE(platform::WriteFileAtomically(path, name)) << name;
        // The W call sees the same name, so other programs see it right too.
        EXPECT_NE(GetFileAttributesW(Wide(path).c_str()), INVALID_FILE_ATTRIBUTES) << name;
        // The sentinel turns a failed read into a visible mismatch instead of an empty optional
        // being dereferenced.
        EXPECT_EQ(platform::ReadWholeFile(path, 1000).value_or("<missing>"), name);
        // The size is counted in bytes of UTF-8. For example, "Ärger-ß.png" is 13 bytes but 11
        // characters.
        EXPECT_EQ(platform::FileSize(path), static_cast<std::int64_t>(name.size()));
    }
    const auto list = platform::ListFolder(folder, "*");
    ASSERT_EQ(list.size(), std::size(names));
    // Byte order of the UTF-8 names.
    EXPECT_EQ(list[0].name, "Grüße aus Köln.jpg");
    EXPECT_EQ(list[1].name, "Ärger-ß.png");
    EXPECT_EQ(list[2].name, "Фото.jpg");
    EXPECT_EQ(list[3].name, "写真.bmp");
    EXPECT_EQ(list[4].name, "😀.webp");
    // The pattern matches without regard to case, so "*.JPG" finds both .jpg names.
    EXPECT_EQ(platform::ListFolder(folder, "*.JPG").size(), 2u);
    // Bytes that are not UTF-8 name no file.
    EXPECT_FALSE(platform::InputFile::Open(folder + "\\\xC4rger.png"));
    EXPECT_FALSE(platform::WriteFileAtomically(folder + "\\\xFF.png", "x"));
}

TEST(Win32Files, DeviceNamesAreRefused) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    // Reserved names are refused in any case, with any extension, after several dots, and with a
    // space before the dot.
    for (const char* name : {"CON.jpg", "nul.png", "Aux", "PRN.jpeg", "COM1.bmp", "lpt9.tif",
                             "NUL .png", "con.tar.jpg"}) {
        const std::string path = folder + "\\" + name;
        EXPECT_FALSE(platform::InputFile::Open(path)) << name;
        EXPECT_FALSE(platform::ReadWholeFile(path, 1000)) << name;
        // Reading, opening and writing must all refuse, not just one of them.
        EXPECT_FALSE(platform::WriteFileAtomically(path, "x")) << name;
    }
    // Names that only start like a device are ordinary files.
    for (const char* name : {"CONSOLE.jpg", "NULL.png", "COM10.bmp", "LPT.jpg", "xCON.jpg"}) {
        const std::string path = folder + "\\" + name;
        EXPECT_TRUE(platform::WriteFileAtomically(path, name)) << name;
        EXPECT_EQ(platform::ReadWholeFile(path, 1000).value_or("<missing>"), name);
    }
}

TEST(Win32Files, FoldersAreNotFiles) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    ASSERT_TRUE(platform::MakeFolder(folder + "\\Bilder.jpg"));
    // MakeFolder reports false for a folder that already exists.
    EXPECT_FALSE(platform::MakeFolder(folder + "\\Bilder.jpg"));  // exists already
    EXPECT_FALSE(platform::InputFile::Open(folder + "\\Bilder.jpg"));
    const auto list = platform::ListFolder(folder, "*.jpg");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].isDirectory);
    // A missing folder lists as empty rather than failing.
    EXPECT_TRUE(platform::ListFolder(folder + "\\fehlt", "*").empty());
}

TEST(Win32Files, PathsLongerThanTheClassicLimit) {
    TempFolder dir;
    std::string path = Folder(dir);
    // Eight levels of 40 characters: well past 260 in all.
    for (int level = 0; level < 8; ++level) {
        // Each level adds 40 bytes: 1 separator, 36 letters, a hyphen and a two-byte ö. Eight
        // levels add 320 bytes on top of the temporary folder's own path.
        path += "\\" + std::string(36, static_cast<char>('a' + level)) + "-ö";
        ASSERT_TRUE(platform::MakeFolder(path)) << path.size();
    }
    ASSERT_GT(path.size(), 300u);
    const std::string file = path + "\\Größe.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(file, "deep"));
    EXPECT_EQ(platform::ReadWholeFile(file, 100).value_or("<missing>"), "deep");
    EXPECT_EQ(platform::FileSize(file), 4);
    const auto list = platform::ListFolder(path, "*.jpg");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Größe.jpg");
}

TEST(Win32Files, ForwardAndBackSlashesBothSeparate) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    ASSERT_TRUE(platform::MakeFolder(folder + "/sub"));
    ASSERT_TRUE(platform::WriteFileAtomically(folder + "/sub/a.jpg", "one"));
    EXPECT_EQ(platform::ReadWholeFile(folder + "\\sub\\a.jpg", 100).value_or("<missing>"), "one");
    // The temporary file lies beside the final one and is gone after the commit.
    EXPECT_EQ(testsupport::NamesIn(dir.path() / "sub"), std::vector<std::string>{"a.jpg"});
}

TEST(Win32Files, ReplaceWaitsForAReaderThatBlocksDeletion) {
    TempFolder dir;
    const std::string path = Folder(dir) + "\\Kopie.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    // A viewer that holds the old copy open without sharing deletion, for a moment.
    HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread viewer([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        CloseHandle(held);
    });
    // This returns true only if the write keeps trying until the viewer closes its handle about
    // 400 ms later.
    const bool replaced = platform::WriteFileAtomically(path, "new");
    // Joining first ensures the handle is closed before the file is read back.
    viewer.join();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(platform::ReadWholeFile(path, 100).value_or("<missing>"), "new");
    // No temporary file is left beside the result.
    EXPECT_EQ(testsupport::NamesIn(dir.path()), std::vector<std::string>{"Kopie.jpg"});
}

TEST(Win32Files, AHolderThatNeverLetsGoLeavesTheOldFileWhole) {
    TempFolder dir;
    const std::string path = Folder(dir) + "\\Kopie.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The handle stays open for the whole call, so the replacement must give up.
    EXPECT_FALSE(platform::WriteFileAtomically(path, "new"));
    CloseHandle(held);
    EXPECT_EQ(platform::ReadWholeFile(path, 100).value_or("<missing>"), "old");
    // The failed attempt removes its temporary file and leaves only the original.
    EXPECT_EQ(testsupport::NamesIn(dir.path()), std::vector<std::string>{"Kopie.jpg"});
}
