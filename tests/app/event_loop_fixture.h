// Test fixture: the main window as at start-up and the main event loop's state, run pass by pass.
#pragma once

#include "app/event_loop.h"
#include "common/numbers.h"
#include "main_window_fixture.h"
#include "ui/gui.h"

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
