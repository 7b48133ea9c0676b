// The main event loop with the real toolkit's focus, keys and folder tree: the rows that pick the
// size mode, the help window's keys, Alt+F4, and the folder tree's choice that ends the pictures
// handed over.
#include "app/event_loop.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "common/numbers.h"
#include "event_loop_fixture.h"
#include "job/run.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace t = ui::testing;

namespace {

// A click into a field or typing into it chooses the field's mode; the keyboard focus coming into
// it by other means (Tab, the program, a window that is activated) does not.
TEST_F(EventLoopTest, ClickingOrTypingIntoASizeFieldSelectsItsModeTheFocusAloneDoesNot) {
    struct Case {
        const char* what;
        std::function<void()> act;
        int selected;
    };
    const Case cases[] = {
        {"focus into pixel width", [] { t::Focus(GadgetPixelWidth); }, GadgetPreset800},
        {"focus into percent width", [] { t::Focus(GadgetPercentWidth); }, GadgetPreset800},
        {"click into pixel width", [] { t::Click(GadgetPixelWidth); }, GadgetModePixel},
        {"click into percent height", [] { t::Click(GadgetPercentHeight); }, GadgetModePercent},
        {"typing into percent height", [] { t::Type(GadgetPercentHeight, "7"); },
         GadgetModePercent},
        {"typing into pixel height", [] { t::Type(GadgetPixelHeight, "1"); }, GadgetModePixel},
        {"focus, then a click into the focused field",
         [] {
             t::Focus(GadgetPixelHeight);
             t::Click(GadgetPixelHeight);
         },
         GadgetModePixel},
    };
    for (const Case& c : cases) {
        ui::SetGadgetState(GadgetPreset800, 1);
        t::Focus(GadgetPrefix);
        EXPECT_TRUE(RunPasses(5));
        c.act();
        EXPECT_TRUE(RunPasses(10));
        EXPECT_EQ(Selected(), c.selected) << c.what;
        // Leaving the field again changes nothing either.
        t::Focus(GadgetPrefix);
        EXPECT_TRUE(RunPasses(5));
        EXPECT_EQ(Selected(), c.selected) << c.what << ", after leaving";
    }
}

// A round of Tab and one of Shift+Tab from the prefix field pass every gadget that takes the
// focus in creation order, the size fields among them, and the preset stays chosen.
TEST_F(EventLoopTest, ARoundOfTabInEitherDirectionKeepsTheOrderAndTheChosenSize) {
    const std::vector<int> order = t::TabOrder(WindowMain);
    const auto from = std::find(order.begin(), order.end(), GadgetPrefix);
    ASSERT_NE(from, order.end());
    for (const int field :
         {GadgetPixelWidth, GadgetPixelHeight, GadgetPercentWidth, GadgetPercentHeight})
        ASSERT_NE(std::find(order.begin(), order.end(), field), order.end()) << field;
    t::Focus(GadgetPrefix);
    ASSERT_EQ(t::FocusedGadget(), GadgetPrefix);
    EXPECT_TRUE(RunPasses(5));

    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "Shift+Tab" : "Tab");
        std::vector<int> visited;
        for (std::size_t i = 0; i < order.size(); ++i) {
            t::PressKey(backward ? t::Key::ShiftTab : t::Key::Tab);
            EXPECT_TRUE(RunPasses(3));
            visited.push_back(t::FocusedGadget());
        }
        // The order from the prefix field on, round to it again.
        std::vector<int> expected;
        const std::size_t start = static_cast<std::size_t>(from - order.begin());
        for (std::size_t i = 1; i <= order.size(); ++i) {
            const std::size_t at =
                backward ? (start + order.size() - i) % order.size() : (start + i) % order.size();
            expected.push_back(order[at]);
        }
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(Selected(), GadgetPreset640);
    }
    EXPECT_EQ(ui::GetGadgetText(GadgetPixelWidth), "640") << "Tab typed nothing";
}

