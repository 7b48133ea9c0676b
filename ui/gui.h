// The program's numbered windows and gadgets, over the platform's toolkit (Qt 6 Widgets on
// Linux, Win32 on Windows). Nothing of the toolkit shows above this header: callers name windows,
// gadgets and fonts by number and exchange plain UTF-8 texts (the folder tree's text is the file
// system's own bytes).
//
// Threads: a window's events go to the thread that opened it, and PollEvent / EventGadgetNumber
// work on the calling thread's own queue. Which thread carries out the calls on a window is the
// toolkit's: Qt's widgets all live on the main thread; a Win32 window lives on the thread that
// opened it, which takes its messages in its own PollEvent. A call made on another thread than
// the window's is carried out on the window's thread while the caller waits; a waiting thread
// that has windows of its own keeps serving them meanwhile, so two threads may wait for each
// other's windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

constexpr int EventNone = 0;
constexpr int EventGadget = 13100;
constexpr int EventCloseWindow = 16;

// Window frames.
constexpr int FrameCloseBox = 1;   // title bar with a close box only: no minimise, maximise, sizing
constexpr int FrameTitleOnly = 0;  // title bar only; every close request is ignored

// Text alignment flags (text gadgets).
constexpr int TextLeft = 0;
constexpr int TextCentre = 1;
constexpr int TextRight = 2;
constexpr int ButtonDefault = 1;  // push button flag: the window's default button (Return)
constexpr int ButtonCancel = 2;   // push button flag: the window's cancel button (Escape)
constexpr int TrackBarTicks = 1;  // track bar flag: a tick mark at every whole value

// Creates the application object; once, on the main thread, before anything else. The toolkit
// gets the program's name alone: the program's arguments are its own, never the toolkit's
// options.
void Start(const char* programName);
// Closes every window, releases fonts and the application object.
void Stop();

// Opens a window with the given client (inner) size, centred on the primary screen. An open
// window of the same number is closed first. Gadgets created afterwards on this thread go into it.
bool OpenWindow(int window, int clientWidth, int clientHeight, const std::string& title, int frame);
void CloseWindow(int window);  // nothing happens when it is not open
// The client size of the largest window that fits the primary screen's available area (without
// panels, docks and the window's own frame), in the units of window sizes.
void AvailableClientSize(int& width, int& height);
void SetWindowTitle(int window, const std::string& title);
// Directs the following gadget creations of the calling thread to the window.
bool UseWindow(int window);
// The program's own icon for every window, as PNG file bytes.
void SetApplicationIcon(const std::string& pngBytes);

// Gadget creation in the calling thread's current window. A CR in a text is shown as a line break.
void TextGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                int flags = TextLeft);
void FrameGadget(int gadget, int x, int y, int width, int height, const std::string& text);
// Options created one right after another form one exclusive group.
void OptionGadget(int gadget, int x, int y, int width, int height, const std::string& text);
void ButtonGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                  int flags = 0);
void StringGadget(int gadget, int x, int y, int width, int height, const std::string& text);
void CheckBoxGadget(int gadget, int x, int y, int width, int height, const std::string& text);
void TrackBarGadget(int gadget, int x, int y, int width, int height, int minimum, int maximum,
                    int flags = 0);
void ListGadget(int gadget, int x, int y, int width, int height);
// 8-bit RGB pixels (R, G, B, 3 bytes each) that the caller owns; rows lie `stride` bytes apart.
struct PixelView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};
// Shows a copy of the pixels (nothing for an empty view); a click on it is a gadget event.
void ImageGadget(int gadget, int x, int y, int width, int height, PixelView pixels);
void FolderTreeGadget(int gadget, int x, int y, int width, int height);

std::string GetGadgetText(int gadget);
void SetGadgetText(int gadget, const std::string& text);  // raises no event
int GetGadgetState(int gadget);
void SetGadgetState(int gadget, int state);  // normalised by the gadget; raises no event
void DisableGadget(int gadget, bool disabled);
// List lines from `position` on (at the end when out of range), in one call: a worker handing
// its lines over in batches to a window of the main thread waits for it once per batch.
void AddGadgetItems(int gadget, int position, const std::vector<std::string>& lines);

// The one typeface of every window: all gadgets, lists, fields and message boxes show their texts
// in it, whatever font the desktop's theme sets. The windows' boxes were drawn for Arial at 8
// points. Each back end names its face: on Linux the Arial-metric Liberation Sans at 7.5 points
// (10 pixels at 96 dots per inch of device-independent pixels), the size at which every text fits
// its box ("JPEG-Qualität:" in its 70 pixels is the tightest); on Windows Arial at 8 points. No
// gadget shrinks its text to fit.
extern const char GuiFace[];
extern const double GuiPoints;

bool LoadFont(int font, const std::string& face, double points, bool bold);
void SetGadgetFont(int gadget, int font);

// The sign beside a message box's text: a report, or a warning (something was refused or failed).
enum class MessageIcon { Information, Warning };

// A modal message box with one OK button; returns when it is confirmed. From a worker thread the
// main thread opens it without a nested event loop and keeps running.
void MessageRequester(const std::string& title, const std::string& text,
                      MessageIcon icon = MessageIcon::Information);
// Confirms every message box that is open, so that a waiting worker can go on (shutdown).
void DismissMessageBoxes();

// What the user did to the gadget of the last gadget event the calling thread took.
enum class EventType {
    Click,      // a button, option, check box or image clicked; a mouse click into a string
                // field (also when it had the focus already) or into the folder tree
    Change,     // a string field's text edited, the track bar moved, a selection changed
    Focus,      // a string field gained the keyboard focus, by whatever means
    LostFocus,  // a string field lost it
};

int PollEvent();
int EventGadgetNumber();
EventType EventGadgetType();  // kept, like the number, until the next gadget event
void Delay(int milliseconds);
// On the main thread (and a thread that has Win32 windows of its own): sleeps until the toolkit
// has something to handle (input, a call from another thread, a timer) or `milliseconds` have
// passed, and returns the whole milliseconds slept, at most `milliseconds`. Returns 0 at once when
// the calling thread's queue holds an event. Takes no event itself. On other threads the same as
// Delay.
int WaitForEvent(int milliseconds);

}  // namespace ui
