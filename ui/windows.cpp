// The numbered top-level windows: opening (on the thread that will serve them), closing, titles,
// the icon, and which window a thread's new gadgets go into.
#include "ui/backend.h"
#include "ui/core.h"
#include "ui/gui.h"

namespace ui::detail {

void DestroyWindow(int number) {
    RegistryLock lock(RegistryMutex());
    auto it = S().windows.find(number);
    if (it == S().windows.end() || it->second.server != std::this_thread::get_id())
        return;
    // Events nobody took die with their window: a later thread may get the same identity and
    // must not find an old click in its queue.
    DropEvents(it->second.owner, number);
    // Out of the table first: the focus leaving a dying gadget must not report anything.
    for (auto g = S().gadgets.begin(); g != S().gadgets.end();) {
        if (g->second.window == number)
            g = S().gadgets.erase(g);  // the back end's gadgets go with their window
        else
            ++g;
    }
    const Native native = it->second.native;
    S().windows.erase(it);
    std::erase_if(S().currentWindow, [number](const auto& c) { return c.second == number; });
    backend::CloseWindow(native);
}

}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void AvailableClientSize(int& width, int& height) {
    OnMain([&]() { backend::AvailableClientSize(width, height); });
}

bool OpenWindow(int window, int clientWidth, int clientHeight, const std::string& title,
                int frame) {
    if (clientWidth <= 0 || clientHeight <= 0)
        return false;
    const auto caller = std::this_thread::get_id();
    // An open window of that number goes first, on the thread that serves it.
    WithWindow(window, [window](Window* w) {
        if (w)
            DestroyWindow(window);
    });
    const auto server = ServerForNewWindow();
    if (server == caller)
        ServeThisThread();
    return OnThread(server, [&]() {
        RegistryLock lock(RegistryMutex());
        if (FindWindow(window))  // opened again meanwhile by another thread
            return false;
        // In the table before the back end makes it: a close request may come at once.
        Window& w = S().windows[window];
        w.frame = frame;
        w.owner = caller;
        w.server = server;
        w.native = backend::OpenWindow(window, clientWidth, clientHeight, title, frame);
        if (!w.native) {
            S().windows.erase(window);
            return false;
        }
        S().currentWindow[caller] = window;
        return true;
    });
}

void CloseWindow(int window) {
    WithWindow(window, [window](Window* w) {
        if (w)
            DestroyWindow(window);
    });
}

void SetWindowTitle(int window, const std::string& title) {
    WithWindow(window, [&](Window* w) {
        if (w)
            backend::SetWindowTitle(w->native, title);
    });
}

bool UseWindow(int window) {
    // The registry's alone: no window's thread is needed.
    RegistryLock lock(RegistryMutex());
    if (!FindWindow(window))
        return false;
    S().currentWindow[std::this_thread::get_id()] = window;
    return true;
}

void SetApplicationIcon(const std::string& pngBytes) {
    OnMain([&]() { backend::SetApplicationIcon(pngBytes); });
}

}  // namespace ui
