// Start-up through the real main window on Windows: the Send-To shortcut to the program written as
// the window's last step and taken away and back by the box, and the settings in Application
// Data, in the order the program's main() runs them.
#include <gtest/gtest.h>

#include <functional>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "common/numbers.h"
#include "persist/sendto.h"
#include "persist/settings.h"
#include "persist/settings_file.h"
#include "platform/files.h"
#include "platform/shell_link.h"
#include "platform/system.h"
#include "test_support.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

using namespace persist_test;
namespace t = ui::testing;

namespace {

class WindowsMainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadFontHeading());
        folderA_ = testsupport::NativePath(home_.root() + "/Bilder/");
        folderB_ = testsupport::NativePath(home_.root() + "/Urlaub 2024/");
        fs::create_directories(folderA_);
        fs::create_directories(folderB_);
        // The user's own Send To and Application Data folders: those of the tests' Wine prefix.
        link_ = persist::SendToLinkPath();
        ASSERT_FALSE(link_.empty());
        configFile_ = persist::SettingsFilePath();
        fs::remove(configFile_);
        persist::DeleteSendToShortcut();
    }
    void TearDown() override {
        ui::CloseWindow(WindowHelp);
        ui::CloseWindow(WindowMain);
        DrainGadgetEvents();
        persist::DeleteSendToShortcut();
        fs::remove(configFile_);
    }
    // main()'s start-up with `argument` as the first command-line parameter (nullptr: none).
    void StartUp(const char* argument) {
        ASSERT_TRUE(OpenMainWindowWithSettings(FormStartFolder(argument)));
        DrainGadgetEvents();
    }
    // main() after its loop, and the window gone.
    void ShutDown() {
        persist::SaveSettings();
        ui::CloseWindow(WindowMain);
        DrainGadgetEvents();
    }
    // Loop passes until `done` holds (at most a few seconds' worth).
    bool PassUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i)
            EventLoopPass(loop_);
        return done();
    }
    bool LinkThere() const { return fs::exists(link_); }

    TempHome home_;
    EventLoopState loop_;
    std::string folderA_, folderB_, link_, configFile_;
};

}  // namespace

TEST_F(WindowsMainWindowTest, StartWritesTheShortcutAndTheBoxTakesItAwayAndBack) {
    StartUp(nullptr);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    ASSERT_TRUE(LinkThere()) << link_;
    const auto read = platform::ReadShellLink(link_);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->target, platform::ProgramPath());

    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return !LinkThere(); }));
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 0);

    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return LinkThere(); }));
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    const auto again = platform::ReadShellLink(link_);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->target, platform::ProgramPath());
}

// The user clears the box once; the shortcut stays away through every later start (also one by
// Explorer's Send To, which cannot happen without it, or a copy of the program from the zip),
// until the box is ticked again. Without saved settings the box is ticked and the shortcut
// written.
TEST_F(WindowsMainWindowTest, AClearedSendToBoxStaysClearedAndTheShortcutStaysAwayAfterARestart) {
    StartUp(nullptr);  // the first start: no settings yet
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    ASSERT_TRUE(LinkThere());
    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return !LinkThere(); }));
    ShutDown();

    for (const char* argument : {static_cast<const char*>(nullptr), folderA_.c_str()}) {
        SCOPED_TRACE(argument ? "started with a folder" : "started from the Start menu");
        StartUp(argument);
        EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 0);
        EXPECT_FALSE(LinkThere());
        ShutDown();
    }

    StartUp(nullptr);
    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return LinkThere(); }));
    ShutDown();
    StartUp(nullptr);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    EXPECT_TRUE(LinkThere());
    ShutDown();

    // The settings gone: ticked and written again.
    persist::DeleteSendToShortcut();
    fs::remove(configFile_);
    StartUp(nullptr);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    EXPECT_TRUE(LinkThere());
}

TEST_F(WindowsMainWindowTest, FolderFromExplorerWinsOverTheSavedOne) {
    // An earlier run saved folder B, a cleared Send-To box and quality 3.
    ASSERT_TRUE(platform::MakeFolders(platform::ProgramConfigFolder()));
    testsupport::WriteFile(configFile_, folderB_ + "\r\n800\r\n600\r\n50\r\n50\r\nk-\r\nklein\r\n" +
                                            Bytes({0, 0, 0, 0, 1, 0, 1, 1, 0, 3}));

    StartUp(folderA_.c_str());  // Explorer's Send To hands over folder A
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderA_);
    EXPECT_EQ(ui::GetGadgetText(GadgetPixelWidth), "800");
    EXPECT_EQ(ui::GetGadgetText(GadgetTargetDir), "klein");
    EXPECT_EQ(ui::GetGadgetState(GadgetModePixel), 1);
    EXPECT_EQ(ui::GetGadgetState(GadgetQuality), 3);
    // The box shows the saved choice, and the Send To menu agrees with it.
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 0);
    EXPECT_FALSE(LinkThere());
    ui::CloseWindow(WindowMain);
    DrainGadgetEvents();

    StartUp(nullptr);  // started from the Start menu: the saved folder
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderB_);

    // Saved back where it was found, with the folder as the tree gives it.
    ui::SetGadgetText(GadgetFolderTree, folderA_);
    persist::SaveSettings();
    EXPECT_EQ(persist::DecodeSettings(Slurp(configFile_)).texts[0], folderA_);
}
