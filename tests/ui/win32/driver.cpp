// The tests' view of the window layer over Win32: looks at controls as a user would and plays the
// user with the messages a user's doings send. Sizes are given at 96 dpi, as the program gives
// them.
#include "tests/ui/driver.h"

#include "ui/core.h"
#include "ui/gui.h"
#include "ui/win32/win32.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <vector>

// windows.h names FindWindowW so; the layer's own FindWindow is meant here.
#undef FindWindow

namespace ui::testing {

using namespace ui::detail;
using namespace ui::win32;

namespace {

GadgetData* Data(const Gadget& g) {
    return AsGadget(g.native);
}

// The folder tree's items: each one's lParam points to what it stands for.
const TreeItem* ItemOf(HWND tree, HTREEITEM item) {
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    if (!item || !TreeView_GetItem(tree, &data))
        return nullptr;
    return reinterpret_cast<const TreeItem*>(data.lParam);
}

HTREEITEM Search(HWND tree, HTREEITEM item, const std::string& path) {
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        const TreeItem* data = ItemOf(tree, item);
        if (data && data->kind != ItemKind::Top && data->path == path)
            return item;
        if (HTREEITEM found = Search(tree, TreeView_GetChild(tree, item), path))
            return found;
    }
    return nullptr;
}

// The folder tree gadget's tree view, or null where the gadget is none.
HWND TreeOf(const Gadget* g) {
    return g && g->kind == Kind::FolderTree ? Data(*g)->hwnd : nullptr;
}

HTREEITEM ItemFor(HWND tree, const std::string& path) {
    return tree ? Search(tree, TreeView_GetRoot(tree), path) : nullptr;
}

void CollectRead(HWND tree, HTREEITEM item, std::vector<std::string>& read) {
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        const TreeItem* data = ItemOf(tree, item);
        if (data && data->kind != ItemKind::Top && data->listed)
            read.push_back(data->path);
        CollectRead(tree, TreeView_GetChild(tree, item), read);
    }
}

struct TreeItemInfo {
    bool found = false;
    bool expandMark = false;
    bool expanded = false;
    std::vector<std::string> children;  // shown names
};

TreeItemInfo ItemInfo(HWND tree, const std::string& path) {
    TreeItemInfo info;
    HTREEITEM item = ItemFor(tree, path);
    if (!item)
        return info;
    info.found = true;
    TVITEMW data{};
    data.mask = TVIF_CHILDREN | TVIF_STATE;
    data.hItem = item;
    data.stateMask = TVIS_EXPANDED;
    TreeView_GetItem(tree, &data);
    info.expandMark = data.cChildren != 0 || TreeView_GetChild(tree, item) != nullptr;
    info.expanded = (data.state & TVIS_EXPANDED) != 0;
    for (HTREEITEM child = TreeView_GetChild(tree, item); child;
         child = TreeView_GetNextSibling(tree, child)) {
        if (const TreeItem* c = ItemOf(tree, child))
            info.children.push_back(c->name);
    }
    return info;
}

// Every item an open folder shows: the tree draws its text 2 pixels into the box it gives it and
// cuts it off at the box's end; the name must reach no further, as the system draws it.
bool TreeNamesFit(HWND tree) {
    HDC dc = GetDC(tree);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(tree, WM_GETFONT, 0, 0)));
    bool fit = true;
    for (HTREEITEM item = TreeView_GetRoot(tree); item && fit;
         item = TreeView_GetNextVisible(tree, item)) {
        RECT box{};
        wchar_t text[1024] = {};
        TVITEMW shown{};
        shown.mask = TVIF_TEXT;
        shown.hItem = item;
        shown.pszText = text;
        shown.cchTextMax = static_cast<int>(std::size(text));
        if (!TreeView_GetItem(tree, &shown) || !TreeView_GetItemRect(tree, item, &box, TRUE))
            continue;
        fit = 2 + InkWidth(dc, text) <= box.right - box.left;
    }
    SelectObject(dc, old);
    ReleaseDC(tree, dc);
    return fit;
}

