// The tests' driver of the window layer over a real toolkit: the layer's gadgets as a user sees
// them, and the clicks, edits and close requests a user makes, so that the tests name no toolkit.
// One implementation per back end (tests/ui/qt/driver.cpp, tests/ui/win32/driver.cpp), picked by
// the build; what reads only the layer's own registry is shared (tests/ui/driver.cpp).
#pragma once

#include "ui/gui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

bool IsWindowOpen(int window);
std::string GetWindowTitle(int window);
bool IsGadgetEnabled(int gadget);
void AddGadgetItem(int gadget, int position, const std::string& text);  // one list line
int CountGadgetItems(int gadget);
std::string GetGadgetItemText(int gadget, int index);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

struct FontInfo {
    std::string family;  // the face actually used
    double points = 0;
    bool bold = false;
    int pixels = 0;  // its height on the screen in device pixels
};

struct WindowLook {
    bool open = false;
    bool visible = false;
    bool closeBox = false;
    bool minimiseBox = false;
    bool maximiseBox = false;
    bool resizable = false;
    Geometry client;  // client area on the screen
    Geometry outer;   // frame included
    // The area its gadgets lie on, in their units: the client size the program asked for, also
    // where the window shows it smaller or scrolling (as it would not fit the screen otherwise).
    int contentWidth = 0;
    int contentHeight = 0;
};

// "text", "frame", "option", "button", "string", "checkbox", "trackbar", "list", "image",
// "foldertree"; "" when there is no such gadget.
std::string GadgetKind(int gadget);
Geometry GadgetGeometry(int gadget);
int GadgetWindow(int gadget);  // -1 when there is no such gadget
FontInfo GadgetFont(int gadget);
// The shown text fits the gadget's box in its font; for the folder tree, every shown item's name
// shows whole.
bool GadgetTextFits(int gadget);
int GadgetAlignment(int gadget);  // TextLeft, TextCentre or TextRight
bool IsDefaultButton(int gadget);
int TrackBarMinimum(int gadget);
int TrackBarMaximum(int gadget);
bool TrackBarHasTicks(int gadget);
std::string ShownText(int gadget);
// The colour an image gadget shows at a pixel of its picture, as 0xRRGGBB; -1 outside it.
long ImagePixel(int gadget, int x, int y);  // as displayed, line breaks as '\n'
// The gadgets of a window that Tab visits, in the order it visits them.
std::vector<int> TabOrder(int window);
// Whether Tab stops at every option of a group (Linux) or, as Windows' dialogs do, only at the
// selected one, or at the first while none is selected, the arrow keys moving within the group.
bool TabStopsAtEveryOption();
WindowLook LookOfWindow(int window);
Geometry PrimaryScreen();

// On the screen in its own device pixels: the primary screen's free area (without task bars and
// panels), a window with its frame, and the part of a gadget that shows now (empty when it is
// scrolled out of view).
Geometry FreeAreaPixels();
Geometry WindowPixels(int window);
Geometry GadgetPixels(int gadget);
// Device pixels per pixel of the program's window sizes on the primary screen: 2 at 192 dpi.
double ScreenScale();

// The user's doings; events follow as they would from a real user.
// Button, option, check box, image; a string field: a mouse click into it (the focus comes first).
void Click(int gadget);
void Type(int gadget, const std::string& text);  // key presses into a string field
void Focus(int gadget);                          // the keyboard focus moves into it
void MoveTrackBar(int gadget, int value);
bool SelectFolderItem(int gadget, const std::string& path);  // "" is the top item
// A click on the expand mark of the path's item: a closed folder opens, an open one closes. False
// when no item has the path.
bool ToggleFolderItem(int gadget, const std::string& path);
void ClearFolderSelection(int gadget);
void RequestClose(int window);  // the close box, Alt+F4 or the window manager's menu
// A mouse click into the middle of the gadget as the window system delivers it: the window is
// activated first, as a click-to-focus desktop does, and a window that a modal box blocks gets
// nothing.
void UserClick(int gadget);
// Some window is modal, so the others ignore the user.
bool ModalWindowOpen();
void PressReturn(int window);
// The Down or Up arrow key pressed where the keyboard focus is.
void PressArrow(bool down);
// A key pressed where the keyboard focus is, taken as the program takes a user's key press.
// Alt+F4 on Linux is the window manager's: it asks the active window to close.
enum class Key { Tab, ShiftTab, Return, Escape, AltF4, F5 };
void PressKey(Key key);
// The gadget that has the keyboard focus; -1 when none has.
int FocusedGadget();

