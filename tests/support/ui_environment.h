// Test support for the window tests: the window layer started once per test program and stopped
// at its end, and the main thread kept taking events as the program's loop does.
#pragma once

#include "ui/gui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

class UiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ui::Start("pq-test"); }
    void TearDown() override { ui::Stop(); }
};

inline ::testing::Environment* const uiEnvironment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// Keeps the main thread polling, as the program's loop does, until `done` holds or the time is
// up; `each` runs on every pass. Events of the main thread's windows that arrive meanwhile are
// taken.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& each = {},
                      int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (each)
            each();
        ui::PollEvent();
        ui::Delay(1);
    }
    return true;
}

// Takes the main thread's pending events; returns the gadget numbers of the gadget events.
inline std::vector<int> DrainGadgetEvents() {
    std::vector<int> gadgets;
    for (int code = ui::PollEvent(); code != ui::EventNone; code = ui::PollEvent()) {
        if (code == ui::EventGadget)
            gadgets.push_back(ui::EventGadgetNumber());
    }
    return gadgets;
}
