// Inner state of the window layer that needs no toolkit: the numbered windows and gadgets, option
// groups, the per-thread event queues and the way calls reach the thread that serves a window.
// Only ui/ and its back ends include this; the back end itself is reached through ui/backend.h.
#pragma once

#include "ui/gui.h"

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace ui::detail {

enum class Kind {
    Text,        // static text, wrapping
    Frame,       // a box with a caption around other gadgets
    Option,      // option button of an exclusive group
    Button,      // push button
    String,      // one-line text field
    CheckBox,    // check box
    TrackBar,    // horizontal slider over a range of whole values
    List,        // list of text lines
    Image,       // a picture, clickable
    FolderTree,  // the computer's folders
};

// What a back end made for a window or a gadget; the core only keeps and hands it back.
using Native = void*;

// A numbered font as the program loaded it.
struct FontSpec {
    std::string face;
    double points = 0;
    bool bold = false;
};

struct Gadget {
    Native native = nullptr;
    Kind kind = Kind::Text;
    int window = 0;
    int group = -1;  // options: the exclusive group they belong to
    int flags = 0;
    int font = -1;     // the font number set on it, -1 for the one typeface
    std::string text;  // label-like gadgets: the text exactly as the program gave it
    int minimum = 0;   // track bar range
    int maximum = 0;
};

struct Window {
    Native native = nullptr;
    int frame = 0;
    std::thread::id owner;       // opened it: its events are queued for this thread
    std::thread::id server;      // makes its native window and carries out every call on it
    bool lastWasOption = false;  // the gadget created last in this window was an option
    int group = -1;
};

// The registry. Every thread touches it only while it holds RegistryLock(); a back end whose
// windows all live on the main thread (Qt) touches it only there.
struct State {
    std::map<int, Window> windows;
    std::map<int, Gadget> gadgets;
    std::map<std::thread::id, int> currentWindow;  // target of each thread's gadget creations
    std::map<int, FontSpec> fonts;
    int nextGroup = 0;
};
State& S();
// Recursive: a back end's call made under it may report an event on the same thread. A thread
// never waits for another one while it holds it, and calls into the back end made under it touch
// only the calling thread's own windows.
std::recursive_mutex& RegistryMutex();
using RegistryLock = std::lock_guard<std::recursive_mutex>;

Gadget* Find(int gadget);  // nullptr when there is no such gadget; under RegistryLock
Window* FindWindow(int window);

bool OnMainThread();
std::thread::id MainThread();
bool Running();  // the layer has been started and not stopped
// Hands `task` to the main thread; false when the layer is not running.
bool PostToMain(std::function<void()> task);
// Hands `task` to a thread that serves windows (the main thread included); false when it takes
// none (it serves no window or has ended) or the layer is not running. A task handed over is
// either run on that thread or dropped unrun, never run elsewhere.
bool PostTo(std::thread::id thread, std::function<void()> task);
// The calling thread makes and serves native windows: the main thread while the layer runs, and
// with a back end that makes a window on the thread that opens it, every thread that has opened
// one, until it ends.
bool ServesWindows();
// The thread that will serve a window opened now by the calling thread.
std::thread::id ServerForNewWindow();
// The calling thread, not the main one, is about to make its first window (see ServesWindows).
void ServeThisThread();
// Handles what is pending for the calling thread when it serves windows; nothing otherwise.
void ServePending();
// Called by a task that another thread waits for, once its result is set: wakes that thread if it
// serves windows (it waits taking its own messages and work); a thread that does not is woken by
// its future alone.
std::function<void()> WakeCaller();

// Sleeps until the calling thread, which serves windows, has something to handle or the time is
// up.
void WaitForWork(int milliseconds);

// Waits for `future`. A thread that serves windows goes on serving them meanwhile (their messages,
// the work other threads hand to it), so that two threads waiting for each other both go on and a
// window never stops answering while its thread waits.
template <class R>
void Await(std::future<R>& future) {
    if (!ServesWindows()) {
        future.wait();
        return;
    }
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ServePending();
        if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            break;
        // Woken by the task's WakeCaller; the bound covers a task dropped unrun.
        WaitForWork(50);
    }
}

