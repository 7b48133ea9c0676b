// The main event loop pass by pass: the help window's rows, the end on a close request, the help
// button's blink by pass count, and the quiet waits between passes that stand for passes. Rules
// that need no toolkit: run over the real one and over the fake back end. What needs the real
// toolkit's focus, keys and folder tree: event_loop_keys_test.cpp.
#include "app/event_loop.h"

#include "app/main_window.h"
#include "common/numbers.h"
#include "event_loop_fixture.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace t = ui::testing;

namespace {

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
    // A loop without quiet waits takes 1800 rounds. Other programs' windows on the same display
    // wake a sound loop now and then: under Wine, beside other tests' windows, some 190 times
    // in these 1.8 seconds; alone, under a hundred.
    EXPECT_LT(rounds, 600) << "the loop woke about once per millisecond";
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
