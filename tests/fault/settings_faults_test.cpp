// Bad settings files at start-up: the real main window (offscreen) takes whatever LoadSettings
// reads from an empty, cut, huge, binary or out-of-range file, and its gadgets stay in their
// ranges, so the next run reads usable options and the next save writes a clean record.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/numbers.h"
#include "job/options.h"
#include "job/read_options.h"
#include "persist/settings.h"
#include "persist/settings_file.h"
#include "tests/fault/fault_support.h"
#include "tests/support/system.h"
#include "tests/support/ui_environment.h"
#include "ui/gui.h"

using namespace faulttest;

namespace {

constexpr int Options[] = {GadgetPreset320,  GadgetPreset640, GadgetPreset800,
                           GadgetPreset1024, GadgetModePixel, GadgetModePercent};
constexpr int CheckBoxes[] = {GadgetSmooth, GadgetKeepOrientation, GadgetSendTo};

// Random bytes, but for 0x88 and 0x98: read as Windows-1252 they are the modifier letters U+02C6
// and U+02DC, which alone in an edit control crash Wine 8's text shaping (with the font that stands
// in for Arial), a plain EDIT control just as the program's own.
std::string Junk(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) {
        do
            c = static_cast<char>(rng());
        while (c == '\x88' || c == '\x98');
    }
    return s;
}

const std::string GoodLines = "/\r\n800\r\n600\r\n50\r\n50\r\nk-\r\nverkleinert\r\n";

std::string States(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// The main window opened afresh in a folder of its own, where the settings file is looked for
// first.
class BadSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::testing::SetCurrentFolder(work_.path().string()));
        LoadFontHeading();
    }
    void TearDown() override { ASSERT_TRUE(platform::testing::SetCurrentFolder(PQ_SOURCE_DIR)); }

    // Opens the window, loads `bytes` as the settings file; false when the window did not open.
    bool StartWith(const std::string& bytes) {
        WriteFile(work_.path() / persist::SettingsFileName, bytes);
        if (!OpenMainWindow(""))
            return false;
        persist::LoadSettings(false);
        DrainGadgetEvents();
        return true;
    }
    void Stop() {
        ui::CloseWindow(WindowMain);
        DrainGadgetEvents();
    }

    TempFolder work_;
};

}  // namespace

TEST_F(BadSettingsFile, StartsWithGadgetsInTheirRanges) {
    const struct {
        const char* what;
        std::string bytes;
        int quality;  // the track bar's expected position, -1 when any in range will do
    } cases[] = {
        {"empty file", "", 0},
        {"cut inside the third line", GoodLines.substr(0, 12), 0},
        {"cut inside the state bytes", GoodLines + States({0, 0, 1, 0}), 0},
        {"a line of 1 MiB", std::string(1 << 20, 'a') + "\r\n" + GoodLines, -1},
        {"1 MiB of digits as the pixel width", "/\r\n" + std::string(1 << 20, '9') + "\r\n", -1},
        {"1 MiB without a line end", std::string(1 << 20, 'x'), 0},
        {"4 KiB of binary junk", Junk(4096, 1), -1},
        {"1 MiB of binary junk", Junk(1 << 20, 2), -1},
        {"state bytes 0x80 and 0xFF",
         GoodLines + States({0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0x80}), 0},
        {"state bytes 0x7F",
         GoodLines + States({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}), 10},
        {"every option selected", GoodLines + States({1, 1, 1, 1, 1, 1, 2, 3, 4, 11}), 10},
        {"folder that does not exist", "/gibt/es/nicht/\r\n" + States({0, 1}), 0},
        {"folder climbing out of the root", "/../../../../\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartWith(c.bytes));
        int selected = 0;
        for (int option : Options) {
            const int state = ui::GetGadgetState(option);
            EXPECT_TRUE(state == 0 || state == 1) << "option " << option << ": " << state;
            selected += state;
        }
        EXPECT_LE(selected, 1) << "one option group, so at most one selected";
        for (int box : CheckBoxes) {
            const int state = ui::GetGadgetState(box);
            EXPECT_TRUE(state == 0 || state == 1) << "check box " << box << ": " << state;
        }
        const int quality = ui::GetGadgetState(GadgetQuality);
        EXPECT_GE(quality, 0);
        EXPECT_LE(quality, 10);
        if (c.quality >= 0) {
            EXPECT_EQ(quality, c.quality);
        }
        const std::string folder = ui::GetGadgetText(GadgetFolderTree);
        EXPECT_TRUE(folder.empty() || (folder.back() == '/' && fs::is_directory(folder)))
            << folder.substr(0, 200);

        // The next run reads options it can work with; the sizes neither overflow nor go
        // negative (UBSan would stop an overflow).
        ReadJobOptions();
        EXPECT_GE(JobOptions.jpegQuality, 0);
        EXPECT_LE(JobOptions.jpegQuality, 10);
        const TargetSize size = ComputeTargetSize(4000, 3000);
        EXPECT_GE(size.width, 0);
        EXPECT_GE(size.height, 0);

        // Saving writes a clean record, which loads back to the same gadgets.
        persist::SaveSettings();
        const auto saved = persist::ReadSettingsFile(persist::SettingsFilePath());
        ASSERT_TRUE(saved);
        for (std::size_t i = 0; i < persist::SettingsStateGadgets.size(); ++i)
            EXPECT_EQ(saved->states[i], ui::GetGadgetState(persist::SettingsStateGadgets[i]));
        EXPECT_EQ(saved->texts[0], folder);
        Stop();
    }
}
