// LoadSettings and SaveSettings on real gadgets of the window layer (offscreen): the saved bytes,
// how the gadgets take loaded values, and the folder given on the command line.
#include <gtest/gtest.h>

#include "common/numbers.h"
#include "persist/sendto.h"
#include "persist/settings.h"
#include "persist/settings_file.h"
#include "test_support.h"
#include "tests/support/ui_environment.h"
#include "ui/gui.h"

using namespace persist_test;
using namespace std::string_literals;

namespace {

constexpr int Win = 950;
constexpr int Options[] = {GadgetPreset320,  GadgetPreset640, GadgetPreset800,
                           GadgetPreset1024, GadgetModePixel, GadgetModePercent};
constexpr int CheckBoxes[] = {GadgetSmooth, GadgetKeepOrientation, GadgetSendTo};

// The seventeen gadgets the settings cover, of the kinds the main window uses.
class SettingsGadgetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folderA_ = testsupport::NativePath(home_.root() + "/Bilder/");
        folderB_ = testsupport::NativePath(home_.root() + "/Urlaub 2024/");
        // With no file in the current folder this is the user's settings file: in the private
        // home on Linux, in the Wine prefix's Application Data on Windows, which the test programs
        // share, so a file an earlier test saved there goes first.
        configFile_ = persist::SettingsFilePath();
        fs::remove(configFile_);
        fs::create_directories(folderA_);
        fs::create_directories(folderB_);
        ASSERT_TRUE(ui::OpenWindow(Win, 600, 420, "Einstellungen", ui::FrameCloseBox));
        ui::FolderTreeGadget(GadgetFolderTree, 10, 10, 250, 400);
        int y = 10;
        for (int option : Options)
            ui::OptionGadget(option, 270, y += 22, 100, 20, "Option");
        for (int field : {GadgetPixelWidth, GadgetPixelHeight, GadgetPercentWidth,
                          GadgetPercentHeight, GadgetPrefix, GadgetTargetDir})
            ui::StringGadget(field, 400, y += 22, 100, 20, "");
        for (int box : CheckBoxes)
            ui::CheckBoxGadget(box, 270, y += 22, 200, 20, "Kasten");
        ui::TrackBarGadget(GadgetQuality, 270, y += 22, 200, 30, 0, 10, ui::TrackBarTicks);
        Drain();
    }
    void TearDown() override {
        ui::CloseWindow(Win);
        Drain();
        fs::remove(configFile_);
    }
    static void Drain() { DrainGadgetEvents(); }
    const std::string& ConfigFile() const { return configFile_; }
    // The settings file in the current directory, as a portable installation keeps it.
    void PutLocalFile(const std::string& bytes) const {
        testsupport::WriteFile(home_.work() + "/quetscher.set", bytes);
    }

    TempHome home_;
    std::string folderA_, folderB_, configFile_;
};

}  // namespace

TEST_F(SettingsGadgetsTest, SaveWritesTheGadgetsByteForByte) {
    ui::SetGadgetText(GadgetFolderTree, folderA_);
    ASSERT_EQ(ui::GetGadgetText(GadgetFolderTree), folderA_);
    const std::pair<int, const char*> texts[] = {
        {GadgetPixelWidth, "640"},   {GadgetPixelHeight, "480"}, {GadgetPercentWidth, "50"},
        {GadgetPercentHeight, "50"}, {GadgetPrefix, "k-"},       {GadgetTargetDir, "verkleinert"}};
    for (const auto& [gadget, text] : texts)
        ui::SetGadgetText(gadget, text);
    ui::SetGadgetState(GadgetPreset640, 1);
    for (int box : CheckBoxes)
        ui::SetGadgetState(box, 1);
    ui::SetGadgetState(GadgetQuality, 8);

    persist::SaveSettings();
    EXPECT_EQ(Slurp(ConfigFile()), folderA_ +
                                       "\r\n640\r\n480\r\n50\r\n50\r\nk-\r\nverkleinert\r\n" +
                                       Bytes({0, 1, 0, 0, 0, 0, 1, 1, 1, 8}));

    // Round trip: change everything, load, and the saved values are back.
    ui::SetGadgetText(GadgetFolderTree, folderB_);
    for (const auto& [gadget, text] : texts)
        ui::SetGadgetText(gadget, "x");
    ui::SetGadgetState(GadgetModePercent, 1);
    ui::SetGadgetState(GadgetSmooth, 0);
    ui::SetGadgetState(GadgetQuality, 2);
    persist::LoadSettings(false);
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderA_);
    for (const auto& [gadget, text] : texts)
        EXPECT_EQ(ui::GetGadgetText(gadget), text) << gadget;
    EXPECT_EQ(ui::GetGadgetState(GadgetPreset640), 1);
    EXPECT_EQ(ui::GetGadgetState(GadgetModePercent), 0);
    EXPECT_EQ(ui::GetGadgetState(GadgetSmooth), 1);
    EXPECT_EQ(ui::GetGadgetState(GadgetQuality), 8);
}