// Pictures handed over hold while their folder stays chosen, also when the user clicks it; the
// choice of another folder returns runs to whole folders for good, and the prompt to its question.
TEST_F(EventLoopTest, AnotherFolderInTheTreeEndsThePicturesHandedOver) {
    const testsupport::TempFolder base;
    const std::string root =
        platform::WithTrailingSeparator(std::filesystem::canonical(base.path()).string());
    std::filesystem::create_directories(root + "Urlaub");
    std::filesystem::create_directories(root + "Anderes");
    const std::string urlaub = root + "Urlaub" + platform::PathSeparator;
    const std::string anderes = root + "Anderes" + platform::PathSeparator;
    const std::string question = FolderPromptText(0, {});
    ui::SetGadgetText(GadgetFolderTree, urlaub);
    ASSERT_TRUE(TakeHandedOverPictures({urlaub, {"a.jpg", "b.jpg"}}));
    EXPECT_EQ(ui::GetGadgetText(GadgetPrompt), FolderPromptText(2, urlaub));

    ASSERT_TRUE(t::SelectFolderItem(GadgetFolderTree, urlaub));  // the same folder, clicked
    EXPECT_TRUE(RunPasses(5));
    EXPECT_EQ(HandedOverPictures(urlaub), (std::set<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(ui::GetGadgetText(GadgetPrompt), FolderPromptText(2, urlaub));

    ASSERT_TRUE(t::SelectFolderItem(GadgetFolderTree, anderes));
    EXPECT_TRUE(RunPasses(5));
    EXPECT_TRUE(HandedOverPictures(urlaub).empty());
    EXPECT_EQ(ui::GetGadgetText(GadgetPrompt), question);

    ASSERT_TRUE(t::SelectFolderItem(GadgetFolderTree, urlaub));  // back: still the whole folder
    EXPECT_TRUE(RunPasses(5));
    EXPECT_TRUE(HandedOverPictures(urlaub).empty());
    EXPECT_EQ(ui::GetGadgetText(GadgetPrompt), question);

    // A tree that does not show the pictures' folder takes nothing over.
    ui::SetGadgetText(GadgetFolderTree, anderes);
    EXPECT_FALSE(TakeHandedOverPictures({urlaub, {"a.jpg"}}));
    EXPECT_TRUE(HandedOverPictures(urlaub).empty());
}

// The help window has no close box; its one button answers Return and Escape as well.
TEST_F(EventLoopTest, ReturnOrEscapeClosesTheHelpWindow) {
    for (const t::Key key : {t::Key::Escape, t::Key::Return}) {
        SCOPED_TRACE(key == t::Key::Escape ? "Escape" : "Return");
        t::Click(GadgetHelp);
        EXPECT_TRUE(RunPasses(5));
        ASSERT_TRUE(ui::testing::IsWindowOpen(WindowHelp));
        EXPECT_TRUE(t::IsDefaultButton(GadgetHelpClose));
        t::PressKey(key);
        EXPECT_TRUE(RunPasses(5));
        EXPECT_FALSE(ui::testing::IsWindowOpen(WindowHelp));
    }
    // Return in the main window still means its own default button, not the help's.
    EXPECT_TRUE(t::IsDefaultButton(GadgetStart));
}

// Alt+F4 closes the main window wherever the keyboard focus is in it, the folder tree included.
TEST_F(EventLoopTest, AltF4EndsTheLoopWhereverTheFocusIs) {
    const testsupport::TempFolder dir;
    const std::string folder =
        platform::WithTrailingSeparator(std::filesystem::canonical(dir.path()).string());
    ui::SetGadgetText(GadgetFolderTree, folder);
    for (const int gadget : {GadgetFolderTree, GadgetPrefix, GadgetSmooth}) {
        SCOPED_TRACE(gadget);
        t::Focus(gadget);
        EXPECT_TRUE(RunPasses(5));
        ASSERT_TRUE(ui::testing::IsWindowOpen(WindowMain));
        EXPECT_EQ(t::FocusedGadget(), gadget);
        t::PressKey(t::Key::AltF4);
        bool ended = false;
        for (int i = 0; i < 20 && !ended; ++i)
            ended = !EventLoopPass(state_);
        EXPECT_TRUE(ended) << "Alt+F4 was lost";
        DrainGadgetEvents();
    }
}

}  // namespace
