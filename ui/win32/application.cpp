// The Win32 application: common controls, DPI awareness, work handed to the main thread through a
// hidden message window, the main thread's message passes and waits, the one typeface, and texts
// between UTF-8 and UTF-16.
#include "ui/backend.h"
#include "ui/gui.h"
#include "ui/win32/win32.h"

#include <commctrl.h>
#include <objbase.h>

#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <tuple>

namespace ui {

const char GuiFace[] = "Arial";
const double GuiPoints = 7.5;

}  // namespace ui

namespace ui::win32 {
namespace {

constexpr UINT TaskMessage = WM_APP + 1;

// The hidden window that runs other threads' work: any message loop of the main thread, nested
// ones included, dispatches to it.
HWND taskWindow = nullptr;
std::mutex taskMutex;
std::deque<std::function<void()>> tasks;
bool comStarted = false;

std::map<std::tuple<std::wstring, int, bool, UINT>, HFONT>& Fonts() {
    static std::map<std::tuple<std::wstring, int, bool, UINT>, HFONT> fonts;
    return fonts;
}

HICON programIcon = nullptr;
HICON programIconSmall = nullptr;
bool iconsOwned = false;  // made from the program's PNG, not the shared resource

void ReleaseIcons() {
    if (iconsOwned) {
        DestroyIcon(programIcon);
        if (programIconSmall)
            DestroyIcon(programIconSmall);
    }
    programIcon = nullptr;
    programIconSmall = nullptr;
    iconsOwned = false;
}

void RunTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(taskMutex);
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

LRESULT CALLBACK TaskProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TaskMessage) {
        RunTasks();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HFONT MakeFont(const std::wstring& face, double points, bool bold, UINT dpi) {
    // Tenths of a point, so that 7.5 and 8 points stay apart in the key.
    const int tenths = static_cast<int>(std::lround(points * 10));
    auto& fonts = Fonts();
    const auto key = std::make_tuple(face, tenths, bold, dpi);
    if (auto it = fonts.find(key); it != fonts.end())
        return it->second;
    // A negative height is the character height: points at this DPI.
    const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
    HFONT font = CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, face.c_str());
    fonts[key] = font;
    return font;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring WindowTextOf(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

HFONT GuiFont(UINT dpi) {
    return MakeFont(Wide(GuiFace), GuiPoints, false, dpi);
}

double FontPoints(HFONT font) {
    for (const auto& [key, made] : Fonts()) {
        if (made == font)
            return std::get<1>(key) / 10.0;
    }
    return 0;
}

HFONT FontFor(const detail::FontSpec& spec, UINT dpi) {
    // GDI gives a face it does not have its closest match, a sans-serif one for FF_SWISS.
    return MakeFont(Wide(spec.face), spec.points, spec.bold, dpi);
}

UINT PrimaryDpi() {
    const UINT dpi = GetDpiForSystem();
    return dpi ? dpi : 96;
}

RECT PrimaryScreen() {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info))
        return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

HICON ProgramIcon(bool small) {
    if (small)
        return programIconSmall ? programIconSmall : programIcon;
    return programIcon;
}

void HandleMessage(MSG& msg) {
    // Tab, Return and Escape as in a dialog: the window's default button, the next gadget.
    if (BoxDialogMessage(msg))
        return;
    if (HWND root = GetAncestor(msg.hwnd, GA_ROOT)) {
        for (WindowData* w : Windows()) {
            if (w->hwnd == root && IsDialogMessageW(root, &msg))
                return;
        }
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace ui::win32

namespace ui::backend {

using namespace ui::win32;

void Start(const char*) {
    if (taskWindow)
        return;
    // The manifest asks for this as well; a program without it (a test) still gets sharp text.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The shell's names and icons of drives and folders want COM on the thread that asks.
    comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES;
    InitCommonControlsEx(&controls);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW task{};
    task.cbSize = sizeof task;
    task.lpfnWndProc = TaskProc;
    task.hInstance = instance;
    task.lpszClassName = L"PixelquetscherTasks";
    RegisterClassExW(&task);
    taskWindow = CreateWindowExW(0, task.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 instance, nullptr);
    // The program's own icon from its resources, until the program sets another.
    programIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    RegisterImageClass();
    RegisterTextClass();
}

void Stop() {
    {
        // Work not yet run is dropped: its callers get their default results.
        std::lock_guard lock(taskMutex);
        tasks.clear();
    }
    if (taskWindow)
        DestroyWindow(taskWindow);
    taskWindow = nullptr;
    for (auto& [key, font] : Fonts())
        DeleteObject(font);
    Fonts().clear();
    ReleaseIcons();
    if (comStarted)
        CoUninitialize();
    comStarted = false;
}

bool PostToMain(std::function<void()> task) {
    if (!taskWindow)
        return false;
    {
        std::lock_guard lock(taskMutex);
        tasks.push_back(std::move(task));
    }
    return PostMessageW(taskWindow, TaskMessage, 0, 0) != 0;
}

void ProcessPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;  // the program ends by its own loop, never by a stray quit message
        HandleMessage(msg);
    }
    RunTasks();
}

void Wait(int milliseconds) {
    // Wakes for any input or posted message, including work from another thread.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(milliseconds), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

void SetApplicationIcon(const std::string& pngBytes) {
    // Windows reads PNG icon images as they are.
    auto* bytes = reinterpret_cast<PBYTE>(const_cast<char*>(pngBytes.data()));
    const auto size = static_cast<DWORD>(pngBytes.size());
    HICON big = CreateIconFromResourceEx(bytes, size, TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    HICON small =
        CreateIconFromResourceEx(bytes, size, TRUE, 0x00030000, GetSystemMetrics(SM_CXSMICON),
                                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    if (!big) {
        if (small)
            DestroyIcon(small);
        return;
    }
    // The windows show the new icons before the old ones go.
    const HICON oldBig = programIcon;
    const HICON oldSmall = programIconSmall;
    const bool oldOwned = iconsOwned;
    programIcon = big;
    programIconSmall = small;
    iconsOwned = true;
    for (WindowData* w : Windows()) {
        SendMessageW(w->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(false)));
        SendMessageW(w->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(true)));
    }
    if (oldOwned) {
        DestroyIcon(oldBig);
        if (oldSmall)
            DestroyIcon(oldSmall);
    }
}

}  // namespace ui::backend