// A click on the item's expand mark, found where the tree says it is: left of the item's icon.
bool ClickExpandMark(HWND tree, HTREEITEM item) {
    TreeView_EnsureVisible(tree, item);
    RECT row{};
    RECT text{};
    if (!TreeView_GetItemRect(tree, item, &row, FALSE) ||
        !TreeView_GetItemRect(tree, item, &text, TRUE))
        return false;
    TVHITTESTINFO hit{};
    hit.pt.y = (row.top + row.bottom) / 2;
    for (hit.pt.x = std::max<LONG>(row.left, 0); hit.pt.x < text.left; ++hit.pt.x) {
        if (TreeView_HitTest(tree, &hit) == item && (hit.flags & TVHT_ONITEMBUTTON)) {
            const LPARAM at = MAKELPARAM(hit.pt.x, hit.pt.y);
            SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(tree, WM_LBUTTONUP, 0, at);
            return true;
        }
    }
    return false;
}

// The message boxes that are shown and not yet confirmed: this process's windows of the boxes'
// class that carry a box's record.
std::vector<const MessageBoxData*> OpenBoxes() {
    std::vector<const MessageBoxData*> boxes;
    EnumWindows(
        [](HWND hwnd, LPARAM found) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            wchar_t name[64] = {};
            if (process != GetCurrentProcessId() || !GetClassNameW(hwnd, name, 64) ||
                std::wstring_view(name) != MessageBoxClass)
                return TRUE;
            if (const auto* box =
                    reinterpret_cast<const MessageBoxData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
                reinterpret_cast<std::vector<const MessageBoxData*>*>(found)->push_back(box);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

}  // namespace

std::string GetWindowTitle(int window) {
    return WithWindow(window, [&](const Window* w) -> std::string {
        return w ? Utf8(WindowTextOf(AsWindow(w->native)->hwnd)) : std::string();
    });
}

bool IsGadgetEnabled(int gadget) {
    return WithGadget(gadget,
                      [&](const Gadget* g) { return g && IsWindowEnabled(Data(*g)->hwnd); });
}

int CountGadgetItems(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g || g->kind != Kind::List)
            return 0;
        return static_cast<int>(SendMessageW(Data(*g)->hwnd, LB_GETCOUNT, 0, 0));
    });
}

std::string GetGadgetItemText(int gadget, int index) {
    return WithGadget(gadget, [&](const Gadget* g) -> std::string {
        if (!g || g->kind != Kind::List)
            return {};
        HWND list = Data(*g)->hwnd;
        const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        if (length == LB_ERR)
            return {};
        std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(line.data()));
        line.resize(static_cast<std::size_t>(length));
        return Utf8(line);
    });
}

namespace {

int Unscale(int pixels, UINT dpi) {
    return MulDiv(pixels, 96, static_cast<int>(dpi));
}

Geometry Unscaled(const RECT& r, UINT dpi) {
    return Geometry{Unscale(r.left, dpi), Unscale(r.top, dpi), Unscale(r.right - r.left, dpi),
                    Unscale(r.bottom - r.top, dpi)};
}

// The face a control's font gives and its size in points.
FontInfo InfoOf(HWND control, HFONT font, UINT dpi) {
    FontInfo info;
    LOGFONTW logical{};
    if (!font || !GetObjectW(font, sizeof logical, &logical))
        return info;
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    info.family = Utf8(face);
    // The points it was made for; its height is their nearest whole pixels at this DPI.
    info.points = FontPoints(font);
    if (info.points <= 0)
        info.points = std::abs(logical.lfHeight) * 72.0 / dpi;
    info.bold = logical.lfWeight >= FW_BOLD;
    info.pixels = std::abs(logical.lfHeight);
    return info;
}

std::wstring TextOf(const Gadget& g) {
    std::wstring text = WindowTextOf(Data(g)->hwnd);
    std::erase(text, L'\r');
    return text;
}

SIZE Measure(HWND control, const std::wstring& text, int width, UINT format) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The window the test's keys went to last: a key press goes there again when another program has
// taken the activation meanwhile (test programs run side by side on one display).
HWND lastKeyWindow = nullptr;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT)
            HandleMessage(msg);
    }
}

}  // namespace

Geometry GadgetGeometry(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g)
            return Geometry{};
        const GadgetData* d = Data(*g);
        RECT r{};
        GetWindowRect(d->hwnd, &r);
        MapWindowPoints(HWND_DESKTOP, d->window->hwnd, reinterpret_cast<POINT*>(&r), 2);
        return Unscaled(r, d->window->layoutDpi);
    });
}

