// Top-level windows, each made and served by the thread that opens it: frames, client sizes at the
// screen's DPI, centring, titles, close requests, the gadgets' notifications, and the move to
// another DPI.
#include "ui/backend.h"
#include "ui/gui.h"
#include "ui/win32/win32.h"

#include <algorithm>
#include <mutex>

namespace ui::win32 {
namespace {

constexpr wchar_t WindowClass[] = L"PixelquetscherWindow";

DWORD StyleOf(int frame) {
    // A title bar, and a close box only where the frame has one: no minimise, maximise or sizing.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (frame == FrameCloseBox)
        style |= WS_SYSMENU;
    return style;
}

WindowData* DataOf(HWND hwnd) {
    return reinterpret_cast<WindowData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The frame around the client area at the window's DPI: as the system computes it, or as it is
// drawn where that is larger (a system that draws captions at the DPI of the user's logon).
SIZE FrameSize(const WindowData& w) {
    RECT computed{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&computed, StyleOf(w.frame), FALSE, 0, w.dpi);
    SIZE frame{computed.right - computed.left, computed.bottom - computed.top};
    if (w.hwnd) {
        RECT outer{};
        RECT client{};
        GetWindowRect(w.hwnd, &outer);
        GetClientRect(w.hwnd, &client);
        frame.cx = std::max<LONG>(frame.cx, (outer.right - outer.left) - client.right);
        frame.cy = std::max<LONG>(frame.cy, (outer.bottom - outer.top) - client.bottom);
    }
    return frame;
}

// The largest scale up to the window's DPI at which its client size and frame fit the free area:
// a window drawn for 96 dpi at 192 dpi is twice as tall, more than many a laptop's screen holds.
UINT LayoutDpiFor(const WindowData& w, const RECT& area, SIZE frame) {
    const int roomWidth = std::max<int>(1, (area.right - area.left) - frame.cx);
    const int roomHeight = std::max<int>(1, (area.bottom - area.top) - frame.cy);
    UINT dpi = w.dpi;
    // Rounded down, so that the scaled size never exceeds the room.
    if (Scale(w.clientWidth, dpi) > roomWidth)
        dpi = std::min<UINT>(dpi, static_cast<UINT>(roomWidth * 96 / w.clientWidth));
    if (Scale(w.clientHeight, dpi) > roomHeight)
        dpi = std::min<UINT>(dpi, static_cast<UINT>(roomHeight * 96 / w.clientHeight));
    return std::max<UINT>(dpi, 1);
}

// Corrects the outer size so that the client area has the size asked for: the frame the system
// draws may differ from what AdjustWindowRectExForDpi tells for the window's DPI (a system that
// scales only the client area, or draws captions at the DPI of the user's logon).
void FitClient(const WindowData& w) {
    RECT client{};
    GetClientRect(w.hwnd, &client);
    const int dx = Scale(w.clientWidth, w.layoutDpi) - (client.right - client.left);
    const int dy = Scale(w.clientHeight, w.layoutDpi) - (client.bottom - client.top);
    if (dx == 0 && dy == 0)
        return;
    RECT outer{};
    GetWindowRect(w.hwnd, &outer);
    SetWindowPos(w.hwnd, nullptr, 0, 0, outer.right - outer.left + dx,
                 outer.bottom - outer.top + dy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

// Lays the window out at the scale that fits the free area of its screen, sizes it and puts it at
// `at` (its outer top left), or centred on the primary screen without one; either way inside the
// free area, so that no part of it lies under the task bar or beyond the screen's edge.
void Fit(WindowData& w, const POINT* at) {
    const RECT area = FreeArea(w.hwnd);
    const SIZE frame = FrameSize(w);
    const UINT layout = LayoutDpiFor(w, area, frame);
    if (layout != w.layoutDpi) {
        w.layoutDpi = layout;
        for (auto& g : w.gadgets)
            PlaceGadget(*g);
    }
    const int width = Scale(w.clientWidth, layout) + frame.cx;
    const int height = Scale(w.clientHeight, layout) + frame.cy;
    POINT place{};
    if (at) {
        place = *at;
    } else {
        const RECT screen = PrimaryScreen();
        place.x = screen.left + std::max(0, int(screen.right - screen.left) / 2 - width / 2);
        place.y = screen.top + std::max(0, int(screen.bottom - screen.top) / 2 - height / 2);
    }
    place.x = std::max<LONG>(area.left, std::min<LONG>(place.x, area.right - width));
    place.y = std::max<LONG>(area.top, std::min<LONG>(place.y, area.bottom - height));
    SetWindowPos(w.hwnd, nullptr, place.x, place.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    FitClient(w);
}

void Rescale(WindowData& w, UINT dpi, const RECT* suggested) {
    w.dpi = dpi;
    w.layoutDpi = dpi;
    for (auto& g : w.gadgets)
        PlaceGadget(*g);
    RECT at{};
    GetWindowRect(w.hwnd, &at);
    if (suggested)
        at = *suggested;
    const POINT topLeft{at.left, at.top};
    Fit(w, &topLeft);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // From here on, so that the size limits asked for during creation know the window.
        auto* made =
            static_cast<WindowData*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        made->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    }
    WindowData* w = DataOf(hwnd);
    if (!w)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_CLOSE:
            // The window stays until the program closes it; a close box only reports the wish.
            detail::CloseRequest(w->number);
            return 0;
        case WM_COMMAND:
            if (lParam && GadgetCommand(*w, reinterpret_cast<HWND>(lParam), HIWORD(wParam)))
                return 0;
            if (LOWORD(wParam) == IDOK && !lParam) {
                // Return outside a button: the default button, as a click on it.
                if (GadgetData* button = DefaultButton(*w))
                    GadgetCommand(*w, button->hwnd, BN_CLICKED);
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL && !lParam) {
                // Escape: the cancel button, as a click on it.
                if (GadgetData* button = CancelButton(*w))
                    GadgetCommand(*w, button->hwnd, BN_CLICKED);
                return 0;
            }
            break;
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (GadgetNotify(*w, reinterpret_cast<NMHDR*>(lParam), &result))
                return result;
            break;
        }
        case WM_HSCROLL:
            if (lParam)
                GadgetScroll(*w, reinterpret_cast<HWND>(lParam));
            return 0;
        case DM_GETDEFID:
            // IsDialogMessage asks this for Return: the window's default button.
            if (GadgetData* button = DefaultButton(*w))
                return MAKELRESULT(button->id, DC_HASDEFID);
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // Texts, options and check boxes on the window's own face colour.
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(
                dc, GetSysColor(IsWindowEnabled(reinterpret_cast<HWND>(lParam)) ? COLOR_BTNTEXT
                                                                                : COLOR_GRAYTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_GETMINMAXINFO: {
            // A window keeps the size it was given: the system's limits would hold it to the size
            // of the screen without its frame.
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            const SIZE frame = FrameSize(*w);
            limits->ptMaxTrackSize.x = std::max<LONG>(
                limits->ptMaxTrackSize.x, Scale(w->clientWidth, w->layoutDpi) + frame.cx);
            limits->ptMaxTrackSize.y = std::max<LONG>(
                limits->ptMaxTrackSize.y, Scale(w->clientHeight, w->layoutDpi) + frame.cy);
            return 0;
        }
        case WM_ACTIVATE:
            // Another program's window, or another of ours, took the activation: the focused
            // gadget is remembered and given the focus back when the user returns, as a dialog
            // does, rather than the window itself (where Tab and the keys would start afresh).
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd, focus))
                    w->lastFocus = focus;
            } else if (!HIWORD(wParam) && w->lastFocus && IsChild(hwnd, w->lastFocus) &&
                       IsWindowEnabled(w->lastFocus) && IsWindowVisible(w->lastFocus)) {
                SetFocus(w->lastFocus);
                return 0;
            }
            break;
        case WM_DPICHANGED:
            Rescale(*w, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterWindowClass() {
    // Once, by whichever thread makes the first window.
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = WindowProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        c.lpszClassName = WindowClass;
        RegisterClassExW(&c);
    });
}

}  // namespace

namespace {

std::mutex windowsMutex;
std::vector<HWND> openWindows;

}  // namespace

bool IsProgramWindow(HWND hwnd) {
    std::lock_guard lock(windowsMutex);
    return std::find(openWindows.begin(), openWindows.end(), hwnd) != openWindows.end();
}

std::vector<HWND> ProgramWindows() {
    std::lock_guard lock(windowsMutex);
    return openWindows;
}

std::vector<HWND> CallingThreadsWindows() {
    std::vector<HWND> own;
    for (HWND hwnd : ProgramWindows()) {
        if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
            own.push_back(hwnd);
    }
    return own;
}

GadgetData* WindowData::Find(HWND control) const {
    for (const auto& g : gadgets) {
        if (g->hwnd == control)
            return g.get();
    }
    return nullptr;
}

}  // namespace ui::win32

namespace ui::backend {

using namespace ui::win32;

Native OpenWindow(int number, int clientWidth, int clientHeight, const std::string& title,
                  int frame) {
    RegisterWindowClass();
    auto w = std::make_unique<WindowData>();
    w->number = number;
    w->frame = frame;
    w->clientWidth = clientWidth;
    w->clientHeight = clientHeight;
    w->dpi = PrimaryDpi();
    w->layoutDpi = w->dpi;
    // Made at its place and size first, as far as they are known before it exists.
    RECT outer{0, 0, Scale(clientWidth, w->dpi), Scale(clientHeight, w->dpi)};
    AdjustWindowRectExForDpi(&outer, StyleOf(frame), FALSE, 0, w->dpi);
    const RECT screen = PrimaryScreen();
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const int left = screen.left + std::max(0, int(screen.right - screen.left) / 2 - width / 2);
    const int top = screen.top + std::max(0, int(screen.bottom - screen.top) / 2 - height / 2);
    // Made by the calling thread, whose queue gets its messages. Owned by no window: a window
    // owned by one of another thread joins the two threads' input queues, so that a worker busy
    // between two polls would hold up the main window's input (and a main thread busy, the
    // worker's); and a modal box of one thread would then reach into the other's windows.
    HWND hwnd =
        CreateWindowExW(0, WindowClass, Wide(title).c_str(), StyleOf(frame), left, top, width,
                        height, nullptr, nullptr, GetModuleHandleW(nullptr), w.get());
    if (!hwnd)
        return nullptr;
    if (ProgramIcon(false)) {
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(false)));
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(true)));
    }
    // The window's own screen may have another DPI than the primary one; the frame as drawn is
    // known now, and the scale at which the window fits its screen with it.
    const UINT dpi = GetDpiForWindow(hwnd);
    if (dpi)
        w->dpi = w->layoutDpi = dpi;
    Fit(*w, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    {
        std::lock_guard lock(windowsMutex);
        openWindows.push_back(hwnd);
    }
    return w.release();
}

