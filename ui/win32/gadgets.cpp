// Gadgets as Win32 controls: one control per kind, their texts and states, and the user's doings
// on them reported to the core. Nothing the program sets itself is reported.
#include "ui/backend.h"
#include "ui/gui.h"
#include "ui/win32/win32.h"

#include <commctrl.h>

#include <algorithm>

namespace ui::win32 {
namespace {

using detail::Kind;

constexpr wchar_t ImageClass[] = L"PixelquetscherImage";

GadgetData* ImageData(HWND hwnd) {
    return reinterpret_cast<GadgetData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK ImageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            if (const GadgetData* g = ImageData(hwnd))
                PaintImage(*g, dc);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (const GadgetData* g = ImageData(hwnd))
                detail::GadgetEvent(g->number, EventType::Click);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A string field's own messages: a mouse click into it is an event of its own, also when the field
// had the focus already (the edit control tells its window only of the focus it gains).
LRESULT CALLBACK FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                           DWORD_PTR data) {
    if (message == WM_LBUTTONDOWN) {
        // The focus first, as the control takes it: the click comes after the focus event.
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        detail::GadgetEvent(reinterpret_cast<const GadgetData*>(data)->number, EventType::Click);
        return result;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, FieldProc, id);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The text a label-like control shows: line breaks as CR LF.
std::wstring Shown(const std::string& text) {
    std::wstring wide = Wide(text);
    std::wstring shown;
    shown.reserve(wide.size());
    for (wchar_t c : wide) {
        if (c == L'\n')
            shown += L'\r';
        shown += c;
    }
    return shown;
}

// Measures list lines in the list's font, one device context for a whole batch.
class LineMeasure {
  public:
    explicit LineMeasure(GadgetData& list)
        : list_(list),
          dc_(GetDC(list.hwnd)),
          old_(SelectObject(dc_,
                            reinterpret_cast<HFONT>(SendMessageW(list.hwnd, WM_GETFONT, 0, 0)))) {}
    ~LineMeasure() {
        SelectObject(dc_, old_);
        ReleaseDC(list_.hwnd, dc_);
        // Room for the widest line and the margins the list keeps around its text.
        SendMessageW(list_.hwnd, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(list_.listWidest + 6),
                     0);
    }
    LineMeasure(const LineMeasure&) = delete;
    LineMeasure& operator=(const LineMeasure&) = delete;

    void Add(const std::wstring& line) {
        SIZE size{};
        GetTextExtentPoint32W(dc_, line.c_str(), static_cast<int>(line.size()), &size);
        list_.listWidest = std::max<int>(list_.listWidest, size.cx);
    }

  private:
    GadgetData& list_;
    HDC dc_;
    HGDIOBJ old_;
};

std::wstring ListLine(HWND list, int row) {
    const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length == LB_ERR)
        return {};
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(length));
    return line;
}

// Every line again in a new font; rare (a new DPI or a font set on the list).
void MeasureList(GadgetData& g) {
    g.listWidest = 0;
    LineMeasure measure(g);
    const int count = static_cast<int>(SendMessageW(g.hwnd, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        measure.Add(ListLine(g.hwnd, row));
}

// Options made one right after another form a group, as in the core. Windows' own way with such a
// group: Tab stops at its selected option only (the button control takes the Tab stop from an
// option that is cleared; on Windows an option that gains the focus from the keyboard reports a
// click, so a Tab stop at each would select each in passing), and the arrow keys move within it.
// WS_GROUP marks where a group begins and, on the next gadget, where it ends.
bool FollowsOption(const GadgetData& g) {
    const auto& made = g.window->gadgets;
    return !made.empty() && made.back()->kind == Kind::Option;
}

// Gives the Tab stop of the option's group to its selected option, or to its first while none is
// selected, so that the keyboard reaches an empty group too.
void SetGroupTabStop(const GadgetData& option) {
    const auto& made = option.window->gadgets;
    auto at = std::find_if(made.begin(), made.end(),
                           [&option](const auto& g) { return g.get() == &option; });
    if (at == made.end())
        return;
    auto first = at;
    while (first != made.begin() && (*(first - 1))->kind == Kind::Option)
        --first;
    auto end = at;
    while (end != made.end() && (*end)->kind == Kind::Option)
        ++end;
    auto stop = std::find_if(first, end, [](const auto& g) {
        return SendMessageW(g->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    });
    if (stop == end)
        stop = first;
    for (auto it = first; it != end; ++it) {
        const LONG style = GetWindowLongW((*it)->hwnd, GWL_STYLE);
        const LONG wanted = it == stop ? style | WS_TABSTOP : style & ~WS_TABSTOP;
        if (wanted != style)
            SetWindowLongW((*it)->hwnd, GWL_STYLE, wanted);
    }
}

HWND MakeControl(GadgetData& g, HWND parent, const backend::GadgetSpec& spec) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (spec.kind != Kind::Option || !FollowsOption(g))
        style |= WS_GROUP;
    DWORD exStyle = 0;
    const wchar_t* cls = L"STATIC";
    std::wstring text = Shown(spec.text);
    switch (spec.kind) {
        case Kind::Text:
            // Wrapped at spaces; '&' is shown as it is.
            cls = TextClass;
            style |= SS_NOPREFIX | (spec.flags == TextCentre  ? SS_CENTER
                                    : spec.flags == TextRight ? SS_RIGHT
                                                              : SS_LEFT);
            break;
        case Kind::Frame:
            cls = L"BUTTON";
            style |= BS_GROUPBOX;
            break;
        case Kind::Option:
            // Not an automatic radio button: the core keeps the groups, which may be empty.
            cls = L"BUTTON";
            style |= BS_RADIOBUTTON | WS_TABSTOP;
            break;
        case Kind::Button:
            cls = L"BUTTON";
            style |= WS_TABSTOP | ((spec.flags & ButtonDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case Kind::String:
            cls = L"EDIT";
            style |= ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP;
            exStyle |= WS_EX_CLIENTEDGE;
            text = Wide(spec.text);
            break;
        case Kind::CheckBox:
            cls = L"BUTTON";
            style |= BS_AUTOCHECKBOX | WS_TABSTOP;
            break;
        case Kind::TrackBar:
            cls = TRACKBAR_CLASSW;
            style |= TBS_HORZ | WS_TABSTOP |
                     ((spec.flags & TrackBarTicks) ? TBS_AUTOTICKS | TBS_BOTTOM : TBS_NOTICKS);
            text.clear();
            break;
        case Kind::List:
            cls = L"LISTBOX";
            style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
            exStyle |= WS_EX_CLIENTEDGE;
            text.clear();
            break;
        case Kind::Image:
            cls = ImageClass;
            text.clear();
            break;
        case Kind::FolderTree:
            // Not a Tab stop: it takes the focus only from a click.
            return MakeFolderTree(g, parent, style);
    }
    return CreateWindowExW(exStyle, cls, text.c_str(), style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(g.id)), instance, nullptr);
}

void CopyPixels(GadgetData& g, const PixelView& pixels) {
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0)
        return;
    g.imageWidth = pixels.width;
    g.imageHeight = pixels.height;
    const std::size_t row = (static_cast<std::size_t>(pixels.width) * 3 + 3) & ~std::size_t{3};
    g.dib.assign(row * static_cast<std::size_t>(pixels.height), 0);
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* from = pixels.data + pixels.stride * static_cast<std::size_t>(y);
        // A DIB lies bottom-up, each pixel as B, G, R.
        std::uint8_t* to = g.dib.data() + row * static_cast<std::size_t>(pixels.height - 1 - y);
        for (int x = 0; x < pixels.width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
}

}  // namespace

void RegisterImageClass() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = ImageProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = ImageClass;
    RegisterClassExW(&c);
}

void PaintImage(const GadgetData& g, HDC dc) {
    if (g.dib.empty())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = g.imageWidth;
    info.bmiHeader.biHeight = g.imageHeight;  // positive: bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // At the top left, in the window's scale like every other size; the gadget's box clips it.
    const UINT dpi = g.window ? g.window->layoutDpi : 96;
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, 0, 0, Scale(g.imageWidth, dpi), Scale(g.imageHeight, dpi), 0, 0, g.imageWidth,
                  g.imageHeight, g.dib.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void PlaceGadget(GadgetData& g) {
    const UINT dpi = g.window->layoutDpi;
    const int x = Scale(g.box.left, dpi);
    const int y = Scale(g.box.top, dpi);
    const int width = Scale(g.box.right, dpi) - x;
    const int height = Scale(g.box.bottom, dpi) - y;
    SetWindowPos(g.hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT font = g.font ? FontFor(*g.font, dpi) : GuiFont(dpi);
    SendMessageW(g.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (g.kind == Kind::List)
        MeasureList(g);
    if (g.kind == Kind::FolderTree)
        ScaleFolderTree(g);
}

GadgetData* DefaultButton(const WindowData& w) {
    for (const auto& g : w.gadgets) {
        if (g->kind == Kind::Button && (GetWindowLongW(g->hwnd, GWL_STYLE) & BS_DEFPUSHBUTTON) &&
            IsWindowEnabled(g->hwnd) && IsWindowVisible(g->hwnd))
            return g.get();
    }
    return nullptr;
}

GadgetData* CancelButton(const WindowData& w) {
    for (const auto& g : w.gadgets) {
        if (g->kind == Kind::Button && (g->flags & ButtonCancel) && IsWindowEnabled(g->hwnd) &&
            IsWindowVisible(g->hwnd))
            return g.get();
    }
    return nullptr;
}

bool GadgetCommand(WindowData& w, HWND control, int code) {
    GadgetData* g = w.Find(control);
    if (!g)
        return false;
    switch (g->kind) {
        case Kind::Option:
        case Kind::Button:
        case Kind::CheckBox:
            if (code == BN_CLICKED && IsWindowEnabled(control))
                detail::GadgetEvent(g->number, EventType::Click);
            return true;
        case Kind::String:
            // The focus coming and going, and the user's edits; texts the program sets are quiet.
            // A click into the field is reported by the field itself (FieldProc).
            if (code == EN_SETFOCUS)
                detail::GadgetEvent(g->number, EventType::Focus);
            else if (code == EN_KILLFOCUS)
                detail::GadgetEvent(g->number, EventType::LostFocus);
            else if (code == EN_CHANGE && !g->quiet)
                detail::GadgetEvent(g->number, EventType::Change);
            return true;
        case Kind::List:
            if (code == LBN_SELCHANGE)
                detail::GadgetEvent(g->number, EventType::Change);
            return true;
        default:
            return false;
    }
}

bool GadgetNotify(WindowData& w, NMHDR* header, LRESULT* result) {
    GadgetData* g = header ? w.Find(header->hwndFrom) : nullptr;
    if (!g || g->kind != Kind::FolderTree)
        return false;
    return FolderTreeNotify(*g, header, result);
}

void GadgetScroll(WindowData& w, HWND control) {
    GadgetData* g = w.Find(control);
    if (!g || g->kind != Kind::TrackBar)
        return;
    // Every step of a drag or key press that moves it, but not the closing notice of a drag.
    const int position = static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
    if (position == g->trackPosition)
        return;
    g->trackPosition = position;
    detail::GadgetEvent(g->number, EventType::Change);
}

}  // namespace ui::win32

namespace ui::backend {

using namespace ui::win32;

Native CreateGadget(Native window, const GadgetSpec& spec) {
    WindowData* w = AsWindow(window);
    auto g = std::make_unique<GadgetData>();
    g->window = w;
    g->kind = spec.kind;
    g->number = spec.number;
    g->id = w->nextId++;
    g->flags = spec.flags;
    g->box = RECT{spec.x, spec.y, spec.x + spec.width, spec.y + spec.height};
    if (spec.kind == Kind::Image)
        CopyPixels(*g, spec.pixels);
    g->quiet = true;
    HWND hwnd = MakeControl(*g, w->hwnd, spec);
    if (!hwnd)
        return nullptr;
    g->hwnd = hwnd;
    switch (spec.kind) {
        case Kind::Frame:
            // Behind every gadget it surrounds, whenever they were made.
            SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        case Kind::TrackBar:
            SendMessageW(hwnd, TBM_SETRANGEMIN, FALSE, spec.minimum);
            SendMessageW(hwnd, TBM_SETRANGEMAX, TRUE, spec.maximum);
            SendMessageW(hwnd, TBM_SETPAGESIZE, 0, 1);
            SendMessageW(hwnd, TBM_SETLINESIZE, 0, 1);
            if (spec.flags & TrackBarTicks)
                SendMessageW(hwnd, TBM_SETTICFREQ, 1, 0);
            g->trackPosition = static_cast<int>(SendMessageW(hwnd, TBM_GETPOS, 0, 0));
            break;
        case Kind::Image:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(g.get()));
            break;
        case Kind::String:
            SetWindowSubclass(hwnd, FieldProc, 1, reinterpret_cast<DWORD_PTR>(g.get()));
            break;
        default:
            break;
    }
    PlaceGadget(*g);
    g->quiet = false;
    GadgetData* made = g.get();
    w->gadgets.push_back(std::move(g));
    if (made->kind == Kind::Option)
        SetGroupTabStop(*made);
    return made;
}

void DestroyGadget(Native gadget) {
    GadgetData* g = AsGadget(gadget);
    WindowData* w = g->window;
    DestroyWindow(g->hwnd);
    std::erase_if(w->gadgets, [g](const auto& owned) { return owned.get() == g; });
}

void SetGadgetText(Native gadget, Kind kind, const std::string& text) {
    GadgetData* g = AsGadget(gadget);
    switch (kind) {
        case Kind::String:
            g->quiet = true;
            SetWindowTextW(g->hwnd, Wide(text).c_str());
            SendMessageW(g->hwnd, EM_SETSEL, 0, 0);
            g->quiet = false;
            break;
        case Kind::FolderTree:
            SetFolderTreeText(*g, text);
            break;
        case Kind::Text:
        case Kind::Frame:
        case Kind::Option:
        case Kind::Button:
        case Kind::CheckBox:
            SetWindowTextW(g->hwnd, Shown(text).c_str());
            break;
        default:
            break;
    }
}

std::string GadgetText(Native gadget, Kind kind) {
    const GadgetData* g = AsGadget(gadget);
    switch (kind) {
        case Kind::String:
            return Utf8(WindowTextOf(g->hwnd));
        case Kind::FolderTree:
            return FolderTreeText(*g);
        case Kind::List: {
            const auto row = SendMessageW(g->hwnd, LB_GETCURSEL, 0, 0);
            return row == LB_ERR ? std::string() : Utf8(ListLine(g->hwnd, static_cast<int>(row)));
        }
        default:
            return {};
    }
}

void SetGadgetState(Native gadget, Kind kind, int state) {
    GadgetData* g = AsGadget(gadget);
    switch (kind) {
        case Kind::Option:
            SendMessageW(g->hwnd, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
            SetGroupTabStop(*g);
            break;
        case Kind::CheckBox:
            SendMessageW(g->hwnd, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case Kind::TrackBar:
            // Sets the position without a notification.
            SendMessageW(g->hwnd, TBM_SETPOS, TRUE, state);
            g->trackPosition = static_cast<int>(SendMessageW(g->hwnd, TBM_GETPOS, 0, 0));
            break;
        case Kind::List:
            SendMessageW(g->hwnd, LB_SETCURSEL, static_cast<WPARAM>(state), 0);
            break;
        default:
            break;
    }
}

int GadgetState(Native gadget, Kind kind) {
    const GadgetData* g = AsGadget(gadget);
    switch (kind) {
        case Kind::Option:
        case Kind::CheckBox:
            return SendMessageW(g->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        case Kind::TrackBar:
            return static_cast<int>(SendMessageW(g->hwnd, TBM_GETPOS, 0, 0));
        case Kind::List: {
            const auto row = SendMessageW(g->hwnd, LB_GETCURSEL, 0, 0);
            return row == LB_ERR ? -1 : static_cast<int>(row);
        }
        default:
            return 0;
    }
}

void EnableGadget(Native gadget, bool enabled) {
    EnableWindow(AsGadget(gadget)->hwnd, enabled);
}

void AddListLines(Native gadget, const std::vector<std::string>& lines, int position) {
    GadgetData* g = AsGadget(gadget);
    const int count = static_cast<int>(SendMessageW(g->hwnd, LB_GETCOUNT, 0, 0));
    int row = position < 0 || position > count ? -1 : position;
    // One repaint for the whole batch; no scrolling to the new lines.
    SendMessageW(g->hwnd, WM_SETREDRAW, FALSE, 0);
    {
        LineMeasure measure(*g);
        for (const std::string& line : lines) {
            const std::wstring wide = Wide(line);
            SendMessageW(g->hwnd, LB_INSERTSTRING, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(wide.c_str()));
            if (row >= 0)
                ++row;
            measure.Add(wide);
        }
    }
    SendMessageW(g->hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(g->hwnd, nullptr, TRUE);
}

void SetGadgetFont(Native gadget, const FontSpec& font) {
    GadgetData* g = AsGadget(gadget);
    g->font = font;
    PlaceGadget(*g);
}

}  // namespace ui::backend
