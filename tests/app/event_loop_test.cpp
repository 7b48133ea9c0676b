// The main event loop pass by pass: the rows that pick the size mode, the help window's rows,
// the end on a close request, the help button's blink by pass count, and the quiet waits between
// passes that stand for passes.
#include "app/event_loop.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "common/numbers.h"
#include "job/run.h"
#include "main_window_fixture.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace t = ui::testing;

namespace {

class EventLoopTest : public MainWindowFixture {
  protected:
    // Runs passes until the events that are waiting have been handled.
    bool RunPasses(int passes) {
        for (int i = 0; i < passes; ++i) {
            if (!EventLoopPass(state_))
                return false;
        }
        return true;
    }
    int Selected() const {
        int on = -1;
        for (int g = GadgetPreset320; g <= GadgetModePercent; ++g) {
            if (ui::GetGadgetState(g))
                on = on == -1 ? g : -2;
        }
        return on;
    }
    EventLoopState state_;
};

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

TEST_F(EventLoopTest, TextsSetByTheProgramSelectNoMode) {
    ui::SetGadgetText(GadgetPixelWidth, "1000");
    ui::SetGadgetText(GadgetPercentHeight, "20");
    EXPECT_TRUE(RunPasses(5));
    EXPECT_EQ(Selected(), GadgetPreset640);
}

TEST_F(EventLoopTest, OtherGadgetsPassWithoutAction) {
    t::Click(GadgetSmooth);
    t::MoveTrackBar(GadgetQuality, 3);
    t::Click(GadgetPreset320);
    t::Type(GadgetPrefix, "x");
    EXPECT_TRUE(RunPasses(8));
    EXPECT_EQ(Selected(), GadgetPreset320);
    EXPECT_EQ(ui::GetGadgetState(GadgetSmooth), 0);
    EXPECT_EQ(ui::GetGadgetState(GadgetQuality), 3);
    EXPECT_FALSE(ui::testing::IsWindowOpen(WindowHelp));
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

TEST_F(EventLoopTest, HelpOpensOnceAndItsButtonClosesIt) {
    t::Click(GadgetHelp);
    EXPECT_TRUE(RunPasses(3));
    ASSERT_TRUE(ui::testing::IsWindowOpen(WindowHelp));
    t::Click(GadgetHelp);
    EXPECT_TRUE(RunPasses(3));
    EXPECT_TRUE(ui::testing::IsWindowOpen(WindowHelp));
    EXPECT_EQ(t::GadgetWindow(GadgetHelpClose), WindowHelp);

    t::Click(GadgetHelpClose);
    EXPECT_TRUE(RunPasses(3));
    EXPECT_FALSE(ui::testing::IsWindowOpen(WindowHelp));
    EXPECT_TRUE(t::LookOfWindow(WindowMain).visible);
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

TEST_F(EventLoopTest, TheCloseBoxEndsTheLoopAndLeavesTheWindowStanding) {
    EXPECT_TRUE(RunPasses(3));
    t::RequestClose(WindowMain);
    EXPECT_FALSE(EventLoopPass(state_));
    EXPECT_TRUE(t::LookOfWindow(WindowMain).visible);
}

TEST_F(EventLoopTest, HelpButtonBlinksByPassCount) {
    const std::string on = "» Hilfe «";
    const std::string off = "»" + std::string(9, ' ') + "«";  // nine blanks between
    // The text after each of these passes, counted from the start of the loop.
    struct Mark {
        int pass;
        const std::string& text;
    };
    const Mark marks[] = {{1, on},    {899, on},   {900, off},  {1799, off}, {1800, on},
                          {2699, on}, {2700, off}, {3599, off}, {3600, on}};
    int pass = 0;
    for (const Mark& m : marks) {
        EXPECT_TRUE(RunPasses(m.pass - pass));
        pass = m.pass;
        EXPECT_EQ(ui::GetGadgetText(GadgetHelp), m.text) << "after pass " << pass;
    }
    EXPECT_EQ(state_.BlinkCounter, 0);
}

// As RunEventLoop goes: a pass, then a quiet wait. The text changes exactly at passes 900 and
// 1800, with the quiet milliseconds counted as passes, and the loop gets there in a few long
// sleeps rather than one pass per millisecond.
TEST_F(EventLoopTest, QuietWaitsKeepTheBlinkOnItsPass) {
    const std::string on = "» Hilfe «";
    int rounds = 0;
    int offAt = -1;
    while (rounds < 5000) {
        ++rounds;
        SkipQuietPasses(state_);
        ASSERT_TRUE(EventLoopPass(state_));
        const bool off = ui::GetGadgetText(GadgetHelp) != on;
        if (offAt < 0 && off)
            offAt = state_.BlinkCounter;
        if (offAt >= 0 && !off)
            break;
    }
    EXPECT_EQ(offAt, 900);
    EXPECT_EQ(state_.BlinkCounter, 0);  // back on at pass 1800, which resets the count
    EXPECT_LT(rounds, 100) << "the loop woke about once per millisecond";
}

TEST_F(EventLoopTest, AWaitingEventEndsTheQuietWaitAtOnce) {
    t::Click(GadgetHelp);
    SkipQuietPasses(state_);
    EXPECT_EQ(state_.BlinkCounter, 0);
    EXPECT_TRUE(RunPasses(1));
    EXPECT_TRUE(ui::testing::IsWindowOpen(WindowHelp));
}

// A batch run's thread has its window calls carried out by the main thread and waits for them:
// the quiet wait must end for such a call, not only at the next blink.
TEST_F(EventLoopTest, ACallFromAnotherThreadEndsTheQuietWait) {
    std::atomic<bool> done = false;
    std::thread worker([&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ui::SetGadgetText(GadgetPrefix, "w-");
        done = true;
    });
    // The text, not `done`: the worker sets `done` only once it has been scheduled again, and
    // by then the main thread may have begun the next wait.
    const auto carriedOut = [] { return ui::GetGadgetText(GadgetPrefix) == "w-"; };
    while (!carriedOut() && state_.BlinkCounter < 899)
        SkipQuietPasses(state_);
    const int counted = state_.BlinkCounter;
    while (!done)  // only reached when the wait above did not end for the call
        ui::PollEvent();
    worker.join();
    EXPECT_LT(counted, 899) << "the call waited for the end of the quiet wait";
    EXPECT_EQ(ui::GetGadgetText(GadgetPrefix), "w-");
}

}  // namespace
