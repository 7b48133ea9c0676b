// Shortcut files under Windows: the Send To folder, the fields written and read back through the
// shell's link object, replacing and removing, COM left as the calling thread had it, and stored
// texts from older Windows versions.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell_link.h"
#include "platform/system.h"
#include "platform/text_encoding.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::TempFolder;

// Runs `body` on a thread of its own, so that each case starts with a thread COM has not seen.
template <typename Body>
void OnNewThread(Body body) {
    std::thread(body).join();
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The shortcut file in the Send To folder, removed again at the end.
class SendToShortcut : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = platform::SendToShortcutPath();
        ASSERT_FALSE(path_.empty()) << "the shell names no Send To folder";
        platform::RemoveFile(path_);
    }
    void TearDown() override { platform::RemoveFile(path_); }

    std::string path_;
};

TEST_F(SendToShortcut, LiesInTheUsersSendToFolder) {
    const std::string folder = platform::SendToFolder();
    EXPECT_TRUE(platform::IsAbsolutePath(folder)) << folder;
    EXPECT_EQ(platform::KindOf(folder), platform::FileKind::Folder) << folder;
    EXPECT_EQ(path_, folder + "\\Pixelquetscher.lnk");
    // The shell's own answer for the folder, asked the older way.
    wchar_t shell[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, shell, CSIDL_SENDTO, FALSE));
    const int n = WideCharToMultiByte(CP_UTF8, 0, shell, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, shell, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(n - 1));
    EXPECT_EQ(platform::WithoutTrailingSeparators(utf8), folder);
}

