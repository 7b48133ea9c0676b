// The main event loop: one event per pass, handed on by gadget number; the help button blinks.
#pragma once

struct EventLoopState {
    int BlinkCounter = 0;  // passes since the last reset
};

// One pass of the loop. False when the pass took EventCloseWindow, so the loop ends.
bool EventLoopPass(EventLoopState& state);

// Passes until the main window's close box is used.
void RunEventLoop();
