// The window core's threads over the fake back end, once with windows served by the thread that
// opens them (as Win32 does) and once by the main thread (as Qt does): a window's events reach the
// thread that opened it, calls between threads reach the thread that serves the window and are
// made there alone, two threads waiting for each other's windows both go on, a window closed while
// another thread works on it, a call still queued when the layer stops.
#include "tests/ui/fake/fake.h"
#include "ui/core.h"
#include "ui/gui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fake = ui::fake;

namespace {

// Long enough for a stuck thread to show as a failure rather than a hung test; every wait below
// ends on a definite event well before it.
constexpr auto Patience = std::chrono::seconds(20);

// The calling thread takes its events and served work (as the program's loops do) until `done`.
bool PollUntil(const std::function<bool()>& done, const std::function<void(int)>& onEvent = {}) {
    const auto end = std::chrono::steady_clock::now() + Patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        const int code = ui::PollEvent();
        if (code != ui::EventNone && onEvent)
            onEvent(code);
        else if (code == ui::EventNone)
            ui::WaitForEvent(5);
    }
    return true;
}

// A letter and a number: "w7".
std::string Tagged(char letter, int number) {
    std::string text(1, letter);
    text += std::to_string(number);
    return text;
}

std::string ServingName(const ::testing::TestParamInfo<fake::Serving>& info) {
    return info.param == fake::Serving::OpeningThread ? "OnOpeningThread" : "OnMainThread";
}

class CoreThreads : public ::testing::TestWithParam<fake::Serving> {
  protected:
    void SetUp() override {
        fake::SetServing(GetParam());
        ui::Start("pq-fake");
        fake::ClearCalls();
    }
    void TearDown() override {
        ui::Stop();
        EXPECT_TRUE(fake::WrongThreadCalls().empty())
            << "a call reached a window on another thread than its own: "
            << fake::WrongThreadCalls().front();
    }
    bool OnOpeningThread() const { return GetParam() == fake::Serving::OpeningThread; }
};

INSTANTIATE_TEST_SUITE_P(Fake, CoreThreads,
                         ::testing::Values(fake::Serving::OpeningThread, fake::Serving::MainThread),
                         ServingName);