FontInfo GadgetFont(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g)
            return FontInfo{};
        const GadgetData* d = Data(*g);
        const UINT dpi = d->window->layoutDpi;
        auto font = reinterpret_cast<HFONT>(SendMessageW(d->hwnd, WM_GETFONT, 0, 0));
        // Windows' track bar draws no text and keeps no font: it answers with none whatever it
        // was given, so the font the layer gives it stands for it.
        if (!font && g->kind == Kind::TrackBar)
            font = d->font ? FontFor(*d->font, dpi) : GuiFont(dpi);
        return InfoOf(d->hwnd, font, dpi);
    });
}

bool GadgetTextFits(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g)
            return false;
        const GadgetData* d = Data(*g);
        RECT box{};
        GetClientRect(d->hwnd, &box);
        std::wstring text = TextOf(*g);
        while (!text.empty() && text.back() == L'\n')
            text.pop_back();
        const UINT dpi = d->window->layoutDpi;
        switch (g->kind) {
            case Kind::FolderTree:
                return TreeNamesFit(d->hwnd);
            case Kind::Text: {
                HDC dc = GetDC(d->hwnd);
                HGDIOBJ old = SelectObject(
                    dc, reinterpret_cast<HFONT>(SendMessageW(d->hwnd, WM_GETFONT, 0, 0)));
                const SIZE s = TextSize(dc, text, box.right);
                SelectObject(dc, old);
                ReleaseDC(d->hwnd, dc);
                return s.cx <= box.right && s.cy <= box.bottom;
            }
            case Kind::Frame:
                return Measure(d->hwnd, text, 0, DT_SINGLELINE).cx + Scale(16, dpi) <= box.right;
            case Kind::Button: {
                const SIZE s = Measure(d->hwnd, text, 0, DT_SINGLELINE);
                return s.cx + Scale(8, dpi) <= box.right && s.cy + Scale(4, dpi) <= box.bottom;
            }
            case Kind::Option:
            case Kind::CheckBox: {
                // The mark and the gap after it, as the common controls draw them.
                const int mark = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + Scale(4, dpi);
                const SIZE s = Measure(d->hwnd, text, 0, DT_SINGLELINE);
                return mark + s.cx + Scale(2, dpi) <= box.right && s.cy <= box.bottom;
            }
            default:
                return true;
        }
    });
}

int GadgetAlignment(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g || g->kind != Kind::Text)
            return -1;
        const LONG style = GetWindowLongW(Data(*g)->hwnd, GWL_STYLE) & SS_TYPEMASK;
        if (style == SS_CENTER)
            return TextCentre;
        if (style == SS_RIGHT)
            return TextRight;
        return TextLeft;
    });
}

bool IsDefaultButton(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        return g && g->kind == Kind::Button &&
               (GetWindowLongW(Data(*g)->hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    });
}

int TrackBarMinimum(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        return g && g->kind == Kind::TrackBar
                   ? static_cast<int>(SendMessageW(Data(*g)->hwnd, TBM_GETRANGEMIN, 0, 0))
                   : -1;
    });
}

int TrackBarMaximum(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        return g && g->kind == Kind::TrackBar
                   ? static_cast<int>(SendMessageW(Data(*g)->hwnd, TBM_GETRANGEMAX, 0, 0))
                   : -1;
    });
}

bool TrackBarHasTicks(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g || g->kind != Kind::TrackBar)
            return false;
        HWND bar = Data(*g)->hwnd;
        if (GetWindowLongW(bar, GWL_STYLE) & TBS_NOTICKS)
            return false;
        // A mark at every whole value: both ends and each value between.
        const auto ticks = SendMessageW(bar, TBM_GETNUMTICS, 0, 0);
        const auto range =
            SendMessageW(bar, TBM_GETRANGEMAX, 0, 0) - SendMessageW(bar, TBM_GETRANGEMIN, 0, 0);
        return ticks == range + 1;
    });
}

std::string ShownText(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) -> std::string {
        if (!g)
            return {};
        switch (g->kind) {
            case Kind::Text:
            case Kind::Frame:
            case Kind::Option:
            case Kind::Button:
            case Kind::CheckBox:
            case Kind::String:
                return Utf8(TextOf(*g));
            default:
                return {};
        }
    });
}