TEST_F(SettingsGadgetsTest, LoadedStatesAreSetInFileOrder) {
    struct Case {
        const char* what;
        std::string stateBytes;
        std::array<int, 10> expected;  // as the gadgets read back, in file order
    } cases[] = {
        {"later option wins",
         Bytes({0, 0, 1, 0, 1, 0, 0, 1, 0, 5}),
         {0, 0, 0, 0, 1, 0, 0, 1, 0, 5}},
        {"no option at all",
         Bytes({0, 0, 0, 0, 0, 0, 1, 0, 1, 10}),
         {0, 0, 0, 0, 0, 0, 1, 0, 1, 10}},
        {"all six: the last",
         Bytes({1, 1, 1, 1, 1, 1, 0, 0, 0, 0}),
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"out of range: normalised by the gadgets",
         Bytes({0, 0, 0, -1, 0, 0, 5, -128, 2, 100}),
         {0, 0, 0, 1, 0, 0, 1, 1, 1, 10}},
        {"negative quality",
         Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, -3}),
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        PutLocalFile("/\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n" + c.stateBytes);
        persist::LoadSettings(false);
        std::array<int, 10> states{};
        for (std::size_t i = 0; i < states.size(); ++i)
            states[i] = ui::GetGadgetState(persist::SettingsStateGadgets[i]);
        EXPECT_EQ(states, c.expected) << c.what;
        EXPECT_EQ(ui::GetGadgetText(GadgetPercentHeight), "4") << c.what;
    }
}

TEST_F(SettingsGadgetsTest, FolderFromTheCommandLineStaysSelected) {
    PutLocalFile(folderB_ + "\r\n800\r\n\r\n\r\n\r\nk-\r\nklein\r\n" +
                 Bytes({0, 0, 1, 0, 0, 0, 1, 0, 1, 6}));
    // Start-up has handed the file manager's folder to the tree already.
    ui::SetGadgetText(GadgetFolderTree, folderA_);
    persist::LoadSettings(true);
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderA_);
    EXPECT_EQ(ui::GetGadgetText(GadgetPixelWidth), "800");  // the rest still loads
    EXPECT_EQ(ui::GetGadgetText(GadgetTargetDir), "klein");
    EXPECT_EQ(ui::GetGadgetState(GadgetPreset800), 1);
    EXPECT_EQ(ui::GetGadgetState(GadgetQuality), 6);
    // Without a folder on the command line the saved one is selected.
    persist::LoadSettings(false);
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderB_);
}

TEST_F(SettingsGadgetsTest, EmptyFileEmptiesAndMissingFileKeeps) {
    ui::SetGadgetText(GadgetFolderTree, folderA_);
    ui::SetGadgetText(GadgetPrefix, "k-");
    ui::SetGadgetState(GadgetPreset640, 1);
    ui::SetGadgetState(GadgetKeepOrientation, 1);
    ui::SetGadgetState(GadgetQuality, 7);

    persist::LoadSettings(false);  // no file anywhere: the defaults stay
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folderA_);
    EXPECT_EQ(ui::GetGadgetText(GadgetPrefix), "k-");
    EXPECT_EQ(ui::GetGadgetState(GadgetPreset640), 1);
    EXPECT_EQ(ui::GetGadgetState(GadgetQuality), 7);

    PutLocalFile("");
    persist::LoadSettings(false);
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), "");
    EXPECT_EQ(ui::GetGadgetText(GadgetPrefix), "");
    for (int gadget : persist::SettingsStateGadgets)
        EXPECT_EQ(ui::GetGadgetState(gadget), 0) << gadget;
}

TEST_F(SettingsGadgetsTest, LoadingLeavesTheSendToSetAlone) {
    persist::CreateSendToShortcut();
    const std::string link = persist::SendToLinkPath();
    ASSERT_TRUE(fs::exists(link));
    PutLocalFile("\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + Bytes({0, 1, 0, 0, 0, 0, 1, 1, 0, 8}));
    persist::LoadSettings(false);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 0);
    EXPECT_TRUE(fs::exists(link));

    persist::DeleteSendToShortcut();
    PutLocalFile("\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + Bytes({0, 1, 0, 0, 0, 0, 1, 1, 1, 8}));
    persist::LoadSettings(false);
    EXPECT_EQ(ui::GetGadgetState(GadgetSendTo), 1);
    EXPECT_FALSE(fs::exists(link));
}

TEST_F(SettingsGadgetsTest, SaveIntoTheFolderItWasReadFrom) {
    PutLocalFile("\r\n");
    ui::SetGadgetText(GadgetPrefix, "neu-");
    persist::SaveSettings();
    EXPECT_EQ(persist::DecodeSettings(Slurp(home_.work() + "/quetscher.set")).texts[5], "neu-");
    EXPECT_FALSE(fs::exists(ConfigFile()));
}
