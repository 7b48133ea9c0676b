// The Win32 application: common controls, DPI awareness, work handed to a thread that serves
// windows (the main thread, or a worker that made its own) through a hidden message window of that
// thread, those threads' message passes and waits, the one typeface, and texts between UTF-8 and
// UTF-16.
#include "ui/backend.h"
#include "ui/gui.h"
#include "ui/win32/win32.h"

#include <commctrl.h>
#include <objbase.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace ui {

const char GuiFace[] = "Arial";
const double GuiPoints = 7.5;

}  // namespace ui

namespace ui::win32 {
namespace {

constexpr UINT TaskMessage = WM_APP + 1;

// A thread that serves windows: the hidden window that runs the work other threads hand to it
// (any message loop of that thread, nested ones included, dispatches to it) and that work.
struct Server {
    HWND taskWindow = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool open = true;  // takes work; false once its thread has let it go
    bool comStarted = false;
};
std::mutex serversMutex;
std::map<std::thread::id, std::shared_ptr<Server>> servers;
// The calling thread's own; a plain pointer, as the map keeps it alive and a thread's end must not
// depend on the order its thread-locals go in.
thread_local Server* self = nullptr;
std::thread::id mainThread;

// Fonts and icons are shared by every thread that makes windows.
std::mutex resourceMutex;

std::map<std::tuple<std::wstring, int, bool, UINT>, HFONT>& Fonts() {
    static std::map<std::tuple<std::wstring, int, bool, UINT>, HFONT> fonts;
    return fonts;
}

HICON programIcon = nullptr;
HICON programIconSmall = nullptr;
// Icons made from the program's PNG: kept until Stop, since a window of another thread may still
// show one that was replaced until it takes the new one.
std::vector<HICON> madeIcons;

void ReleaseIcons() {
    for (HICON icon : madeIcons)
        DestroyIcon(icon);
    madeIcons.clear();
    programIcon = nullptr;
    programIconSmall = nullptr;
}

void RunTasks() {
    Server* server = self;
    if (!server)
        return;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(server->mutex);
            if (server->tasks.empty())
                return;
            task = std::move(server->tasks.front());
            server->tasks.pop_front();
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

// Makes the calling thread's hidden task window and files the thread as one that takes work.
void ServeCallingThread() {
    if (self)
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    static std::once_flag registered;
    std::call_once(registered, [instance] {
        WNDCLASSEXW task{};
        task.cbSize = sizeof task;
        task.lpfnWndProc = TaskProc;
        task.hInstance = instance;
        task.lpszClassName = L"PixelquetscherTasks";
        RegisterClassExW(&task);
    });
    auto server = std::make_shared<Server>();
    // The shell's names and icons of drives and folders want COM on the thread that asks.
    server->comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    server->taskWindow = CreateWindowExW(0, L"PixelquetscherTasks", L"", 0, 0, 0, 0, 0,
                                         HWND_MESSAGE, nullptr, instance, nullptr);
    self = server.get();
    std::lock_guard lock(serversMutex);
    servers[std::this_thread::get_id()] = std::move(server);
}

// The calling thread takes no more work: what waits is dropped unrun, so its callers get their
// default results.
void LetCallingThreadGo() {
    if (!self)
        return;
    std::shared_ptr<Server> server;
    {
        std::lock_guard lock(serversMutex);
        auto it = servers.find(std::this_thread::get_id());
        if (it != servers.end()) {
            server = std::move(it->second);
            servers.erase(it);
        }
    }
    self = nullptr;
    if (!server)
        return;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(server->mutex);
        server->open = false;
        dropped.swap(server->tasks);
    }
    dropped.clear();
    if (server->taskWindow)
        DestroyWindow(server->taskWindow);
    if (server->comStarted)
        CoUninitialize();
}

HFONT MakeFont(const std::wstring& face, double points, bool bold, UINT dpi) {
    // Tenths of a point, so that 7.5 and 8 points stay apart in the key.
    const int tenths = static_cast<int>(std::lround(points * 10));
    std::lock_guard lock(resourceMutex);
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
    std::lock_guard lock(resourceMutex);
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

RECT FreeArea(HWND window) {
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

HICON ProgramIcon(bool small) {
    std::lock_guard lock(resourceMutex);
    if (small)
        return programIconSmall ? programIconSmall : programIcon;
    return programIcon;
}

void HandleMessage(MSG& msg) {
    // Tab, Return and Escape as in a dialog: the window's default button, the next gadget.
    if (BoxDialogMessage(msg))
        return;
    if (HWND root = GetAncestor(msg.hwnd, GA_ROOT); root && IsProgramWindow(root)) {
        // Alt+F4 asks the window to close whichever gadget has the focus. A control that takes
        // every system key itself (Wine's tree view does) never hands it to the default handling
        // that turns it into a close request.
        if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 &&
            (HIWORD(msg.lParam) & KF_ALTDOWN) && msg.hwnd != root) {
            PostMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        }
        if (IsDialogMessageW(root, &msg))
            return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace ui::win32

namespace ui::backend {

using namespace ui::win32;

void Start(const char*) {
    if (self)
        return;
    mainThread = std::this_thread::get_id();
    // The manifest asks for this as well; a program without it (a test) still gets sharp text.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES;
    InitCommonControlsEx(&controls);
    ServeCallingThread();

    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The program's own icon from its resources, until the program sets another.
    programIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    RegisterImageClass();
    RegisterTextClass();
}

void Stop() {
    // Work not yet run is dropped: its callers get their default results.
    LetCallingThreadGo();
    std::lock_guard lock(resourceMutex);
    for (auto& [key, font] : Fonts())
        DeleteObject(font);
    Fonts().clear();
    ReleaseIcons();
}

bool WindowsOnOpeningThread() {
    return true;  // a window's messages go to the thread that created it
}

void ServeThread() {
    ServeCallingThread();
}

void EndThread() {
    LetCallingThreadGo();
}

bool PostToThread(std::thread::id thread, std::function<void()> task) {
    std::shared_ptr<Server> server;
    {
        std::lock_guard lock(serversMutex);
        auto it = servers.find(thread);
        if (it == servers.end())
            return false;
        server = it->second;
    }
    {
        std::lock_guard lock(server->mutex);
        if (!server->open)
            return false;
        server->tasks.push_back(std::move(task));
    }
    // Should the message be lost, the thread's next pass runs the work all the same.
    PostMessageW(server->taskWindow, TaskMessage, 0, 0);
    return true;
}

bool PostToMain(std::function<void()> task) {
    return PostToThread(mainThread, std::move(task));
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
    // Wakes for any input or posted message, including work from another thread, and handles
    // what woke it: a caller that only waits again would find it still there and never sleep,
    // while the other thread's call would wait for the caller's next poll.
    const DWORD woken = MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(milliseconds),
                                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0)
        ProcessPending();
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
    {
        std::lock_guard lock(resourceMutex);
        programIcon = big;
        programIconSmall = small;
        madeIcons.push_back(big);
        if (small)
            madeIcons.push_back(small);
    }
    // The calling thread's windows take them at once; another thread's take them with its next
    // pass, as a message sent there would wait for that thread.
    for (HWND hwnd : ProgramWindows()) {
        const LPARAM icons[2] = {reinterpret_cast<LPARAM>(big),
                                 reinterpret_cast<LPARAM>(small ? small : big)};
        const WPARAM kinds[2] = {ICON_BIG, ICON_SMALL};
        for (int i = 0; i < 2; ++i) {
            if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
                SendMessageW(hwnd, WM_SETICON, kinds[i], icons[i]);
            else
                PostMessageW(hwnd, WM_SETICON, kinds[i], icons[i]);
        }
    }
}

}  // namespace ui::backend
