// Start-up and shutdown through the real main window (offscreen): the Send-To set written as the
// window's last step, the box's row of the event loop, and the settings restored after the window
// and saved at the end, in the order the program's main() runs them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "common/icon.h"
#include "common/numbers.h"
#include "persist/sendto.h"
#include "persist/sendto_text.h"
#include "persist/settings.h"
#include "persist/settings_file.h"
#include "test_support.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

using namespace persist_test;
namespace t = ui::testing;

namespace {

class MainWindowPersistTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadFontHeading());
        folderA_ = home_.root() + "/Bilder/";
        folderB_ = home_.root() + "/Urlaub 2024/";
        fs::create_directories(folderA_);
        fs::create_directories(folderB_);
    }
    void TearDown() override {
        ui::CloseWindow(WindowHelp);
        ui::CloseWindow(WindowMain);
        DrainGadgetEvents();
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
    std::vector<std::string> SetFiles() const {
        const auto f = persist::SendToFilesFor(persist::SendToLinkPath());
        return {f.script, f.kdeServiceMenu, f.nemoAction, f.fileManagerAction};
    }
    bool SetExists() const {
        for (const auto& f : SetFiles())
            if (!fs::exists(f))
                return false;
        return true;
    }
    bool SetGone() const {
        for (const auto& f : SetFiles())
            if (fs::exists(f))
                return false;
        return true;
    }

    TempHome home_;
    EventLoopState loop_;
    std::string folderA_, folderB_;
};

}  // namespace

TEST_F(MainWindowPersistTest, StartWritesTheSetForThisProgram) {
    ASSERT_FALSE(fs::exists(home_.data()));
    StartUp(nullptr);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    ASSERT_TRUE(SetExists());
    const auto files = persist::SendToFilesFor(persist::SendToLinkPath());
    const std::string program = persist::GetProgramPath();
    EXPECT_NE(Slurp(files.script).find("exec " + persist::ShellQuote(program) + " \"$@\""),
              std::string::npos);
    EXPECT_NE(Slurp(files.kdeServiceMenu)
                  .find("\nExec=" +
                        persist::DesktopValueEscape(persist::DesktopExecQuote(program)) + " %F\n"),
              std::string::npos);
    EXPECT_NE(Slurp(files.nemoAction).find("\nName=Pixelquetscher\n"), std::string::npos);
    EXPECT_EQ(Slurp(files.icon), ProgramIconPng());
    EXPECT_FALSE(fs::exists(home_.data() + "/applications"));
}

TEST_F(MainWindowPersistTest, SendToBoxRemovesAndWritesTheSet) {
    StartUp(nullptr);
    ASSERT_TRUE(SetExists());
    std::vector<std::string> written;
    for (const auto& f : SetFiles())
        written.push_back(Slurp(f));

    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return SetGone(); }));
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 0);

    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return SetExists(); }));
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    const auto again = SetFiles();
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(Slurp(again[i]), written[i]) << again[i];

    // Cleared while the set is already gone by other hands: nothing to see, nothing breaks.
    persist::DeleteSendToShortcut();
    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return ui::GetGadgetState(GadgetSendTo) == 0; }));
    for (int i = 0; i < 20; ++i)
        EventLoopPass(loop_);
    EXPECT_TRUE(SetGone());
}

TEST_F(MainWindowPersistTest, FolderFromTheFileManagerWinsOverTheSettings) {
    // An earlier run saved folder B, a cleared Send-To box and quality 3.
    fs::create_directories(home_.config() + "/pixelquetscher");
    testsupport::WriteFile(home_.config() + "/pixelquetscher/quetscher.set",
                           folderB_ + "\r\n800\r\n600\r\n50\r\n50\r\nk-\r\nverkleinert\r\n" +
                               Bytes({0, 0, 0, 0, 1, 0, 1, 1, 0, 3}));

    StartUp(folderA_.c_str());  // the file manager hands over folder A
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderA_);
    EXPECT_EQ(ui::GetGadgetText(GadgetPixelWidth), "800");
    EXPECT_EQ(ui::GetGadgetState(GadgetModePixel), 1);
    EXPECT_EQ(ui::GetGadgetState(GadgetPreset640), 0);
    EXPECT_EQ(ui::GetGadgetState(GadgetQuality), 3);
    // The box shows the saved choice, and the menu agrees with it.
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 0);
    EXPECT_TRUE(SetGone());
    ui::CloseWindow(WindowMain);
    DrainGadgetEvents();

    StartUp(nullptr);  // started from the menu: the saved folder
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderB_);
}

// The user clears the box once; the entries stay away through every later start, until the box
// is ticked again. Without saved settings the box is ticked and the entries are written.
TEST_F(MainWindowPersistTest, AClearedSendToBoxStaysClearedAndTheEntriesStayAwayAfterARestart) {
    StartUp(nullptr);  // the first start: no settings yet
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    ASSERT_TRUE(SetExists());
    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return SetGone(); }));
    ShutDown();

    for (const char* argument : {static_cast<const char*>(nullptr), folderA_.c_str()}) {
        SCOPED_TRACE(argument ? "started by the file manager" : "started from the menu");
        StartUp(argument);
        EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 0);
        EXPECT_TRUE(SetGone());
        ShutDown();
    }

    StartUp(nullptr);
    t::Click(GadgetSendTo);
    ASSERT_TRUE(PassUntil([&] { return SetExists(); }));
    ShutDown();
    StartUp(nullptr);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    EXPECT_TRUE(SetExists());
    ShutDown();

    // The settings gone (a new user, a cleaned folder): ticked and written again.
    persist::DeleteSendToShortcut();
    fs::remove(home_.config() + "/pixelquetscher/quetscher.set");
    StartUp(nullptr);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    EXPECT_TRUE(SetExists());
}

TEST_F(MainWindowPersistTest, FirstRunSavesTheDefaultsInFiftySevenBytes) {
    // A ten-character folder path, as long as the classic example's.
    std::string folder;
    for (int attempt = 0; attempt < 1000 && folder.empty(); ++attempt) {
        const std::string candidate = "/tmp/q" + std::to_string(100 + std::rand() % 900) + "/";
        if (fs::create_directory(candidate))
            folder = candidate;
    }
    ASSERT_EQ(folder.size(), 10u);
    StartUp(folder.c_str());
    ASSERT_EQ(ui::GetGadgetText(GadgetFolderTree), folder);
    persist::SaveSettings();
    const std::string saved = Slurp(home_.config() + "/pixelquetscher/quetscher.set");
    fs::remove(folder);
    EXPECT_EQ(saved.size(), 57u);
    EXPECT_EQ(saved, folder + "\r\n640\r\n480\r\n50\r\n50\r\nk-\r\nverkleinert\r\n" +
                         Bytes({0, 1, 0, 0, 0, 0, 1, 1, 1, 8}));

    // The user changes a few things; the next save carries them and loads back unchanged.
    t::Click(GadgetModePercent);
    t::Click(GadgetSmooth);
    t::MoveTrackBar(GadgetQuality, 10);
    t::Type(GadgetPrefix, "x");
    for (int i = 0; i < 50; ++i)
        EventLoopPass(loop_);
    persist::SaveSettings();
    const auto record =
        persist::DecodeSettings(Slurp(home_.config() + "/pixelquetscher/quetscher.set"));
    EXPECT_EQ(record.texts[5], ui::GetGadgetText(GadgetPrefix));
    EXPECT_NE(record.texts[5], "k-");
    EXPECT_EQ(record.states, (std::array<int, 10>{0, 0, 0, 0, 0, 1, 0, 1, 1, 10}));
}
