// Message boxes with one OK button, in the one typeface: a modal one that disables the program's
// windows and waits in a nested message loop, or one that blocks no window and tells the core
// when it is confirmed.
#include "ui/backend.h"
#include "ui/win32/win32.h"

#include <algorithm>

namespace ui::win32 {
namespace {

constexpr int OkId = IDOK;

// The open boxes, for their dialog keys and to dismiss them all.
std::vector<MessageBoxData*>& Boxes() {
    static std::vector<MessageBoxData*> boxes;
    return boxes;
}

MessageBoxData* BoxOf(HWND hwnd) {
    return reinterpret_cast<MessageBoxData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Confirms the box: a modal one ends its loop, a non-blocking one goes and tells its caller.
void Confirm(MessageBoxData* box) {
    if (box->done)
        return;
    box->done = true;
    std::erase(Boxes(), box);
    SetWindowLongPtrW(box->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(box->hwnd);
    if (box->icon) {
        DestroyIcon(box->icon);
        box->icon = nullptr;
    }
    if (box->confirmed) {
        auto confirmed = std::move(box->confirmed);
        delete box;
        confirmed();
    }
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageBoxData* box = BoxOf(hwnd);
    if (box) {
        switch (message) {
            case WM_COMMAND:
                // OK, Return and Escape all confirm: the box has nothing else to say.
                if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                    Confirm(box);
                    return 0;
                }
                break;
            case WM_CLOSE:
                Confirm(box);
                return 0;
            case DM_GETDEFID:
                return MAKELRESULT(OkId, DC_HASDEFID);
            case WM_CTLCOLORSTATIC: {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            default:
                break;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterMessageBoxClass() {
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = BoxProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = MessageBoxClass;
    registered = RegisterClassExW(&c) != 0;
}

// The system's sign for a report or a warning, at the size of the DPI.
HICON SystemIcon(MessageIcon kind, UINT dpi) {
    const int size = GetSystemMetricsForDpi(SM_CXICON, dpi);
    const PCWSTR name = kind == MessageIcon::Warning ? IDI_WARNING : IDI_INFORMATION;
    // Not shared: made at this size, destroyed with the box.
    return static_cast<HICON>(LoadImageW(nullptr, name, IMAGE_ICON, size, size, 0));
}

// A box sized to its text, its sign on the left of it, centred on the primary screen, shown and
// active.
MessageBoxData* OpenBox(const std::string& title, const std::string& text, MessageIcon kind) {
    RegisterMessageBoxClass();
    const UINT dpi = PrimaryDpi();
    HFONT font = GuiFont(dpi);
    std::wstring shown;
    for (wchar_t c : Wide(text)) {
        if (c == L'\n')
            shown += L'\r';
        shown += c;
    }
    // The text's size, wrapped at a width that keeps the box well inside a small screen, or at
    // its longest word (a folder's path) as far as the screen allows.
    const RECT screen = PrimaryScreen();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    const SIZE longestWord = TextSize(dc, shown, 1);
    const int wrap = std::min<int>(std::max<int>(Scale(420, dpi), longestWord.cx),
                                   (screen.right - screen.left) * 9 / 10);
    const SIZE textSize = TextSize(dc, shown, wrap);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const RECT measured{0, 0, textSize.cx, textSize.cy};

    HICON icon = SystemIcon(kind, dpi);
    const int iconSize = icon ? GetSystemMetricsForDpi(SM_CXICON, dpi) : 0;
    const int margin = Scale(16, dpi);
    const int textLeft = icon ? margin + iconSize + Scale(12, dpi) : margin;
    const int buttonWidth = Scale(80, dpi);
    const int buttonHeight = Scale(24, dpi);
    const int textWidth = std::max<int>(measured.right - measured.left, Scale(160, dpi));
    const int textHeight =
        std::max<int>({static_cast<int>(measured.bottom - measured.top), Scale(14, dpi), iconSize});
    const int clientWidth = textLeft + textWidth + margin;
    const int clientHeight = margin + textHeight + margin + buttonHeight + Scale(12, dpi);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(&outer, style, FALSE, WS_EX_DLGMODALFRAME, dpi);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const int left = screen.left + std::max(0L, (screen.right - screen.left - width) / 2);
    const int top = screen.top + std::max(0L, (screen.bottom - screen.top - height) / 2);

    auto* box = new MessageBoxData;
    box->title = title;
    box->message = text;
    box->kind = kind;
    box->icon = icon;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    box->hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, MessageBoxClass,
                                Wide(title).c_str(), style, left, top, width, height, nullptr,
                                nullptr, instance, nullptr);
    if (!box->hwnd) {
        if (icon)
            DestroyIcon(icon);
        delete box;
        return nullptr;
    }
    if (icon) {
        box->iconControl =
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ICON, margin, margin,
                            iconSize, iconSize, box->hwnd, nullptr, instance, nullptr);
        SendMessageW(box->iconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
    box->text =
        CreateWindowExW(0, TextClass, shown.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, textLeft,
                        margin, textWidth, textHeight, box->hwnd, nullptr, instance, nullptr);
    box->ok = CreateWindowExW(
        0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        (clientWidth - buttonWidth) / 2, margin + textHeight + margin, buttonWidth, buttonHeight,
        box->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(OkId)), instance, nullptr);
    SendMessageW(box->text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(box->ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (ProgramIcon(true))
        SendMessageW(box->hwnd, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(ProgramIcon(true)));
    SetWindowLongPtrW(box->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
    Boxes().push_back(box);
    ShowWindow(box->hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(box->hwnd);
    SetFocus(box->ok);
    return box;
}

}  // namespace

// The dialog keys of a box: Return and Escape confirm it, Tab stays on OK.
bool BoxDialogMessage(MSG& msg) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    for (MessageBoxData* box : Boxes()) {
        if (box->hwnd == root)
            return IsDialogMessageW(root, &msg) != 0;
    }
    return false;
}

}  // namespace ui::win32

namespace ui::backend {

using namespace ui::win32;

void RunMessageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    // The main thread's windows take no input while the box is open, as with any modal box. A
    // worker's window (the progress window) stays as it is: it is that thread's, and disabling it
    // from here would wait for that thread.
    HWND active = GetActiveWindow();
    std::vector<HWND> disabled;
    for (HWND hwnd : CallingThreadsWindows()) {
        if (IsWindowEnabled(hwnd)) {
            EnableWindow(hwnd, FALSE);
            disabled.push_back(hwnd);
        }
    }
    MessageBoxData* box = OpenBox(title, text, icon);
    if (box) {
        // Other threads' work runs in this loop too: their calls reach the hidden task window.
        MSG msg;
        while (!box->done) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                if (got == 0)
                    PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            HandleMessage(msg);
        }
        if (!box->done)
            Confirm(box);
        delete box;
    }
    for (HWND hwnd : disabled) {
        if (IsWindow(hwnd))
            EnableWindow(hwnd, TRUE);
    }
    if (active && IsWindow(active))
        SetActiveWindow(active);
}

void ShowMessageBox(const std::string& title, const std::string& text, MessageIcon icon,
                    std::function<void()> confirmed) {
    // Owned by no window and modal to none: the main window keeps answering.
    MessageBoxData* box = OpenBox(title, text, icon);
    if (!box) {
        confirmed();
        return;
    }
    box->confirmed = std::move(confirmed);
}

void DismissMessageBoxes() {
    const std::vector<MessageBoxData*> open = Boxes();
    for (MessageBoxData* box : open)
        Confirm(box);
}

}  // namespace ui::backend