TEST_F(SendToShortcut, FieldsReadBackAsWritten) {
    TempFolder dir("lnk");
    const std::string work = platform::WithoutTrailingSeparators(dir.folder());
    const std::string program = platform::ProgramPath();
    ASSERT_FALSE(program.empty());
    // A target with letters no 8-bit code page holds: the shortcut keeps it in UTF-16.
    const std::string unicodeTarget = dir.folder() +
                                      "Gr\xC3\xBC\xC3\x9F"
                                      "e \xE6\x97\xA5.exe";
    ASSERT_TRUE(platform::WriteFileAtomically(unicodeTarget, "MZ"));

    struct Case {
        const char* what;
        platform::ShellLink link;
    } cases[] = {
        {"the program's own shortcut",
         {.target = program, .description = "Pixelquetscher", .iconPath = program}},
        {"every field set",
         {.target = unicodeTarget,
          .arguments = "--eins \"zwei drei\"",
          .description = "Bilder verkleinern \xE2\x80\x93 \xC3\xA4\xC3\xB6\xC3\xBC",
          .workingDirectory = work,
          .iconPath = program,
          .iconIndex = 2,
          .window = platform::LinkWindow::Maximized,
          .hotKey = {.key = 'P', .control = true, .alt = true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::WriteShellLink(path_, c.link));
        EXPECT_EQ(platform::KindOf(path_), platform::FileKind::File);
        const auto read = platform::ReadShellLink(path_);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->target, c.link.target);
        EXPECT_EQ(read->arguments, c.link.arguments);
        EXPECT_EQ(read->description, c.link.description);
        EXPECT_EQ(read->workingDirectory, c.link.workingDirectory);
        EXPECT_EQ(read->iconPath, c.link.iconPath);
        EXPECT_EQ(read->iconIndex, c.link.iconIndex);
        // Wine's link object saves the show command but gives 1 back after a load, whatever the
        // file holds; the header byte below shows what was written.
        if (!UnderWine()) {
            EXPECT_EQ(read->window, c.link.window);
        }
        // The file's header holds the show command at byte 60, little-endian.
        const std::string bytes = platform::ReadWholeFile(path_, 1 << 16).value_or("");
        ASSERT_GE(bytes.size(), 64u);
        EXPECT_EQ(
            static_cast<unsigned char>(bytes[60]),
            c.link.window == platform::LinkWindow::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        EXPECT_EQ(read->hotKey, c.link.hotKey);
    }
}

TEST_F(SendToShortcut, ReplacedByTheNextWriteAndGoneWhenRemoved) {
    const std::string program = platform::ProgramPath();
    ASSERT_TRUE(platform::WriteShellLink(path_, {.target = program, .description = "alt"}));
    ASSERT_TRUE(platform::WriteShellLink(path_, {.target = program, .description = "neu"}));
    const auto read = platform::ReadShellLink(path_);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->description, "neu");
    // No icon file named: the target's own icon.
    EXPECT_EQ(read->iconPath, program);

    EXPECT_TRUE(platform::RemoveFile(path_));
    EXPECT_EQ(platform::KindOf(path_), platform::FileKind::Missing);
    EXPECT_FALSE(platform::ReadShellLink(path_).has_value());
}

TEST(ShellLink, RefusedWithoutATargetOrAWritableFolder) {
    TempFolder dir("lnk");
    const std::string program = platform::ProgramPath();
    const std::string inMissingFolder = dir.folder() + "fehlt\\Pixelquetscher.lnk";
    EXPECT_FALSE(platform::WriteShellLink(inMissingFolder, {.target = program}));
    EXPECT_EQ(platform::KindOf(inMissingFolder), platform::FileKind::Missing);
    EXPECT_FALSE(platform::WriteShellLink(dir.folder() + "leer.lnk", {.target = ""}));
    EXPECT_FALSE(platform::WriteShellLink("", {.target = program}));
    EXPECT_FALSE(platform::WriteShellLink(dir.folder() + "kaputt.lnk",
                                          {.target = program, .description = "\xFF\xFE"}));
    EXPECT_FALSE(platform::ReadShellLink(dir.folder() + "fehlt.lnk").has_value());
    // A file that is no shortcut.
    ASSERT_TRUE(platform::WriteFileAtomically(dir.folder() + "text.lnk", "kein Verweis"));
    EXPECT_FALSE(platform::ReadShellLink(dir.folder() + "text.lnk").has_value());
}

TEST(ShellLink, LeavesTheThreadsComAsItFoundIt) {
    TempFolder dir("lnk");
    const std::string link = dir.folder() + "a.lnk";
    const std::string program = platform::ProgramPath();
    // A thread without COM: afterwards it has none again, so any model can still be chosen.
    OnNewThread([&] {
        EXPECT_TRUE(platform::WriteShellLink(link, {.target = program}));
        EXPECT_TRUE(platform::ReadShellLink(link).has_value());
        const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(again, S_OK) << "COM was left initialised";
        if (SUCCEEDED(again))
            CoUninitialize();
    });
    // A thread that runs COM multithreaded: the link object works there too, and the thread's
    // own initialisation stays.
    OnNewThread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_TRUE(platform::WriteShellLink(link, {.target = program, .description = "mta"}));
        const auto read = platform::ReadShellLink(link);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->description, "mta");
        const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(again, S_FALSE) << "the thread's COM was ended";
        if (SUCCEEDED(again))
            CoUninitialize();
        CoUninitialize();
    });
}

TEST(StoredText, OlderWindowsRecordsAreReadAsWindows1252) {
    struct Case {
        const char* stored;
        const char* read;
    } cases[] = {
        {"C:\\Bilder\\", "C:\\Bilder\\"},
        {"C:\\Gr\xC3\xBC\xC3\x9F"
         "e\\",
         "C:\\Gr\xC3\xBC\xC3\x9F"
         "e\\"},  // already UTF-8: kept
        {"C:\\Gr\xFC\xDF"
         "e\\",
         "C:\\Gr\xC3\xBC\xC3\x9F"
         "e\\"},  // Windows-1252
        {"D:\\\x80-Belege\\", "D:\\\xE2\x82\xAC-Belege\\"},
        {"verkleinert \xC3", "verkleinert \xC3\x83"},  // a cut-off UTF-8 sequence is no UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::StoredTextToUtf8(c.stored), c.read) << c.stored;
}

}  // namespace