// The list gadget as it stands.
struct ListLook {
    int lines = 0;
    int topRow = -1;         // the line at the top of the visible part
    int verticalScroll = 0;  // the vertical scroll bar's position
    int lineWidth = 0;       // the width the list gives each line
    int reachableWidth = 0;  // how far the horizontal scroll bar reaches, view included
    int widestText = 0;      // the widest line's text in the list's font
};
ListLook LookOfList(int gadget);

// What the list gadget does with the lines it already holds while more arrive, seen from outside
// it for as long as the watch lives: how often it went back to a line to measure it. With Qt, the
// style asked for a line's size (the list takes the frame around a line from the style once per
// font); with Win32, a line read back from the list box (the list measures each line as it
// arrives and never reads one back). A list that measures again on each add does this once per add
// or more, one that goes over all its lines on each add many thousand times over a long run. Made
// on the main thread while the list exists; `watching` false when it was not.
class ListWork {
  public:
    explicit ListWork(int list);
    ~ListWork();
    ListWork(const ListWork&) = delete;
    ListWork& operator=(const ListWork&) = delete;
    bool watching() const;
    long linesRevisited() const;

  private:
    struct Watch;
    std::shared_ptr<Watch> watch_;
};

// The folder tree's inside.
std::vector<std::string> FoldersRead(int gadget);  // folders whose sub-folders have been read
// Names shown below the item of the path (trailing '/'); `found` false when no item has it.
std::vector<std::string> FolderItemChildren(int gadget, const std::string& path, bool* found);
bool FolderItemHasExpandMark(int gadget, const std::string& path);
bool FolderItemExpanded(int gadget, const std::string& path);
// The top item's name, then the path of each item below it.
std::vector<std::string> FolderTreeTop(int gadget);
// The side of the folder tree's icons in device pixels.
int FolderTreeIconPixels(int gadget);

// Puts a window on a screen of `dpi` dots per inch, as the system does when the user drags it to
// such a screen, and tells whether the window took the new scale itself; false where the toolkit
// scales every window for it (nothing is changed then).
bool MoveWindowToDpi(int window, int dpi);

struct MessageBoxInfo {
    std::string title;
    std::string text;
    FontInfo font;           // of the text
    bool iconShown = false;  // a sign beside the text
    MessageIcon icon = MessageIcon::Information;
};
std::vector<MessageBoxInfo> OpenMessageBoxes();

// Runs `each` on the main thread every `milliseconds` while it takes events, also from inside
// the program's own waits and loops, for as long as the ticker lives.
class Ticker {
  public:
    Ticker(int milliseconds, std::function<void()> each);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

  private:
    struct Timer;
    std::unique_ptr<Timer> timer_;
};

// The lines of a list gadget at the moment its window closes, counted by the thread that closes
// it while the toolkit takes the window down (its gadgets still there). Made on the main thread
// while the window is open; `watching` false when it was not. lines() is -1 until the window has
// closed.
class ListAtClose {
  public:
    ListAtClose(int window, int list);
    ~ListAtClose();
    ListAtClose(const ListAtClose&) = delete;
    ListAtClose& operator=(const ListAtClose&) = delete;
    bool watching() const;
    int lines() const;

  private:
    struct Watch;
    std::shared_ptr<Watch> watch_;
};

// What a desktop theme does: its font for the whole program and for each kind of widget.
void SetThemeFont(const std::string& face, double points);

// What the toolkit was handed at the start: the number of arguments, and whether they turned
// the layout right to left.
int ToolkitArgumentCount();
bool LayoutRightToLeft();

}  // namespace ui::testing