TEST_P(CoreThreads, AWindowsEventsGoToTheThreadThatOpenedIt) {
    ASSERT_TRUE(ui::OpenWindow(200, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::ButtonGadget(202, 10, 10, 80, 30, "Haupt");
    std::atomic<bool> opened{false}, mainTookItsClick{false};
    std::atomic<int> workerGadget{-1}, workerAfter{-1};
    std::thread worker([&] {
        if (!ui::OpenWindow(210, 300, 200, "Fortschritt", ui::FrameTitleOnly))
            return;
        ui::ButtonGadget(211, 10, 10, 80, 30, "Abbrechen");
        opened = true;
        PollUntil([&] { return workerGadget != -1; },
                  [&](int code) {
                      workerGadget = code == ui::EventGadget ? ui::EventGadgetNumber() : -3;
                  });
        // The main window's click was queued for the main thread before it took it: nothing of
        // it can still come here.
        PollUntil([&] { return mainTookItsClick.load(); });
        workerAfter = ui::PollEvent() == ui::EventNone ? ui::EventGadgetNumber() : -2;
        ui::CloseWindow(210);
    });
    ASSERT_TRUE(PollUntil([&] { return opened.load(); }));
    EXPECT_EQ(fake::Window(210).thread,
              OnOpeningThread() ? worker.get_id() : std::this_thread::get_id());
    ASSERT_TRUE(fake::Click(211));
    std::vector<int> mainSaw;
    ASSERT_TRUE(PollUntil([&] { return workerGadget != -1; },
                          [&](int) { mainSaw.push_back(ui::EventGadgetNumber()); }));
    EXPECT_EQ(workerGadget.load(), 211);

    ASSERT_TRUE(fake::Click(202));
    int mainGadget = -1;
    ASSERT_TRUE(PollUntil([&] { return mainGadget != -1; },
                          [&](int code) {
                              if (code == ui::EventGadget)
                                  mainGadget = ui::EventGadgetNumber();
                          }));
    EXPECT_EQ(mainGadget, 202) << "each thread has its own last gadget";
    mainTookItsClick = true;
    ASSERT_TRUE(PollUntil([&] { return !fake::Window(210).open; }));
    worker.join();
    EXPECT_TRUE(mainSaw.empty()) << "the main thread saw the worker's click";
    EXPECT_EQ(workerAfter.load(), 211);
    ui::CloseWindow(200);
}

// OnThread both ways at once: neither thread may end up waiting for the other while that one
// waits for it (Await keeps a waiting thread serving its windows).
TEST_P(CoreThreads, TwoThreadsCallingEachOthersWindowsAtOnceBothGoOn) {
    ASSERT_TRUE(ui::OpenWindow(250, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::StringGadget(251, 10, 10, 100, 20, "");
    constexpr int Rounds = 200;
    std::atomic<bool> opened{false}, mainThrough{false};
    std::atomic<int> workerRounds{0};
    std::string lastSeenByWorker;
    std::thread worker([&] {
        if (!ui::OpenWindow(260, 300, 200, "Fortschritt", ui::FrameTitleOnly))
            return;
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
        // The main thread may still be reading this window.
        PollUntil([&] { return mainThrough.load(); });
        ui::CloseWindow(260);
    });
    ASSERT_TRUE(PollUntil([&] { return opened.load(); }));
    int lastCount = 0;
    for (int i = 0; i < Rounds; ++i) {
        ui::SetGadgetText(262, Tagged('m', i));
        EXPECT_EQ(ui::GetGadgetText(262), Tagged('m', i));
        const int count = static_cast<int>(fake::Gadget(261).lines.size());
        EXPECT_GE(count, lastCount) << "the list only grows";
        lastCount = count;
        ui::PollEvent();
    }
    EXPECT_TRUE(PollUntil([&] { return workerRounds == Rounds; }))
        << "worker " << workerRounds.load();
    EXPECT_EQ(fake::Gadget(261).lines.size(), static_cast<std::size_t>(Rounds));
    mainThrough = true;
    ASSERT_TRUE(PollUntil([&] { return !fake::Window(260).open; }));
    worker.join();
    EXPECT_EQ(lastSeenByWorker, Tagged('w', Rounds - 1));
    EXPECT_EQ(fake::Gadget(251).text, Tagged('w', Rounds - 1));
    ui::CloseWindow(250);
}

// A worker's message box opens on the main thread without a nested loop; the worker waits for
// its OK (Await), its own window still answering, and the main thread's window keeps its events.
TEST_P(CoreThreads, AWorkerWaitingForItsOkStillAnswersForItsWindow) {
    ASSERT_TRUE(ui::OpenWindow(270, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::ButtonGadget(271, 10, 10, 80, 30, "Vorschau");
    std::atomic<bool> returned{false};
    std::atomic<int> workerEvent{-1}, boxesWhenReturned{-1};
    std::thread worker([&] {
        if (!ui::OpenWindow(280, 300, 200, "Fortschritt", ui::FrameTitleOnly))
            return;
        ui::ListGadget(281, 10, 10, 280, 150);
        ui::ButtonGadget(282, 100, 170, 90, 25, "Abbrechen");
        ui::AddGadgetItems(281, -1, {"a.jpg", "b.jpg", "c.jpg"});
        ui::MessageRequester("Fertig", "3 Bilder\rZeile zwei");
        // A box still open here would be a return before its OK, however slow this thread is.
        boxesWhenReturned = static_cast<int>(fake::OpenBoxes().size());
        returned = true;
        // A click made while the box was up is this thread's, and waits in its queue.
        PollUntil(
            [&] { return workerEvent != -1; },
            [&](int code) { workerEvent = code == ui::EventGadget ? ui::EventGadgetNumber() : 0; });
        ui::CloseWindow(280);
    });
    ASSERT_TRUE(PollUntil([] { return !fake::OpenBoxes().empty(); }));
    const std::vector<fake::Box> boxes = fake::OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Fertig");
    EXPECT_EQ(boxes[0].text, "3 Bilder\nZeile zwei");
    EXPECT_FALSE(boxes[0].nested) << "a worker's box must not stop the main loop";
    // Served while the worker waits for its OK.
    EXPECT_EQ(ui::GetGadgetText(282), "Abbrechen");
    ui::SetGadgetText(282, "Schließen");
    EXPECT_EQ(fake::Gadget(282).text, "Schließen");
    ASSERT_TRUE(fake::Click(282));
    ASSERT_TRUE(fake::Click(271));
    int mainGadget = -1;
    ASSERT_TRUE(PollUntil([&] { return mainGadget != -1; },
                          [&](int) { mainGadget = ui::EventGadgetNumber(); }));
    EXPECT_EQ(mainGadget, 271);
    ui::DismissMessageBoxes();
    ASSERT_TRUE(PollUntil([&] { return !fake::Window(280).open; }));
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(boxesWhenReturned.load(), 0) << "the worker went on before its OK";
    EXPECT_EQ(workerEvent.load(), 282);
    ui::CloseWindow(270);
}

// The main thread's own box waits in a nested loop that still takes the work other threads hand
// to it.
TEST_P(CoreThreads, TheMainThreadsOwnMessageBoxStillServesOtherThreads) {
    ASSERT_TRUE(ui::OpenWindow(240, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::StringGadget(241, 10, 10, 60, 20, "k-");
    std::string seen;
    bool nested = false;
    std::thread worker([&] {
        while (fake::OpenBoxes().empty())
            std::this_thread::yield();
        nested = fake::OpenBoxes().front().nested;
        seen = ui::GetGadgetText(241);  // served while the main thread waits in its box
        ui::DismissMessageBoxes();
    });
    ui::MessageRequester("Vorschau", "Keine Bilder gefunden.");  // returns once confirmed
    worker.join();
    EXPECT_TRUE(nested);
    EXPECT_EQ(seen, "k-");
    EXPECT_TRUE(fake::OpenBoxes().empty());
    ui::CloseWindow(240);
}

// The main thread closes the worker's window while the worker works on it: each call is carried
// out whole or finds no window (WithServed), the worker's later calls change nothing and give
// defaults, and nothing reaches a closed window.
TEST_P(CoreThreads, AWindowClosedWhileItsWorkerFillsItLeavesTheWorkerCallingNothing) {
    std::atomic<bool> opened{false}, closed{false}, done{false};
    std::atomic<int> callsAfterClose{0};
    std::string textAfterClose = "nicht gelesen";
    std::thread worker([&] {
        if (!ui::OpenWindow(300, 300, 200, "Fortschritt", ui::FrameTitleOnly))
            return;
        ui::ListGadget(301, 10, 10, 280, 150);
        ui::TextGadget(302, 10, 170, 280, 20, "0");
        opened = true;
        for (int i = 0; !closed; ++i) {
            ui::AddGadgetItems(301, -1, {Tagged('B', i)});
            ui::SetGadgetText(302, std::to_string(i));
            ui::PollEvent();
        }
        // Closed for certain now: these calls find no window.
        const std::size_t before = fake::Calls().size();
        ui::AddGadgetItems(301, -1, {"zu spät"});
        ui::SetGadgetText(302, "zu spät");
        textAfterClose = ui::GetGadgetText(302);
        callsAfterClose = static_cast<int>(fake::Calls().size() - before);
        done = true;
    });
    ASSERT_TRUE(PollUntil([&] { return opened.load(); }));
    // Let the worker fill a few lines, then close its window from here.
    ASSERT_TRUE(PollUntil([&] { return fake::Gadget(301).lines.size() >= 5; }));
    ui::CloseWindow(300);
    EXPECT_FALSE(fake::Window(300).open);
    EXPECT_FALSE(fake::Gadget(301).found);
    closed = true;
    ASSERT_TRUE(PollUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(callsAfterClose.load(), 0) << "a call reached the back end for a closed window";
    EXPECT_EQ(textAfterClose, "");
}

// A call handed to a window's thread that closes the window before it takes the call, while
// another thread opens one of the same number: the call follows the window to its new thread
// (WithServed) and is carried out there.
TEST_P(CoreThreads, ACallFollowsAWindowReopenedByAnotherThread) {
    if (!OnOpeningThread())
        GTEST_SKIP() << "every window is the main thread's: none can move";
    std::atomic<bool> firstOpened{false}, callQueued{false}, firstClosed{false},
        secondOpened{false}, callReturned{false};
    std::string textOnSecond;
    std::thread first([&] {
        ui::OpenWindow(310, 300, 200, "Erstes", ui::FrameTitleOnly);
        ui::StringGadget(311, 10, 10, 100, 20, "eins");
        firstOpened = true;
        // Takes nothing until the call for it is queued; then closes the window on its own
        // stack, before the call, and takes the call only once the number is open elsewhere.
        while (!callQueued)
            std::this_thread::yield();
        ui::CloseWindow(310);
        firstClosed = true;
        while (!secondOpened)
            std::this_thread::yield();
        ui::PollEvent();  // runs the queued call: the window is no longer this thread's
    });
    ASSERT_TRUE(PollUntil([&] { return firstOpened.load(); }));
    const std::thread::id firstId = first.get_id();
    std::thread second([&] {
        while (!firstClosed)
            std::this_thread::yield();
        ui::OpenWindow(310, 300, 200, "Zweites", ui::FrameTitleOnly);
        ui::StringGadget(311, 10, 10, 100, 20, "zwei");
        secondOpened = true;
        PollUntil([&] { return callReturned.load(); });
        textOnSecond = fake::Gadget(311).text;
        ui::CloseWindow(310);
    });
    std::thread caller([&] {  // serves no window
        ui::SetGadgetText(311, "gefolgt");
        callReturned = true;
    });
    ASSERT_TRUE(PollUntil([&] { return fake::PendingWork(firstId) == 1; }));
    callQueued = true;
    first.join();
    caller.join();
    second.join();
    EXPECT_EQ(textOnSecond, "gefolgt");
}

// The main thread takes no work while a worker's call waits for it, then stops the layer: the
// call is dropped unrun and the worker goes on with the default.
TEST_P(CoreThreads, ACallStillQueuedWhenTheLayerStopsIsDroppedAndGetsItsDefault) {
    ASSERT_TRUE(ui::OpenWindow(290, 300, 200, "Haupt", ui::FrameCloseBox));
    ui::StringGadget(291, 10, 10, 100, 20, "gesetzt");
    std::promise<std::string> seen;
    auto result = seen.get_future();
    std::thread worker([&] { seen.set_value(ui::GetGadgetText(291)); });
    // Queued for the main thread, which has not taken it.
    const auto end = std::chrono::steady_clock::now() + Patience;
    while (fake::PendingWork(std::this_thread::get_id()) == 0 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_EQ(fake::PendingWork(std::this_thread::get_id()), 1);
    EXPECT_NE(result.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the call ran without the main thread";
    ui::Stop();
    ASSERT_EQ(result.wait_for(Patience), std::future_status::ready)
        << "the worker still waits for a call the stopped layer dropped";
    worker.join();
    EXPECT_EQ(result.get(), "");
    ui::Start("pq-fake");  // for TearDown
    EXPECT_FALSE(fake::Window(290).open);
}

}  // namespace