long ImagePixel(int gadget, int x, int y) {
    return WithGadget(gadget, [&](const Gadget* g) -> long {
        if (!g || g->kind != Kind::Image)
            return -1;
        const GadgetData* d = Data(*g);
        if (x < 0 || y < 0 || x >= d->imageWidth || y >= d->imageHeight)
            return -1;
        const std::size_t row = (static_cast<std::size_t>(d->imageWidth) * 3 + 3) & ~std::size_t{3};
        const std::uint8_t* p =
            d->dib.data() + row * static_cast<std::size_t>(d->imageHeight - 1 - y) + 3 * x;
        return static_cast<long>(p[2]) << 16 | static_cast<long>(p[1]) << 8 | p[0];
    });
}

std::vector<int> TabOrder(int window) {
    return WithWindow(window, [&](Window* found) {
        std::vector<int> order;
        WindowData* w = found ? AsWindow(found->native) : nullptr;
        if (!w)
            return order;
        // The way Tab goes: from the first control that takes it, round to it again.
        HWND first = GetNextDlgTabItem(w->hwnd, nullptr, FALSE);
        for (HWND at = first; at;) {
            if (const GadgetData* g = w->Find(at))
                order.push_back(g->number);
            at = GetNextDlgTabItem(w->hwnd, at, FALSE);
            if (at == first || order.size() > w->gadgets.size())
                break;
        }
        return order;
    });
}

bool TabStopsAtEveryOption() {
    return false;  // the back end keeps one stop per group (gadgets.cpp)
}

