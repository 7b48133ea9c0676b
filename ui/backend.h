// The one interface between the window layer's core and its back end (ui/qt/ on Linux, ui/win32/
// on Windows): the few things only a toolkit can do. The core keeps the numbers, threads, queues
// and groups; a back end knows its toolkit and nothing of the program. A window's calls are made
// on the thread that serves it: with Qt always the main thread; with Win32 the thread that opened
// it, which owns its messages. Nothing the core sets or creates is reported back as an event.
#pragma once

#include "ui/core.h"
#include "ui/gui.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ui::backend {

using detail::FontSpec;
using detail::Kind;
using detail::Native;

// The application: made once on the main thread; the program's name is all the toolkit gets.
void Start(const char* programName);
// Ends it; the core has closed every window first. Work posted and not yet run is dropped.
void Stop();
// From any thread: has `task` run on the main thread's next pass; false when not running.
bool PostToMain(std::function<void()> task);
// Whether a window is made and served by the thread that opens it (true: Win32, where a window's
// messages go to the thread that created it) or always by the main thread (false: Qt).
bool WindowsOnOpeningThread();
// A thread other than the main one is about to open its first window: from now until EndThread
// it takes work handed to it by PostToThread in its ProcessPending and Wait.
void ServeThread();
// The calling thread, which served windows, ends: every window it made is closed already; work
// handed to it and not yet run is dropped.
void EndThread();
// From any thread: has `task` run on the next pass of `thread` (one that ServeThread made ready,
// or the main thread); false when that thread takes no work. Work handed over is run there or
// dropped unrun.
bool PostToThread(std::thread::id thread, std::function<void()> task);
// The main thread or a served thread: handles what is pending for it (input, posted work) without
// waiting.
void ProcessPending();
// The same threads: sleeps until something is to be handled or `milliseconds` have passed, and
// handles what woke it.
void Wait(int milliseconds);

// A top-level window of that client size, shown and centred on the primary screen by its outer
// size (at least at the screen's edge). FrameCloseBox: a close box only; FrameTitleOnly: a title
// bar only. Close requests are reported through detail::CloseRequest and never close it.
// No window is larger than the free area of its screen (without task bars and panels), and none
// reaches beyond it: one that would be, at the screen's scale, shows its content smaller (Win32)
// or scrolling (Qt), every gadget within reach.
Native OpenWindow(int number, int clientWidth, int clientHeight, const std::string& title,
                  int frame);
void CloseWindow(Native window);  // with its gadgets
void SetWindowTitle(Native window, const std::string& title);
// PNG file bytes, for every window; on the main thread.
void SetApplicationIcon(const std::string& pngBytes);
// The client size of the largest window that fits the primary screen's available area, its
// frame taken off.
void AvailableClientSize(int& width, int& height);

struct GadgetSpec {
    int number = 0;
    Kind kind = Kind::Text;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;  // label-like gadgets and string fields; line breaks already as '\n'
    int flags = 0;     // TextLeft/TextCentre/TextRight, ButtonDefault, TrackBarTicks
    int minimum = 0;   // track bar range, already within 0..10000
    int maximum = 0;
    PixelView pixels;  // image gadget: copied, the caller keeps its pixels
};
// Creates and shows the gadget in the window, in the one typeface (GuiFace, GuiPoints). Creation
// order is Tab order.
Native CreateGadget(Native window, const GadgetSpec& spec);
void DestroyGadget(Native gadget);

// Text: label-like gadgets take the shown text (line breaks as '\n'); a string field its content
// (cursor at the start); the folder tree a path, walked by the rules of ui/folder_tree.h.
void SetGadgetText(Native gadget, Kind kind, const std::string& text);
// The string field's content, the list's current line, the folder tree's selected path.
std::string GadgetText(Native gadget, Kind kind);
// State: option and check box 0 or 1, track bar position (within its range), list's current line.
void SetGadgetState(Native gadget, Kind kind, int state);
int GadgetState(Native gadget, Kind kind);
void EnableGadget(Native gadget, bool enabled);
// List lines inserted at `position` (at the end when out of range), in their order, no scrolling.
void AddListLines(Native gadget, const std::vector<std::string>& lines, int position);
// A loaded font on one gadget; an absent face falls back to the system's sans-serif face.
void SetGadgetFont(Native gadget, const FontSpec& font);

// Message boxes with one OK button, the icon beside the text and the one typeface, all on the main
// thread. RunMessageBox
// waits in a nested loop; ShowMessageBox opens a box that blocks no other window and returns at
// once, `confirmed` running on the main thread once it is confirmed.
void RunMessageBox(const std::string& title, const std::string& text, MessageIcon icon);
void ShowMessageBox(const std::string& title, const std::string& text, MessageIcon icon,
                    std::function<void()> confirmed);
void DismissMessageBoxes();  // confirms every open box

}  // namespace ui::backend
