// A back end of the window layer without a toolkit, for the core's own tests: it implements
// ui/backend.h with plain records, serves each thread's posted work in that thread's own passes,
// records what the core asks of it and lets a test raise the user's events. Nothing in it depends
// on time but the bounded waits the core itself asks for.
#pragma once

#include "ui/gui.h"

#include <string>
#include <thread>
#include <vector>

namespace ui::fake {

// How windows are served, chosen before ui::Start: by the thread that opens them (as with Win32)
// or always by the main thread (as with Qt).
enum class Serving { OpeningThread, MainThread };
void SetServing(Serving serving);

// A gadget as the fake holds it; `found` false when no gadget of that number is open.
struct GadgetRecord {
    bool found = false;
    int window = -1;
    std::string text;
    int state = 0;
    bool enabled = true;
    std::vector<std::string> lines;  // list gadget
};
GadgetRecord Gadget(int number);
// The title of an open window; `open` false when none of that number is open.
struct WindowRecord {
    bool open = false;
    std::string title;
    std::thread::id thread;  // the thread that made it and on which every call on it came
    int clientWidth = 0;     // as the core asked for it
    int clientHeight = 0;
    int frame = FrameTitleOnly;
};
WindowRecord Window(int number);

// What the core asked of the back end, one line a call, in order: "OpenWindow 200", "CloseWindow
// 200", "CreateGadget 201", "SetGadgetText 201", "AddListLines 261 1" (number of lines) …
std::vector<std::string> Calls();
void ClearCalls();
// Calls on a window or gadget made on another thread than the one that made it: a real toolkit
// may crash or hang on them. Each as "CALL NUMBER".
std::vector<std::string> WrongThreadCalls();

// The user's doings, handed to the thread that serves the window as a window system queues input:
// they take effect in that thread's next pass (its PollEvent, its waits); a gadget disabled by
// then ignores them. False when no such gadget or window is open.
bool Click(int gadget);
bool Edit(int gadget, const std::string& text);  // a string field's new text, then a change
bool Move(int gadget, int value);                // a track bar's new position, then a change
bool RequestClose(int window);

// Message boxes that are open, oldest first.
struct Box {
    std::string title;
    std::string text;
    MessageIcon icon = MessageIcon::Information;
    bool nested = false;  // opened in a nested loop of the main thread (RunMessageBox)
};
std::vector<Box> OpenBoxes();
// Work handed to a thread (PostToMain, PostToThread) and not yet taken: lets a test wait for a
// call to be queued rather than for time to pass.
int PendingWork(std::thread::id thread);

}  // namespace ui::fake