WindowLook LookOfWindow(int window) {
    return WithWindow(window, [&](Window* found) {
        WindowLook look;
        WindowData* w = found ? AsWindow(found->native) : nullptr;
        if (!w)
            return look;
        look.open = true;
        look.visible = IsWindowVisible(w->hwnd);
        const LONG style = GetWindowLongW(w->hwnd, GWL_STYLE);
        look.closeBox = style & WS_SYSMENU;
        look.minimiseBox = style & WS_MINIMIZEBOX;
        look.maximiseBox = style & WS_MAXIMIZEBOX;
        look.resizable = style & WS_THICKFRAME;
        RECT client{};
        GetClientRect(w->hwnd, &client);
        MapWindowPoints(w->hwnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
        RECT outer{};
        GetWindowRect(w->hwnd, &outer);
        look.client = Unscaled(client, w->dpi);
        look.outer = Unscaled(outer, w->dpi);
        // The content is shown at the layout's scale.
        look.contentWidth = Unscale(client.right - client.left, w->layoutDpi);
        look.contentHeight = Unscale(client.bottom - client.top, w->layoutDpi);
        return look;
    });
}

namespace {

Geometry Pixels(const RECT& r) {
    return Geometry{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

Geometry FreeAreaPixels() {
    return OnMain([&]() { return Pixels(FreeArea(nullptr)); });
}

Geometry WindowPixels(int window) {
    return WithWindow(window, [&](Window* found) {
        if (!found)
            return Geometry{};
        RECT outer{};
        GetWindowRect(AsWindow(found->native)->hwnd, &outer);
        return Pixels(outer);
    });
}

Geometry GadgetPixels(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g)
            return Geometry{};
        const GadgetData* d = Data(*g);
        RECT shown{};
        GetWindowRect(d->hwnd, &shown);
        // What its window's client area shows of it.
        RECT client{};
        GetClientRect(d->window->hwnd, &client);
        MapWindowPoints(d->window->hwnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
        RECT visible{};
        if (!IntersectRect(&visible, &shown, &client))
            return Geometry{};
        return Pixels(visible);
    });
}

double ScreenScale() {
    return OnMain([&]() { return PrimaryDpi() / 96.0; });
}

Geometry PrimaryScreen() {
    return OnMain([&]() { return Unscaled(win32::PrimaryScreen(), PrimaryDpi()); });
}

void Click(int gadget) {
    WithGadget(gadget, [&](Gadget* g) {
        if (!g)
            return;
        HWND control = Data(*g)->hwnd;
        switch (g->kind) {
            case Kind::Option:
            case Kind::Button:
            case Kind::CheckBox:
                if (IsWindowEnabled(control))
                    SendMessageW(control, BM_CLICK, 0, 0);
                break;
            case Kind::Image:
            case Kind::String:
                // What the control gets from a click; the edit control takes the focus on it.
                SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
                SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
                break;
            default:
                break;
        }
    });
}

void Type(int gadget, const std::string& text) {
    WithGadget(gadget, [&](Gadget* g) {
        if (!g || g->kind != Kind::String)
            return;
        for (wchar_t c : Wide(text))
            SendMessageW(Data(*g)->hwnd, WM_CHAR, c, 1);
    });
}

void Focus(int gadget) {
    WithGadget(gadget, [&](Gadget* g) {
        if (!g)
            return;
        HWND control = Data(*g)->hwnd;
        SetActiveWindow(Data(*g)->window->hwnd);
        SetFocus(control);
        lastKeyWindow = Data(*g)->window->hwnd;
    });
}

void MoveTrackBar(int gadget, int value) {
    WithGadget(gadget, [&](Gadget* g) {
        if (!g || g->kind != Kind::TrackBar)
            return;
        HWND bar = Data(*g)->hwnd;
        // As a drag does: the bar moves, then tells its window.
        SendMessageW(bar, TBM_SETPOS, TRUE, value);
        SendMessageW(GetParent(bar), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, value),
                     reinterpret_cast<LPARAM>(bar));
    });
}

bool SelectFolderItem(int gadget, const std::string& path) {
    return WithGadget(gadget, [&](Gadget* g) {
        HWND tree = TreeOf(g);
        HTREEITEM item = !tree          ? nullptr
                         : path.empty() ? TreeView_GetRoot(tree)
                                        : ItemFor(tree, path);
        if (!item)
            return false;
        TreeView_SelectItem(tree, item);
        return true;
    });
}

bool ToggleFolderItem(int gadget, const std::string& path) {
    return WithGadget(gadget, [&](Gadget* g) {
        HWND tree = TreeOf(g);
        HTREEITEM item = ItemFor(tree, path);
        return item && ClickExpandMark(tree, item);
    });
}

void ClearFolderSelection(int gadget) {
    WithGadget(gadget, [&](Gadget* g) {
        // No choice of the user's: the gadget reports nothing while the selection goes.
        if (HWND tree = TreeOf(g)) {
            GadgetData& d = *Data(*g);
            const bool wasQuiet = d.quiet;
            d.quiet = true;
            TreeView_SelectItem(tree, nullptr);
            d.quiet = wasQuiet;
        }
    });
}

void RequestClose(int window) {
    WithWindow(window, [&](Window* found) {
        // What Alt+F4 and the window menu send; the close box sends the same.
        if (found)
            SendMessageW(AsWindow(found->native)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
}

void UserClick(int gadget) {
    WithGadget(gadget, [&](Gadget* g) {
        if (!g)
            return;
        HWND control = Data(*g)->hwnd;
        HWND top = Data(*g)->window->hwnd;
        // A disabled window (under a modal box) takes neither activation nor the click. The
        // activated window comes to the front, as Windows' own activation does; Wine leaves that
        // to a window manager, which a bare X server lacks.
        if (IsWindowEnabled(top)) {
            BringWindowToTop(top);
            SetForegroundWindow(top);
        }
        Pump();
        RECT r{};
        GetWindowRect(control, &r);
        INPUT input[3] = {};
        input[0].type = INPUT_MOUSE;
        input[0].mi.dx = MulDiv((r.left + r.right) / 2, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input[0].mi.dy = MulDiv((r.top + r.bottom) / 2, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        input[1].type = INPUT_MOUSE;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[2].type = INPUT_MOUSE;
        input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(3, input, sizeof(INPUT));
        // The input arrives through the system's queue; a few passes take it.
        for (int pass = 0; pass < 20; ++pass) {
            Pump();
            Sleep(5);
        }
    });
}

bool ModalWindowOpen() {
    return OnMain([]() {
        const std::vector<const MessageBoxData*> boxes = OpenBoxes();
        return std::any_of(boxes.begin(), boxes.end(),
                           [](const MessageBoxData* box) { return !box->confirmed; });
    });
}

void PressReturn(int window) {
    WithWindow(window, [&](Window* found) {
        if (!found)
            return;
        WindowData* w = AsWindow(found->native);
        HWND focus = GetFocus();
        HWND target = focus && GetAncestor(focus, GA_ROOT) == w->hwnd ? focus : w->hwnd;
        MSG msg{};
        msg.hwnd = target;
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        msg.lParam = 1;
        HandleMessage(msg);
    });
}

void PressArrow(bool down) {
    OnMain([&]() {
        // Through the dialog keys, as the message loop takes a key press.
        MSG msg{};
        msg.hwnd = GetFocus();
        if (!msg.hwnd)
            return;
        msg.message = WM_KEYDOWN;
        msg.wParam = down ? VK_DOWN : VK_UP;
        msg.lParam = 1;
        HandleMessage(msg);
    });
}

void PressKey(Key key) {
    OnMain([&]() {
        // The key's messages as the system posts them to the window with the focus, taken through
        // the program's message handling (dialog keys included). Posted to this thread alone, so
        // that test programs running side by side cannot catch each other's keys.
        // A program's window that another program has taken the activation from gets it back
        // first, as the user's key press would go to the window they are looking at.
        HWND target = GetFocus();
        if (!target && lastKeyWindow && IsWindow(lastKeyWindow)) {
            SetActiveWindow(lastKeyWindow);
            target = GetFocus();
        }
        if (!target)
            target = GetActiveWindow();
        if (!target)
            return;
        lastKeyWindow = GetAncestor(target, GA_ROOT);
        WORD virtualKey = 0;
        BYTE modifier = 0;
        switch (key) {
            case Key::Tab:
                virtualKey = VK_TAB;
                break;
            case Key::ShiftTab:
                virtualKey = VK_TAB;
                modifier = VK_SHIFT;
                break;
            case Key::Return:
                virtualKey = VK_RETURN;
                break;
            case Key::Escape:
                virtualKey = VK_ESCAPE;
                break;
            case Key::AltF4:
                virtualKey = VK_F4;
                modifier = VK_MENU;
                break;
            case Key::F5:
                virtualKey = VK_F5;
                break;
        }
        // The modifier held while the key goes down, as the dialog keys ask the keyboard's state.
        BYTE state[256] = {};
        GetKeyboardState(state);
        BYTE held[256];
        std::copy(std::begin(state), std::end(state), std::begin(held));
        if (modifier)
            held[modifier] = 0x80;
        SetKeyboardState(held);
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
        const bool alt = modifier == VK_MENU;
        const LPARAM context = alt ? LPARAM{1} << 29 : 0;  // KF_ALTDOWN
        MSG msg{};
        msg.hwnd = target;
        msg.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        msg.wParam = virtualKey;
        msg.lParam = 1 | scan | context;
        HandleMessage(msg);
        Pump();
        msg.hwnd = IsWindow(target) ? target : GetFocus();
        if (msg.hwnd) {
            msg.message = alt ? WM_SYSKEYUP : WM_KEYUP;
            msg.lParam = 1 | scan | context | (LPARAM{1} << 30) | (LPARAM{1} << 31);
            HandleMessage(msg);
        }
        SetKeyboardState(state);
        for (int pass = 0; pass < 5; ++pass)
            Pump();
    });
}

int FocusedGadget() {
    return OnMain([]() {
        HWND focus = GetFocus();
        RegistryLock lock(RegistryMutex());
        // While another program has the activation: the gadget that gets the focus back.
        if (!focus && lastKeyWindow) {
            for (const auto& [number, w] : S().windows) {
                const WindowData* data = AsWindow(w.native);
                if (data && data->hwnd == lastKeyWindow)
                    focus = data->lastFocus;
            }
        }
        for (const auto& [number, g] : S().gadgets) {
            if (focus && Data(g)->hwnd == focus)
                return number;
        }
        return -1;
    });
}

ListLook LookOfList(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g || g->kind != Kind::List)
            return ListLook{};
        const GadgetData* d = Data(*g);
        HWND list = d->hwnd;
        ListLook look;
        look.lines = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        look.topRow =
            look.lines > 0 ? static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)) : -1;
        look.verticalScroll = GetScrollPos(list, SB_VERT);
        RECT client{};
        GetClientRect(list, &client);
        const int extent = static_cast<int>(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0));
        look.lineWidth = std::max<int>(extent, client.right);
        look.reachableWidth = std::max<int>(extent, client.right);
        look.widestText = d->listWidest;
        return look;
    });
}

