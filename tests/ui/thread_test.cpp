// The window layer with a real second thread: its windows' events reach it alone, its reads see
// the main thread's current values, its message box leaves the main loop running, and its call
// still queued when the layer stops is dropped.
#include "ui/gui.h"

#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace t = ui::testing;

namespace {

// A letter and a number: "w7".
std::string Tagged(char letter, int number) {
    std::string text(1, letter);
    text += std::to_string(number);
    return text;
}

TEST(GuiThreads, AWindowsEventsGoToTheThreadThatOpenedIt) {
    ASSERT_TRUE(ui::OpenWindow(200, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::ButtonGadget(202, 10, 10, 80, 30, "Haupt");
    DrainGadgetEvents();

    std::atomic<bool> opened{false}, clicked{false}, finished{false};
    std::atomic<int> workerCode{-1}, workerGadget{-1}, workerGadgetAfter{-1};
    std::thread worker([&] {
        if (!ui::OpenWindow(210, 300, 200, "Fortschritt", ui::FrameTitleOnly)) {
            finished = true;
            return;
        }
        ui::ButtonGadget(211, 10, 10, 80, 30, "Abbrechen");
        opened = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const int code = ui::PollEvent();
            if (code != ui::EventNone) {
                workerCode = code;
                workerGadget = ui::EventGadgetNumber();
                break;
            }
            ui::Delay(1);
        }
        // The main window's click below must not reach this thread. The main thread has taken
        // that click from its own queue before it sets `clicked`, so it was queued, and for one
        // thread only, before this looks.
        while (!clicked)
            ui::Delay(1);
        workerGadgetAfter = ui::PollEvent() == ui::EventNone ? ui::EventGadgetNumber() : -2;
        ui::CloseWindow(210);
        finished = true;
    });

    ASSERT_TRUE(PumpUntil([&] { return opened.load(); }));
    EXPECT_EQ(t::GadgetWindow(211), 210);
    t::Click(211);
    std::vector<int> mainEvents;
    ASSERT_TRUE(PumpUntil([&] {
        for (int g : DrainGadgetEvents())
            mainEvents.push_back(g);
        return workerCode.load() != -1;
    }));
    EXPECT_EQ(workerCode.load(), ui::EventGadget);
    EXPECT_EQ(workerGadget.load(), 211);

    t::Click(202);
    EXPECT_EQ(ui::PollEvent(), ui::EventGadget);
    EXPECT_EQ(ui::EventGadgetNumber(), 202) << "each thread has its own last gadget";
    clicked = true;
    // The worker's last calls are carried out by this thread: keep polling until it is through.
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(mainEvents.empty()) << "the main thread saw the worker's click";
    EXPECT_EQ(workerGadgetAfter.load(), 211);
    EXPECT_FALSE(ui::testing::IsWindowOpen(210));
    ui::CloseWindow(200);
}

TEST(GuiThreads, AnotherThreadReadsAndWritesTheMainThreadsCurrentValues) {
    ASSERT_TRUE(ui::OpenWindow(220, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::StringGadget(221, 10, 10, 60, 20, "640");
    ui::OptionGadget(222, 10, 40, 90, 20, "a");
    ui::OptionGadget(223, 10, 60, 90, 20, "b");
    ui::ButtonGadget(224, 10, 90, 90, 30, "Los geht's");
    ui::SetGadgetText(221, "800");
    ui::SetGadgetState(223, 1);

    std::string text;
    int stateA = -1, stateB = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        text = ui::GetGadgetText(221);
        stateA = ui::GetGadgetState(222);
        stateB = ui::GetGadgetState(223);
        ui::SetGadgetText(224, "Bitte warten...");
        ui::DisableGadget(224, true);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(text, "800");
    EXPECT_EQ(stateA, 0);
    EXPECT_EQ(stateB, 1);
    EXPECT_EQ(ui::GetGadgetText(224), "Bitte warten...");
    EXPECT_FALSE(ui::testing::IsGadgetEnabled(224));
    EXPECT_TRUE(DrainGadgetEvents().empty());
    ui::CloseWindow(220);
}

TEST(GuiThreads, AWorkersMessageBoxLeavesTheMainLoopRunning) {
    ASSERT_TRUE(ui::OpenWindow(230, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::ButtonGadget(231, 10, 10, 80, 30, "Hilfe");
    DrainGadgetEvents();

    std::atomic<bool> returned{false};
    std::atomic<int> boxesWhenReturned{-1};
    std::thread worker([&] {
        ui::MessageRequester("Fertig", "Alles erledigt.\rZeile zwei");
        // A box still open here would be a return before its OK, however slow this thread is.
        boxesWhenReturned = static_cast<int>(t::OpenMessageBoxes().size());
        returned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return !t::OpenMessageBoxes().empty(); }));
    const auto boxes = t::OpenMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Fertig");
    EXPECT_EQ(boxes[0].text, "Alles erledigt.\nZeile zwei");

    // The main loop keeps passing and its window keeps answering while the box is up.
    int passes = 0;
    std::vector<int> seen;
    for (; passes < 200; ++passes) {
        if (passes == 100)
            t::Click(231);
        if (ui::PollEvent() == ui::EventGadget)
            seen.push_back(ui::EventGadgetNumber());
        ui::Delay(1);
    }
    EXPECT_EQ(seen, (std::vector<int>{231}));

    ui::DismissMessageBoxes();
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(boxesWhenReturned.load(), 0) << "the worker went on before its OK";
    EXPECT_TRUE(t::OpenMessageBoxes().empty());
    ui::CloseWindow(230);
}

TEST(GuiThreads, TheMainThreadsOwnMessageBoxStillServesOtherThreads) {
    ASSERT_TRUE(ui::OpenWindow(240, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::StringGadget(241, 10, 10, 60, 20, "k-");
    std::string seen;
    std::thread worker([&] {
        while (ui::testing::OpenMessageBoxes().empty())
            ui::Delay(1);
        seen = ui::GetGadgetText(241);  // served while the main thread waits in its box
        ui::DismissMessageBoxes();
    });
    ui::MessageRequester("Vorschau", "Keine Bilder gefunden.");  // returns once confirmed
    worker.join();
    EXPECT_EQ(seen, "k-");
    EXPECT_TRUE(t::OpenMessageBoxes().empty());
    ui::CloseWindow(240);
}

TEST(GuiThreads, TwoThreadsCallingEachOthersWindowsAtOnceBothGoOn) {
    // Each thread sets and reads the other's gadgets while the other does the same to its own:
    // whichever thread carries out a window's calls, neither may end up waiting for the other
    // while that one waits for it.
    ASSERT_TRUE(ui::OpenWindow(250, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::StringGadget(251, 10, 10, 100, 20, "");
    constexpr int Rounds = 60;
    std::atomic<bool> opened{false}, done{false}, finished{false};
    std::atomic<int> workerRounds{0};
    std::string lastSeenByWorker;
    std::thread worker([&] {
        if (!ui::OpenWindow(260, 300, 200, "Fortschritt", ui::FrameTitleOnly)) {
            done = true;
            finished = true;
            return;
        }
        ui::ListGadget(261, 10, 10, 280, 150);
        ui::TextGadget(262, 10, 170, 280, 20, "");
        opened = true;
        for (int i = 0; i < Rounds; ++i) {
            ui::SetGadgetText(251, Tagged('w', i));
            lastSeenByWorker = ui::GetGadgetText(251);
            ui::AddGadgetItems(261, -1, {Tagged('Z', i)});
            ui::PollEvent();
            workerRounds = i + 1;
        }
        // The main thread may still be reading this window: it stays until the main thread is
        // through.
        while (!done) {
            ui::PollEvent();
            ui::Delay(1);
        }
        ui::CloseWindow(260);
        finished = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return opened.load() || done.load(); }));
    ASSERT_TRUE(opened.load());
    int mainRounds = 0;
    int lastCount = 0;
    const bool through = PumpUntil([&] {
        if (mainRounds < Rounds) {
            ui::SetGadgetText(262, Tagged('m', mainRounds));
            const int count = ui::testing::CountGadgetItems(261);
            EXPECT_GE(count, lastCount) << "the list only grows";
            lastCount = count;
            ++mainRounds;
        }
        return mainRounds == Rounds && workerRounds.load() == Rounds;
    });
    EXPECT_EQ(ui::GetGadgetText(262), Tagged('m', Rounds - 1));
    EXPECT_EQ(ui::testing::CountGadgetItems(261), Rounds);
    done = true;
    // The worker's last call may need this thread.
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(through) << "main " << mainRounds << ", worker " << workerRounds.load();
    EXPECT_EQ(lastSeenByWorker, Tagged('w', Rounds - 1));
    EXPECT_FALSE(ui::testing::IsWindowOpen(260));
    ui::CloseWindow(250);
}

TEST(GuiThreads, AWorkerWaitingForItsOkStillAnswersForItsWindow) {
    // The progress window's thread shows the final message and waits for its OK with the window
    // still open: the window keeps answering, the main window is not locked.
    ASSERT_TRUE(ui::OpenWindow(270, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::ButtonGadget(271, 10, 10, 80, 30, "Vorschau");
    DrainGadgetEvents();
    std::atomic<bool> returned{false}, finished{false};
    std::atomic<int> workerEvent{-1}, boxesWhenReturned{-1};
    std::thread worker([&] {
        if (!ui::OpenWindow(280, 300, 200, "Fortschritt", ui::FrameTitleOnly)) {
            finished = true;
            return;
        }
        ui::ListGadget(281, 10, 10, 280, 150);
        ui::ButtonGadget(282, 100, 170, 90, 25, "Abbrechen");
        ui::AddGadgetItems(281, -1, {"a.jpg", "b.jpg", "c.jpg"});
        ui::MessageRequester("Fertig", "3 Bilder");
        boxesWhenReturned = static_cast<int>(t::OpenMessageBoxes().size());
        returned = true;
        // A click made while the box was up is this thread's, and waits in its queue.
        workerEvent = ui::PollEvent() == ui::EventGadget ? ui::EventGadgetNumber() : 0;
        ui::CloseWindow(280);
        finished = true;
    });
    ASSERT_TRUE(PumpUntil([] { return !t::OpenMessageBoxes().empty(); }));
    EXPECT_EQ(ui::testing::CountGadgetItems(281), 3);
    EXPECT_EQ(ui::testing::GetGadgetItemText(281, 2), "c.jpg");
    t::Click(282);
    t::Click(271);
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{271}));
    ui::DismissMessageBoxes();
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(boxesWhenReturned.load(), 0) << "the worker went on before its OK";
    EXPECT_EQ(workerEvent.load(), 282);
    EXPECT_FALSE(ui::testing::IsWindowOpen(280));
    ui::CloseWindow(270);
}

TEST(GuiThreads, ACallStillQueuedWhenTheLayerStopsIsDroppedAndGetsItsDefault) {
    // The main thread takes no events while a worker's call waits for it, then stops the layer:
    // the call is dropped unrun and the worker goes on with the default. The state is shared, so
    // that a worker left hanging can be let go without the test's frame.
    ASSERT_TRUE(ui::OpenWindow(290, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::StringGadget(291, 10, 10, 100, 20, "gesetzt");
    struct Shared {
        std::atomic<bool> calling{false}, returned{false};
        std::string seen = "nichts";
    };
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared] {
        shared->calling = true;
        shared->seen = ui::GetGadgetText(291);
        shared->returned = true;
    });
    while (!shared->calling)
        std::this_thread::yield();
    // Time for its call to be queued; Qt's queue cannot be asked whether it is. A worker slower
    // than that finds the layer stopped and gets the default at once, so the checks below hold
    // either way: they prove that a dropped call lets its caller go with the default, not how it
    // came to be dropped. The fake back end's test of this case waits for the queued call itself
    // (tests/ui/fake/core_thread_test.cpp).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(shared->returned.load()) << "the call ran without the main thread";
    ui::Stop();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shared->returned && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool returned = shared->returned;
    if (returned)
        worker.join();
    else
        worker.detach();
    ui::Start("pq-test");  // for the tests after this one in the same program
    ASSERT_TRUE(returned) << "the worker still waits for a call the stopped layer dropped";
    EXPECT_EQ(shared->seen, "");
    EXPECT_FALSE(ui::testing::IsWindowOpen(290));
}

}  // namespace
