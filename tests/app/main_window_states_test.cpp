// The main window's states as built at start-up: the start values, the option group of presets
// and modes, the start folder. Rules that need no toolkit: run over the real one and over the fake
// back end; the window's look is main_window_test.cpp's.
#include "app/main_window.h"

#include "common/numbers.h"
#include "main_window_fixture.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace t = ui::testing;

namespace {

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, StartValues) {
    struct State {
        int gadget, state;
    };
    for (const State s : {State{3, 0}, State{4, 1}, State{5, 0}, State{6, 0}, State{7, 0},
                          State{8, 0}, State{17, 8}, State{27, 1}, State{28, 1}, State{29, 1}})
        EXPECT_EQ(ui::GetGadgetState(s.gadget), s.state) << s.gadget;
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), "") << "no start folder: nothing selected";
    EXPECT_TRUE(DrainGadgetEvents().empty()) << "start values raise no event";
}

TEST_F(MainWindowTest, PresetsAndModesAreOneGroupThatMayBeEmpty) {
    auto selected = [] {
        std::vector<int> on;
        for (int g = GadgetPreset320; g <= GadgetModePercent; ++g) {
            if (ui::GetGadgetState(g))
                on.push_back(g);
        }
        return on;
    };
    EXPECT_EQ(selected(), (std::vector<int>{4}));
    ui::SetGadgetState(GadgetModePixel, 1);
    EXPECT_EQ(selected(), (std::vector<int>{7}));
    ui::SetGadgetState(GadgetModePixel, 0);
    EXPECT_EQ(selected(), (std::vector<int>{}));
    t::Click(GadgetPreset1024);
    EXPECT_EQ(selected(), (std::vector<int>{6}));
}

TEST_F(MainWindowTest, StartFolderIsSelected) {
    const testsupport::TempFolder dir;
    const std::string folder =
        platform::WithTrailingSeparator(std::filesystem::canonical(dir.path()).string());
    ui::CloseWindow(WindowMain);
    ASSERT_TRUE(OpenMainWindow(folder));
    EXPECT_EQ(ui::GetGadgetText(GadgetFolderTree), folder);
}

}  // namespace