std::vector<std::string> FoldersRead(int gadget) {
    return WithGadget(gadget, [&](Gadget* g) {
        std::vector<std::string> read;
        if (HWND tree = TreeOf(g))
            CollectRead(tree, TreeView_GetRoot(tree), read);
        return read;
    });
}

std::vector<std::string> FolderItemChildren(int gadget, const std::string& path, bool* found) {
    return WithGadget(gadget, [&](Gadget* g) {
        TreeItemInfo info = ItemInfo(TreeOf(g), path);
        *found = info.found;
        return info.children;
    });
}

bool FolderItemHasExpandMark(int gadget, const std::string& path) {
    return WithGadget(gadget, [&](Gadget* g) { return ItemInfo(TreeOf(g), path).expandMark; });
}

bool FolderItemExpanded(int gadget, const std::string& path) {
    return WithGadget(gadget, [&](Gadget* g) { return ItemInfo(TreeOf(g), path).expanded; });
}

std::vector<std::string> FolderTreeTop(int gadget) {
    return WithGadget(gadget, [&](Gadget* g) {
        std::vector<std::string> names;
        HWND tree = TreeOf(g);
        HTREEITEM top = tree ? TreeView_GetRoot(tree) : nullptr;
        const TreeItem* data = ItemOf(tree, top);
        if (!data)
            return names;
        names.push_back(data->name);
        for (HTREEITEM item = TreeView_GetChild(tree, top); item;
             item = TreeView_GetNextSibling(tree, item)) {
            if (const TreeItem* place = ItemOf(tree, item))
                names.push_back(place->path);
        }
        return names;
    });
}

