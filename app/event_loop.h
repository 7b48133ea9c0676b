// The main event loop: one event per pass, handed on by gadget number; the help button blinks.
#pragma once

struct EventLoopState {
    int BlinkCounter = 0;  // passes since the last reset
};

// One pass of the loop. False when the pass took EventCloseWindow, so the loop ends.
bool EventLoopPass(EventLoopState& state);

// Between passes while nothing happens: waits for the next event, but no longer than until the
// pass that changes the help button's text, and counts each millisecond waited as one pass.
void SkipQuietPasses(EventLoopState& state);

// Passes until the main window's close box is used.
void RunEventLoop();
