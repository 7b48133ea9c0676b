// The window layer's rules as the program uses them: close requests, windows opened again, option
// groups, list lines and each window's events in its own queue. They need no toolkit: run over
// the real one and over the fake back end; looks, fonts, focus and keys are gui_test.cpp's.
#include "ui/gui.h"

#include "gui_fixture.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace t = ui::testing;

namespace {

// Only window 102 has a close box, so only its request reaches the queue, and even then the window
// stays visible until the program calls CloseWindow.
TEST(GuiWindows, CloseRequestsReportOnlyWithACloseBoxAndNeverCloseByThemselves) {
    ASSERT_TRUE(ui::OpenWindow(102, 200, 100, "Mit Schließfeld", ui::FrameCloseBox));
    ASSERT_TRUE(ui::OpenWindow(103, 200, 100, "Ohne", ui::FrameTitleOnly));
    // Empties the queue first, so the polls below see only what the two close requests raise.
    DrainGadgetEvents();

    t::RequestClose(103);
    // Window 103 is FrameTitleOnly: its close request is dropped without any event.
    EXPECT_EQ(ui::PollEvent(), ui::EventNone);
    EXPECT_TRUE(t::LookOfWindow(103).visible);

    t::RequestClose(102);
    EXPECT_EQ(ui::PollEvent(), ui::EventCloseWindow);
    // A single request gives a single EventCloseWindow and nothing after it.
    EXPECT_EQ(ui::PollEvent(), ui::EventNone);
    EXPECT_TRUE(t::LookOfWindow(102).visible);

    ui::CloseWindow(102);
    ui::CloseWindow(103);
}

// Clicks in window 105 are still queued when it closes; they go with it, along with its close
// request, while the click in window 106 survives.
TEST(GuiWindows, EventsNobodyTookGoWithTheirWindow) {
    ASSERT_TRUE(ui::OpenWindow(105, 200, 100, "Fortschritt", ui::FrameCloseBox));
    ui::ButtonGadget(151, 10, 10, 80, 30, "Abbrechen");
    ASSERT_TRUE(ui::OpenWindow(106, 200, 100, "Bleibt", ui::FrameCloseBox));
    ui::ButtonGadget(152, 10, 10, 80, 30, "Bleibt");
    DrainGadgetEvents();
    t::Click(151);
    t::Click(152);
    t::RequestClose(105);
    ui::CloseWindow(105);
    // Only 152 is left: 151's click and 105's close request were dropped by CloseWindow.
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{152}));
    ui::CloseWindow(106);
}

TEST(GuiWindows, ReopeningANumberReplacesTheWindowAndItsGadgets) {
    ASSERT_TRUE(ui::OpenWindow(104, 200, 100, "Alt", ui::FrameTitleOnly));
    ui::ButtonGadget(150, 10, 10, 80, 30, "Alt");
    // Same number 104 again: the old window's title and its gadget 150 are gone, not moved over.
    ASSERT_TRUE(ui::OpenWindow(104, 220, 120, "Neu", ui::FrameTitleOnly));
    EXPECT_EQ(ui::testing::GetWindowTitle(104), "Neu");
    EXPECT_EQ(t::GadgetKind(150), "");
    // Gadget number 150 is free again and now belongs to the new window.
    ui::ButtonGadget(150, 10, 10, 80, 30, "Neu");
    EXPECT_EQ(ui::GetGadgetText(150), "Neu");
    EXPECT_EQ(t::GadgetWindow(150), 104);
    ui::CloseWindow(104);
    EXPECT_EQ(t::GadgetKind(150), "");
    // After CloseWindow the number no longer selects a window.
    EXPECT_FALSE(ui::UseWindow(104));
}

TEST_F(GuiTest, OptionGroupsFollowCreationAndMayBeEmpty) {
    ui::OptionGadget(140, 10, 10, 90, 20, "a");
    ui::OptionGadget(141, 10, 30, 90, 20, "b");
    ui::OptionGadget(142, 10, 50, 90, 20, "c");
    // A non-option gadget ends a group: 140 to 142 form one group, 144 and 145 another.
    ui::TextGadget(143, 10, 70, 90, 20, "trennt");
    ui::OptionGadget(144, 10, 90, 90, 20, "d");
    ui::OptionGadget(145, 10, 110, 90, 20, "e");
    auto states = [] {
        std::vector<int> s;
        for (int g : {140, 141, 142, 144, 145})
            s.push_back(ui::GetGadgetState(g));
        return s;
    };
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0, 0}));

    ui::SetGadgetState(141, 1);
    // Any non-zero state selects; 7 reads back as 1.
    ui::SetGadgetState(144, 7);
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 0, 1, 0})) << "groups are apart";
    ui::SetGadgetState(142, 1);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1, 1, 0}));
    // 140 is not selected, so clearing it leaves 142 selected.
    ui::SetGadgetState(140, 0);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1, 1, 0})) << "0 clears only this one";
    ui::SetGadgetState(142, 0);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 1, 0})) << "a group can be empty";
    // States set by the program raise no events, unlike the clicks below.
    EXPECT_TRUE(DrainGadgetEvents().empty());

    t::Click(145);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0, 1}));
    t::Click(145);  // a click on the selected option keeps it selected
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0, 1}));
    t::Click(140);
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 0, 0, 1}));
    // Every click raises an event, even the second click on an option that was already selected.
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{145, 145, 140}));
}

TEST_F(GuiTest, ListLines) {
    ui::ListGadget(170, 10, 10, 200, 100);
    ui::testing::AddGadgetItem(170, -1, "/b/eins.jpg");
    ui::testing::AddGadgetItem(170, -1, "/b/zwei.png");
    // Index -1 appends; index 0 inserts in front, pushing the other lines down.
    ui::testing::AddGadgetItem(170, 0, "/b/null.bmp");
    ASSERT_EQ(ui::testing::CountGadgetItems(170), 3);
    EXPECT_EQ(ui::testing::GetGadgetItemText(170, 0), "/b/null.bmp");
    EXPECT_EQ(ui::testing::GetGadgetItemText(170, 2), "/b/zwei.png");
    // Past the last line the text is empty rather than an error.
    EXPECT_EQ(ui::testing::GetGadgetItemText(170, 3), "");
}

TEST_F(GuiTest, EventsOfWindowsGoToTheirOwnQueue) {
    ui::ButtonGadget(198, 10, 10, 80, 30, "A");
    t::Click(198);
    EXPECT_EQ(ui::PollEvent(), ui::EventGadget);
    EXPECT_EQ(ui::EventGadgetNumber(), 198);
    EXPECT_EQ(ui::PollEvent(), ui::EventNone);
    // EventNone does not reset the gadget number of the last gadget event.
    EXPECT_EQ(ui::EventGadgetNumber(), 198) << "kept until the next gadget event";
}

}  // namespace