int FolderTreeIconPixels(int gadget) {
    return WithGadget(gadget, [&](const Gadget* g) {
        // The side of the icons in the tree's image list; 0 without icons.
        HWND tree = TreeOf(g);
        HIMAGELIST images = tree ? TreeView_GetImageList(tree, TVSIL_NORMAL) : nullptr;
        int width = 0;
        int height = 0;
        return images && ImageList_GetIconSize(images, &width, &height) ? width : 0;
    });
}

bool MoveWindowToDpi(int window, int dpi) {
    return WithWindow(window, [&](Window* found) {
        if (!found)
            return false;
        WindowData* w = AsWindow(found->native);
        // What the system sends a per-monitor aware window that lands on such a screen: the new
        // DPI and a rectangle at the old place.
        RECT at{};
        GetWindowRect(w->hwnd, &at);
        SendMessageW(w->hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&at));
        Pump();
        return true;
    });
}

std::vector<MessageBoxInfo> OpenMessageBoxes() {
    return OnMain([&]() {
        std::vector<MessageBoxInfo> boxes;
        for (const MessageBoxData* box : OpenBoxes()) {
            FontInfo font = InfoOf(box->text, GuiFont(PrimaryDpi()), PrimaryDpi());
            const bool shown = box->iconControl && IsWindowVisible(box->iconControl) &&
                               SendMessageW(box->iconControl, STM_GETICON, 0, 0) != 0;
            boxes.push_back({box->title, box->message, font, shown, box->kind});
        }
        return boxes;
    });
}

namespace {

std::map<UINT_PTR, std::function<void()>>& Tickers() {
    static std::map<UINT_PTR, std::function<void()>> tickers;
    return tickers;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = Tickers().find(id);
    if (it != Tickers().end()) {
        auto each = it->second;  // a copy: the ticker may end inside its own call
        each();
    }
}

}  // namespace

struct Ticker::Timer {
    UINT_PTR id = 0;
};

Ticker::Ticker(int milliseconds, std::function<void()> each) : timer_(std::make_unique<Timer>()) {
    // A thread timer: every message loop of the main thread runs it, nested ones included.
    timer_->id = SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), Tick);
    if (timer_->id)
        Tickers()[timer_->id] = std::move(each);
}

