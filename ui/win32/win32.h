// Inner parts of the Win32 back end, shared by its files: what a window and a gadget keep beside
// their HWND, the one typeface per DPI, and texts between UTF-8 and UTF-16. Only ui/win32/ and
// the tests' driver over Win32 include this.
#pragma once

#include "ui/backend.h"
#include "ui/core.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::win32 {

struct TreeData;  // folder_tree.cpp
struct WindowData;

// A gadget's control and what it needs beyond the core's record.
struct GadgetData {
    HWND hwnd = nullptr;
    WindowData* window = nullptr;
    detail::Kind kind = detail::Kind::Text;
    int number = 0;
    int id = 0;                            // the control's identifier within its window
    int flags = 0;                         // as created: ButtonDefault, ButtonCancel …
    RECT box{};                            // at 96 dpi, as the program gave it
    std::optional<detail::FontSpec> font;  // a loaded font; none for the one typeface
    bool quiet = false;                    // the program itself is changing it: nothing is reported
    int trackPosition = 0;                 // the track bar's position last reported or set
    int listWidest = 0;                    // the list's widest line in pixels
    // Image gadget: the picture as a bottom-up 24-bit DIB, rows padded to four bytes.
    std::vector<std::uint8_t> dib;
    int imageWidth = 0;
    int imageHeight = 0;
    std::unique_ptr<TreeData> tree;
    GadgetData();
    ~GadgetData();
    GadgetData(const GadgetData&) = delete;
    GadgetData& operator=(const GadgetData&) = delete;
};

// A top-level window.
struct WindowData {
    HWND hwnd = nullptr;
    int number = 0;
    int frame = 0;
    UINT dpi = 96;  // its screen's: the frame's scale
    // The scale of its content: the screen's DPI, or less where the window would not fit the free
    // area of its screen at that DPI.
    UINT layoutDpi = 96;
    int clientWidth = 0;  // at 96 dpi
    int clientHeight = 0;
    int nextId = 100;
    // The gadget that had the keyboard focus when the window was last deactivated: it gets it back
    // when the window is active again, as in a dialog.
    HWND lastFocus = nullptr;
    std::vector<std::unique_ptr<GadgetData>> gadgets;
    GadgetData* Find(HWND control) const;
};

// The program's open numbered windows, of every thread: whether a window is one of them (the
// message loop's dialog keys), all of them (the icon), and those the calling thread made (a modal
// box disables them).
bool IsProgramWindow(HWND hwnd);
std::vector<HWND> ProgramWindows();
std::vector<HWND> CallingThreadsWindows();
inline WindowData* AsWindow(detail::Native native) {
    return static_cast<WindowData*>(native);
}
inline GadgetData* AsGadget(detail::Native native) {
    return static_cast<GadgetData*>(native);
}

// UTF-8 to UTF-16 and back; invalid UTF-8 shows as U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// The text of a window or control.
std::wstring WindowTextOf(HWND hwnd);

// 96-dpi pixels at the given DPI.
inline int Scale(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}
// The one typeface (GuiFace, GuiPoints) or a loaded font at a DPI; made once and kept until Stop.
HFONT GuiFont(UINT dpi);
HFONT FontFor(const detail::FontSpec& spec, UINT dpi);
// The points a font of GuiFont or FontFor was made for; 0 for any other font.
double FontPoints(HFONT font);
// The DPI of the primary screen, where windows open.
UINT PrimaryDpi();
// The primary screen's rectangle in physical pixels.
RECT PrimaryScreen();
// The free area (without the task bar) of the screen a window is on, or of the primary screen for
// none, in physical pixels.
RECT FreeArea(HWND window);
HICON ProgramIcon(bool small);

// Gadgets: places a gadget's control at its window's DPI, in its font.
void PlaceGadget(GadgetData& g);
// A WM_COMMAND / WM_NOTIFY / WM_HSCROLL of a window's control; true when it was handled.
bool GadgetCommand(WindowData& w, HWND control, int code);
bool GadgetNotify(WindowData& w, NMHDR* header, LRESULT* result);
void GadgetScroll(WindowData& w, HWND control);
// The default button (Return) and the cancel button (Escape) of a window, if it has one that is
// enabled.
GadgetData* DefaultButton(const WindowData& w);
GadgetData* CancelButton(const WindowData& w);

// The text gadget's window class (text.cpp); its style's SS_LEFT, SS_CENTER or SS_RIGHT aligns it.
inline constexpr wchar_t TextClass[] = L"PixelquetscherText";
void RegisterTextClass();
// A text's lines as a text gadget wraps them at `width` pixels in the font selected into `dc`, and
// the size they take.
std::vector<std::wstring> WrapLines(HDC dc, const std::wstring& text, int width);
SIZE TextSize(HDC dc, const std::wstring& text, int width);
// How far a line drawn from x = 0 in the DC's font reaches, as the system draws it (a control's
// way, without the advances of the measure): under Wine some sizes of a face reach past their
// measured width.
int InkWidth(HDC dc, const std::wstring& text);

// The image gadget's window class.
void RegisterImageClass();
void PaintImage(const GadgetData& g, HDC dc);

// Folder tree (folder_tree.cpp): a tree view whose one root is the top item ("Computer") holding
// the places, each place its folders. Each item's lParam points to what the item stands for.
enum class ItemKind { Top, Place, Folder };
struct TreeItem {
    ItemKind kind = ItemKind::Folder;
    std::string path;     // with a trailing separator; empty for the top item
    std::string name;     // the shown name
    bool listed = false;  // its sub-folders have been read
};
HWND MakeFolderTree(GadgetData& g, HWND parent, DWORD style);
// Fits the tree to its window's DPI and its font: icons at the size the DPI asks for (16 pixels at
// 96 dpi), names that show whole in the font.
void ScaleFolderTree(GadgetData& g);
bool FolderTreeNotify(GadgetData& g, NMHDR* header, LRESULT* result);
std::string FolderTreeText(const GadgetData& g);
void SetFolderTreeText(GadgetData& g, const std::string& text);

// Message boxes (message_box.cpp). A box is a top-level window of its own class; from when it is
// shown until it is confirmed, its window's user data points to its record.
constexpr wchar_t MessageBoxClass[] = L"PixelquetscherMessageBox";
struct MessageBoxData {
    HWND hwnd = nullptr;
    HWND text = nullptr;
    HWND ok = nullptr;
    HWND iconControl = nullptr;  // none when the system gave no icon
    HICON icon = nullptr;        // made for the box at its DPI
    MessageIcon kind = MessageIcon::Information;
    std::string title;
    std::string message;
    bool done = false;
    std::function<void()> confirmed;  // the non-blocking box's; none for a modal one
};
// The dialog keys of a box (Return and Escape confirm it); true when the message was taken.
bool BoxDialogMessage(MSG& msg);

// Takes one message through the dialog keys (Tab, Return, Escape) of the program's windows and
// dispatches it.
void HandleMessage(MSG& msg);

}  // namespace ui::win32
