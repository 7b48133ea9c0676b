// Send To and the settings file on Windows: the program's shortcut in the Send To folder with its
// fields, gone when the box is cleared; a record from an older Windows version read back in UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "persist/sendto.h"
#include "persist/settings_file.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell_link.h"
#include "platform/system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/win32/wide.h"

namespace {

using namespace std::string_literals;
using testsupport::TempFolder;

using testsupport::Wide;

TEST(WindowsSendTo, ShortcutToTheProgramComesAndGoes) {
    const std::string folder = platform::SendToFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(persist::SendToFolder(), folder);
    const std::string link = persist::SendToLinkPath();
    EXPECT_EQ(link, folder + "\\Pixelquetscher.lnk");

    persist::CreateSendToShortcut();
    const auto read = platform::ReadShellLink(link);
    ASSERT_TRUE(read.has_value()) << link;
    const std::string program = platform::ProgramPath();
    EXPECT_EQ(read->target, program);
    EXPECT_EQ(read->arguments, "");
    EXPECT_EQ(read->description, "Pixelquetscher");
    EXPECT_EQ(read->workingDirectory, "");
    EXPECT_EQ(read->iconPath, program);
    EXPECT_EQ(read->iconIndex, 0);

    persist::DeleteSendToShortcut();
    EXPECT_EQ(platform::KindOf(link), platform::FileKind::Missing);
    persist::DeleteSendToShortcut();  // nothing there any more: no harm
    EXPECT_EQ(platform::KindOf(link), platform::FileKind::Missing);
}

TEST(WindowsSendTo, HelpNamesTheExplorersSendToMenu) {
    EXPECT_STREQ(persist::SendToHelpText(),
                 "Ist diese Option aktiviert, so können Sie fortan, wenn Sie einen Ordner oder "
                 "einzelne Bilder im Windows-Explorer mit der rechten Maustaste anklicken, im "
                 "erscheinenden Menü unter 'Senden an' den Pixelquetscher direkt anwählen, um die "
                 "Bilder im gewählten Ordner (oder nur die gewählten Bilder) zu verkleinern.");
}

TEST(WindowsSettings, OlderRecordsAreReadAsWindows1252) {
    TempFolder dir("set");
    const std::string path = dir.folder() + "quetscher.set";
    const std::string bytes =
        "C:\\Gr\xFC\xDF"
        "e\\\r\n640\r\n480\r\n50\r\n50\r\n\x80-\r\n"
        "verkleinert \xE4\r\n"
        "\x00\x01\x00\x00\x00\x00\x01\x01\x01\x08"s;
    ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
    const auto record = persist::ReadSettingsFile(path);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->texts[0],
              "C:\\Gr\xC3\xBC\xC3\x9F"
              "e\\");
    EXPECT_EQ(record->texts[5], "\xE2\x82\xAC-");
    EXPECT_EQ(record->texts[6], "verkleinert \xC3\xA4");
    EXPECT_EQ(record->states[9], 8);
    // What the program writes now is UTF-8 and comes back unchanged.
    ASSERT_TRUE(persist::WriteSettingsFile(path, *record));
    const auto again = persist::ReadSettingsFile(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->texts, record->texts);
}

TEST(WindowsSettings, FileInTheRoamingAppDataFolderWhenNoneIsHere) {
    TempFolder dir("set");
    ASSERT_TRUE(SetCurrentDirectoryW(Wide(dir.folder()).c_str()));
    // The config folder is the user's Application Data, which %APPDATA% names too.
    wchar_t appData[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
    const std::string config = platform::UserConfigFolder();
    ASSERT_FALSE(config.empty());
    EXPECT_EQ(CompareStringOrdinal(Wide(config).c_str(), -1, appData, -1, TRUE), CSTR_EQUAL)
        << config;
    // The program's folder there carries its name as shown, capital P: Windows keeps a folder's
    // name as it was first written, so this is what the user sees in Explorer.
    EXPECT_EQ(platform::ProgramConfigFolder(), config + "\\Pixelquetscher");
    EXPECT_EQ(persist::SettingsFilePath(), config + "\\Pixelquetscher\\quetscher.set");
    SetCurrentDirectoryW(L"C:\\");
}

}  // namespace