Ticker::~Ticker() {
    if (timer_->id) {
        KillTimer(nullptr, timer_->id);
        Tickers().erase(timer_->id);
    }
}

namespace {

// The system sends a window that is destroyed WM_DESTROY before it destroys its controls.
struct ListCount {
    HWND list = nullptr;
    std::atomic<int> lines{-1};
    std::atomic<bool> watching{false};
};

LRESULT CALLBACK CountAtDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR data) {
    auto* held = reinterpret_cast<std::shared_ptr<ListCount>*>(data);
    ListCount& count = **held;
    if (message == WM_DESTROY && count.lines < 0 && IsWindow(count.list))
        count.lines = static_cast<int>(SendMessageW(count.list, LB_GETCOUNT, 0, 0));
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, CountAtDestroy, id);
        delete held;
    }
    return result;
}

}  // namespace

struct ListAtClose::Watch : ListCount {};

ListAtClose::ListAtClose(int window, int list) : watch_(std::make_shared<Watch>()) {
    // A window's subclass is set on the thread that made it.
    WithWindow(window, [&](Window* w) {
        const Gadget* g = Find(list);
        if (!w || !g || g->kind != Kind::List || g->window != window)
            return;
        watch_->list = Data(*g)->hwnd;
        // The subclass keeps the count alive until the window goes.
        auto* kept = new std::shared_ptr<ListCount>(watch_);
        if (SetWindowSubclass(AsWindow(w->native)->hwnd, CountAtDestroy, 1,
                              reinterpret_cast<DWORD_PTR>(kept)))
            watch_->watching = true;
        else
            delete kept;
    });
}

ListAtClose::~ListAtClose() = default;

bool ListAtClose::watching() const {
    return watch_->watching;
}

int ListAtClose::lines() const {
    return watch_->lines;
}

namespace {

// Lines read back from the list box: to measure a line it already holds, the list has to ask the
// box for its text.
struct ReadCount {
    int gadget = 0;
    HWND list = nullptr;                         // null once the list is gone
    std::shared_ptr<ReadCount>* held = nullptr;  // what the subclass holds, on the list's thread
    std::atomic<long> reads{0};
};

LRESULT CALLBACK CountReads(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                            DWORD_PTR data) {
    auto* held = reinterpret_cast<std::shared_ptr<ReadCount>*>(data);
    if (message == LB_GETTEXT || message == LB_GETTEXTLEN)
        ++(*held)->reads;
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, CountReads, id);
        (*held)->list = nullptr;
        delete held;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

struct ListWork::Watch : ReadCount {};

ListWork::ListWork(int list) {
    // A control's subclass is set and removed on the thread that made it.
    WithGadget(list, [&](const Gadget* g) {
        if (!g || g->kind != Kind::List)
            return;
        auto watch = std::make_shared<Watch>();
        watch->gadget = list;
        watch->list = Data(*g)->hwnd;
        // The subclass keeps the count alive until it is removed or the list goes.
        watch->held = new std::shared_ptr<ReadCount>(watch);
        if (SetWindowSubclass(watch->list, CountReads, 1, reinterpret_cast<DWORD_PTR>(watch->held)))
            watch_ = std::move(watch);
        else
            delete watch->held;
    });
}

ListWork::~ListWork() {
    if (!watch_)
        return;
    // A list that is gone took its subclass with it.
    WithGadget(watch_->gadget, [&](const Gadget* g) {
        if (!g || !watch_->list || Data(*g)->hwnd != watch_->list)
            return;
        RemoveWindowSubclass(watch_->list, CountReads, 1);
        delete watch_->held;
    });
}

bool ListWork::watching() const {
    return watch_ != nullptr;
}

long ListWork::linesRevisited() const {
    return watch_ ? watch_->reads.load() : 0;
}

void SetThemeFont(const std::string&, double) {
    // A Windows theme's fonts reach only controls that were given none; every gadget and box of
    // this layer is given the one typeface when it is made, so there is nothing a theme changes.
}

int ToolkitArgumentCount() {
    // Win32 takes no arguments from the program: its windows know only the program itself.
    return 1;
}

bool LayoutRightToLeft() {
    DWORD layout = 0;
    return GetProcessDefaultLayout(&layout) && (layout & LAYOUT_RTL);
}

}  // namespace ui::testing
