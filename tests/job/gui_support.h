// GUI support for the job's window tests: the window layer started once per test program, a
// stand-in main window holding the gadgets the job reads, and pumping of the main thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "ui/gui.h"

namespace jobtest {

class UiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ui::Start("pq-job-test"); }
    void TearDown() override { ui::Stop(); }
};

inline ::testing::Environment* const uiEnvironment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// The main window's gadgets that the job reads and sets, with the program's numbers, kinds and
// start values.
inline void OpenJobMainWindow(const std::string& folder) {
    ui::OpenWindow(0, 538, 459, "Pixelquetscher", ui::FrameCloseBox);
    ui::FolderTreeGadget(0, 10, 50, 250, 360);
    ui::OptionGadget(3, 290, 80, 90, 20, "320x240");
    ui::OptionGadget(4, 290, 100, 90, 20, "640x480");
    ui::OptionGadget(5, 290, 120, 90, 20, "800x600");
    ui::OptionGadget(6, 290, 140, 90, 20, "1024x768");
    ui::OptionGadget(7, 290, 170, 100, 20, "Pixel:");
    ui::OptionGadget(8, 290, 200, 100, 20, "Prozent:");
    ui::StringGadget(9, 400, 170, 50, 20, "640");
    ui::StringGadget(10, 470, 170, 50, 20, "480");
    ui::StringGadget(11, 400, 200, 50, 20, "50");
    ui::StringGadget(12, 470, 200, 50, 20, "50");
    ui::ButtonGadget(13, 220, 420, 90, 30, "Los geht's", ui::ButtonDefault);
    ui::CheckBoxGadget(27, 290, 235, 110, 20, "Kantenglättung");
    ui::CheckBoxGadget(28, 290, 255, 180, 20, "Seitenverhältnis retten");
    ui::ButtonGadget(33, 450, 235, 70, 20, "Vorschau");
    ui::TrackBarGadget(17, 370, 290, 150, 20, 0, 10, ui::TrackBarTicks);
    ui::StringGadget(22, 450, 350, 60, 20, "k-");
    ui::StringGadget(24, 450, 380, 60, 20, "verkleinert");
    ui::SetGadgetState(4, 1);
    ui::SetGadgetState(17, 8);
    ui::SetGadgetState(27, 1);
    ui::SetGadgetState(28, 1);
    ui::SetGadgetText(0, folder);
}

// Keeps the main thread taking events, as the program's loop does, until `done` holds or the
// time is up; `each` runs on every pass.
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

}  // namespace jobtest
