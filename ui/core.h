// Inner state of the window layer that needs no toolkit: the numbered windows and gadgets, option
// groups, the per-thread event queues and the way calls reach the main thread. Only ui/ and its
// back ends include this; the back end itself is reached through ui/backend.h.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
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
    std::thread::id owner;
    bool lastWasOption = false;  // the gadget created last in this window was an option
    int group = -1;
};

// All of this lives on the main thread and is touched only there.
struct State {
    std::map<int, Window> windows;
    std::map<int, Gadget> gadgets;
    std::map<std::thread::id, int> currentWindow;  // target of each thread's gadget creations
    std::map<int, FontSpec> fonts;
    int nextGroup = 0;
};
State& S();

Gadget* Find(int gadget);  // nullptr when there is no such gadget
Window* FindWindow(int window);

bool OnMainThread();
bool Running();  // the layer has been started and not stopped
// Hands `task` to the main thread; false when the layer is not running.
bool PostToMain(std::function<void()> task);

// Runs `f` on the main thread and hands back its result. Another thread waits for it; when the
// layer stops before the call could run, the result is a default value.
template <class F>
auto OnMain(F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (OnMainThread())
        return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    const bool posted = PostToMain([promise, &f]() {
        if constexpr (std::is_void_v<R>) {
            f();
            promise->set_value();
        } else {
            promise->set_value(f());
        }
    });
    if (!posted) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    try {
        return future.get();
    } catch (const std::future_error&) {  // dropped unrun at shutdown
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
}

// Selects or clears an option; selecting clears the rest of its group.
void SetOption(int gadget, bool on);
// Closes a window with its gadgets (windows.cpp).
void DestroyWindow(int number);
// Drops the events of `window` still waiting in its owner's queue.
void DropEvents(std::thread::id owner, int window);

// What a back end reports of the user's doings, on the main thread. Changes the program makes
// itself are never reported.
// A click, an edit, a focus change, a move: a gadget event for the thread that opened the window.
// An option is selected first, the rest of its group cleared.
void GadgetEvent(int gadget);
// The close box, Alt+F4 or the window manager's menu: an event only for a window with a close box.
void CloseRequest(int window);

// A CR (or CR LF) in a program's text is a line break: the text with '\n' in their place.
std::string LineBreaks(const std::string& text);

}  // namespace ui::detail