void CloseWindow(Native window) {
    // On the thread that made it: only that one may destroy it.
    WindowData* w = AsWindow(window);
    {
        std::lock_guard lock(windowsMutex);
        std::erase(openWindows, w->hwnd);
    }
    const bool wasForeground = GetForegroundWindow() == w->hwnd;
    // The gadgets' records stay alive while their controls report their last notifications.
    SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(w->hwnd);
    delete w;
    // The system hands the activation of a closing window on among its own thread's windows: when
    // the progress window goes, the main window of the main thread is active again only if it is
    // given the activation.
    if (wasForeground) {
        DWORD process = 0;
        if (HWND now = GetForegroundWindow())
            GetWindowThreadProcessId(now, &process);
        const std::vector<HWND> rest = ProgramWindows();
        if (process != GetCurrentProcessId() && !rest.empty() && IsWindowEnabled(rest.front()))
            SetForegroundWindow(rest.front());
    }
}

void AvailableClientSize(int& width, int& height) {
    // The primary screen without its task bar, less a window's frame, in the program's 96-dpi
    // pixels.
    const UINT dpi = PrimaryDpi();
    const RECT area = FreeArea(nullptr);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, StyleOf(FrameCloseBox), FALSE, 0, dpi);
    const int physicalWidth = (area.right - area.left) - (frame.right - frame.left);
    const int physicalHeight = (area.bottom - area.top) - (frame.bottom - frame.top);
    width = std::max(0, MulDiv(physicalWidth, 96, static_cast<int>(dpi)));
    height = std::max(0, MulDiv(physicalHeight, 96, static_cast<int>(dpi)));
}

void SetWindowTitle(Native window, const std::string& title) {
    SetWindowTextW(AsWindow(window)->hwnd, Wide(title).c_str());
}

}  // namespace ui::backend
