// A worker's windows under Win32 are its own: made and served by it without the main thread, gone
// with it, and left alone by the main thread's modal box.
#include "ui/gui.h"

#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <string>
#include <thread>

namespace t = ui::testing;

namespace {

// This program's top-level window of that title (tests of other programs may show windows of the
// same title at the same time); nullptr when there is none.
HWND WindowTitled(const wchar_t* title) {
    struct Search {
        const wchar_t* title;
        HWND found;
    } search{title, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            wchar_t text[64] = {};
            GetWindowTextW(hwnd, text, 64);
            if (process == GetCurrentProcessId() && std::wcscmp(text, s->title) == 0) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The thread that made it; 0 when there is no such window.
DWORD ThreadOfWindowTitled(const wchar_t* title) {
    HWND hwnd = WindowTitled(title);
    return hwnd ? GetWindowThreadProcessId(hwnd, nullptr) : 0;
}

TEST(Win32Threads, AWorkersWindowIsMadeAndServedByTheWorkerAlone) {
    ASSERT_TRUE(ui::OpenWindow(300, 300, 200, "Hauptfenster", ui::FrameCloseBox));
    EXPECT_EQ(ThreadOfWindowTitled(L"Hauptfenster"), GetCurrentThreadId());

    std::atomic<bool> finished{false};
    DWORD workerThread = 0, madeBy = 0;
    int listed = -1, event = -1, gadget = -1;
    std::string count;
    std::thread worker([&] {
        workerThread = GetCurrentThreadId();
        if (ui::OpenWindow(310, 400, 340, "Arbeiterfenster", ui::FrameTitleOnly)) {
            madeBy = ThreadOfWindowTitled(L"Arbeiterfenster");
            ui::ListGadget(311, 10, 10, 380, 280);
            ui::ButtonGadget(312, 155, 300, 90, 30, "Abbrechen");
            ui::TextGadget(313, 10, 306, 140, 20, "");
            ui::AddGadgetItems(311, -1, {"a.jpg", "b.jpg"});
            ui::SetGadgetText(313, "2 von 9");
            listed = ui::testing::CountGadgetItems(311);
            count = ui::GetGadgetText(313);
            t::Click(312);
            event = ui::PollEvent();
            gadget = ui::EventGadgetNumber();
            ui::CloseWindow(310);
        }
        finished = true;
    });
    // The main thread takes no message and runs no call meanwhile: the worker must get through
    // on its own.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool alone = finished;
    if (!alone)
        PumpUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_TRUE(alone) << "the worker's window needed the main thread";
    EXPECT_NE(workerThread, GetCurrentThreadId());
    EXPECT_EQ(madeBy, workerThread);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(count, "2 von 9");
    EXPECT_EQ(event, ui::EventGadget);
    EXPECT_EQ(gadget, 312);
    EXPECT_FALSE(ui::testing::IsWindowOpen(310));
    EXPECT_EQ(ThreadOfWindowTitled(L"Arbeiterfenster"), 0u);
    EXPECT_TRUE(DrainGadgetEvents().empty()) << "the main thread saw the worker's click";
    ui::CloseWindow(300);
}

TEST(Win32Threads, AThreadThatEndsTakesItsWindowsWithIt) {
    // The system destroys a thread's windows when it ends; the layer forgets them with it, so
    // their numbers are free and no call reaches a window that is gone.
    std::thread worker([] {
        ASSERT_TRUE(ui::OpenWindow(320, 200, 100, "Vergessen", ui::FrameTitleOnly));
        ui::ButtonGadget(321, 10, 10, 80, 30, "OK");
    });
    worker.join();
    EXPECT_FALSE(ui::testing::IsWindowOpen(320));
    EXPECT_EQ(t::GadgetKind(321), "");
    EXPECT_EQ(ui::GetGadgetText(321), "");
    EXPECT_EQ(ThreadOfWindowTitled(L"Vergessen"), 0u);
    // The number opens again, now on the main thread.
    ASSERT_TRUE(ui::OpenWindow(320, 200, 100, "Wieder", ui::FrameTitleOnly));
    EXPECT_EQ(ThreadOfWindowTitled(L"Wieder"), GetCurrentThreadId());
    ui::CloseWindow(320);
}

TEST(Win32Threads, TheMainThreadsModalBoxLeavesAWorkersWindowAnswering) {
    // A modal box disables its own thread's windows only: the progress window stays enabled, and
    // its thread takes the click on "Abbrechen" while the main thread waits in its box.
    ASSERT_TRUE(ui::OpenWindow(330, 300, 200, "Haupt unter der Box", ui::FrameCloseBox));
    std::atomic<bool> opened{false};
    bool mainDisabled = false, workerEnabled = false;
    int gadget = -1;
    std::thread worker([&] {
        if (!ui::OpenWindow(340, 300, 200, "Fortschritt neben der Box", ui::FrameTitleOnly))
            return;
        ui::ButtonGadget(341, 10, 10, 90, 30, "Abbrechen");
        opened = true;
        while (t::OpenMessageBoxes().empty())
            ui::Delay(1);
        mainDisabled = !IsWindowEnabled(WindowTitled(L"Haupt unter der Box"));
        workerEnabled = IsWindowEnabled(WindowTitled(L"Fortschritt neben der Box"));
        t::Click(341);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gadget == -1 && std::chrono::steady_clock::now() < end) {
            if (ui::PollEvent() == ui::EventGadget)
                gadget = ui::EventGadgetNumber();
            ui::Delay(1);
        }
        ui::DismissMessageBoxes();
        ui::CloseWindow(340);
    });
    ASSERT_TRUE(PumpUntil([&] { return opened.load(); }));
    ui::MessageRequester("Pixelquetscher", "Einen Augenblick");  // returns once confirmed
    worker.join();
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(workerEnabled);
    EXPECT_EQ(gadget, 341);
    EXPECT_TRUE(IsWindowEnabled(WindowTitled(L"Haupt unter der Box")));
    ui::CloseWindow(330);
}

}  // namespace