// Runs `f` on `thread` and hands back its result: at once when the caller is that thread, else
// the caller waits (see Await). When the call cannot run there (the layer stopped, the thread
// ended), the result is a default value.
template <class F>
auto OnThread(std::thread::id thread, F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (std::this_thread::get_id() == thread)
        return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    auto wake = WakeCaller();
    // The task holds the promise alone: dropped unrun, it breaks it, and the wait below ends.
    const bool posted = PostTo(thread, [promise = std::move(promise), &f, wake]() {
        if constexpr (std::is_void_v<R>) {
            f();
            promise->set_value();
        } else {
            promise->set_value(f());
        }
        wake();
    });
    if (!posted) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    Await(future);
    try {
        return future.get();
    } catch (const std::future_error&) {  // dropped unrun: the thread ended or the layer stopped
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
}

// Runs `f` on the main thread and hands back its result (see OnThread).
template <class F>
auto OnMain(F&& f) -> std::invoke_result_t<F&> {
    return OnThread(MainThread(), std::forward<F>(f));
}

// The thread that serves the window / the gadget's window; a default id when there is none.
std::thread::id ServerOfWindow(int window);
std::thread::id ServerOfGadget(int gadget);

// Runs `f(T*)` on the thread `serverOf()` names, under RegistryLock, with what `find()` gives
// there; nullptr when there is none. Something closed and opened again by another thread meanwhile
// is followed to its new thread.
template <class T, class ServerOf, class FindIt, class F>
auto WithServed(ServerOf serverOf, FindIt find, F& f) -> std::invoke_result_t<F&, T*> {
    for (;;) {
        const std::thread::id server = serverOf();
        if (server == std::thread::id()) {
            RegistryLock lock(RegistryMutex());
            return f(static_cast<T*>(nullptr));
        }
        bool moved = false;
        auto call = [&]() {
            RegistryLock lock(RegistryMutex());
            T* found = find();
            if (found && serverOf() != std::this_thread::get_id()) {
                moved = true;
                found = nullptr;
            }
            return f(found);
        };
        if constexpr (std::is_void_v<std::invoke_result_t<F&, T*>>) {
            OnThread(server, call);
            if (!moved)
                return;
        } else {
            auto result = OnThread(server, call);
            if (!moved)
                return result;
        }
    }
}

// Runs `f(Window*)` on the thread that serves the window (see WithServed).
template <class F>
auto WithWindow(int window, F&& f) -> std::invoke_result_t<F&, Window*> {
    return WithServed<Window>([window] { return ServerOfWindow(window); },
                              [window] { return FindWindow(window); }, f);
}

// The same for a gadget: `f(Gadget*)` on the thread that serves its window.
template <class F>
auto WithGadget(int gadget, F&& f) -> std::invoke_result_t<F&, Gadget*> {
    return WithServed<Gadget>([gadget] { return ServerOfGadget(gadget); },
                              [gadget] { return Find(gadget); }, f);
}

// Selects or clears an option; selecting clears the rest of its group.
void SetOption(int gadget, bool on);
// Closes a window with its gadgets (windows.cpp); on the thread that serves it, under
// RegistryLock.
void DestroyWindow(int number);
// Drops the events of `window` still waiting in its owner's queue.
void DropEvents(std::thread::id owner, int window);

// What a back end reports of the user's doings, on the thread that serves the window. Changes the
// program makes itself are never reported.
// A click, an edit, a focus change, a move: a gadget event for the thread that opened the window.
// An option is selected first, the rest of its group cleared.
void GadgetEvent(int gadget, EventType type);
// The close box, Alt+F4 or the window manager's menu: an event only for a window with a close box.
void CloseRequest(int window);

// A CR (or CR LF) in a program's text is a line break: the text with '\n' in their place.
std::string LineBreaks(const std::string& text);

}  // namespace ui::detail
