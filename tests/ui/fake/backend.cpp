// The fake back end: windows and gadgets as plain records, each thread's posted work in a queue of
// its own that only that thread runs, message boxes as entries that DismissMessageBoxes confirms.
#include "tests/ui/fake/fake.h"

#include "ui/backend.h"
#include "ui/core.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace ui {

const char GuiFace[] = "Fake Sans";
const double GuiPoints = 7.5;

}  // namespace ui

namespace ui::fake {
namespace {

using detail::Kind;
using detail::Native;

// Which thread serves a window. SetServing writes it and WindowsOnOpeningThread reads it. It is
// atomic because a test may set it while other threads read it. Its default is MainThread.
std::atomic<Serving> serving{Serving::MainThread};

// A thread that takes work: the main thread while the layer runs, and each thread that
// ServeThread made ready until EndThread.
struct Server {
    // Guards `tasks`. Post notifies `wake` after it unlocks, so a Wait on the serving thread ends
    // early.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
};
std::mutex serversMutex;
// Keyed by thread id. Entries are shared pointers, so a caller that got a server from ServerOf
// keeps it alive after Unserve erases it. Such a caller then finds an empty queue.
std::map<std::thread::id, std::shared_ptr<Server>> servers;
// Set by Start. Before that it is a default id, which no thread has.
std::thread::id mainThread;

// Null for a thread that was never served or has been unserved.
std::shared_ptr<Server> ServerOf(std::thread::id thread) {
    std::lock_guard lock(serversMutex);
    auto it = servers.find(thread);
    return it == servers.end() ? nullptr : it->second;
}

// Gives the thread a new, empty queue. This replaces any server it already had.
void Serve(std::thread::id thread) {
    std::lock_guard lock(serversMutex);
    servers[thread] = std::make_shared<Server>();
}

// Drops the thread's server with the work still queued for it, outside every lock: a dropped task
// breaks the promise its caller waits on.
void Unserve(std::thread::id thread) {
    std::shared_ptr<Server> server;
    {
        std::lock_guard lock(serversMutex);
        auto it = servers.find(thread);
        if (it == servers.end())
            return;
        server = std::move(it->second);
        servers.erase(it);
    }
    // Swapped out under the server's lock and destroyed when the function returns, after the lock
    // is released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(server->mutex);
        dropped.swap(server->tasks);
    }
}

// False when the thread has no server. The task is then destroyed unrun. True only means the task
// was queued, not that it ran.
bool Post(std::thread::id thread, std::function<void()> task) {
    const std::shared_ptr<Server> server = ServerOf(thread);
    if (!server)
        return false;
    {
        std::lock_guard lock(server->mutex);
        server->tasks.push_back(std::move(task));
    }
    server->wake.notify_all();
    return true;
}

// `thread` is the thread that opened the window. It is the owner that Record checks calls against,
// and the thread that the user's doings are posted to.
struct FakeWindow {
    int number = 0;
    std::string title;
    std::thread::id thread;
    int clientWidth = 0;
    int clientHeight = 0;
    int frame = FrameTitleOnly;
};

// `window` points into the `windows` map. CloseWindow erases a window's gadgets before the window
// itself. `state` holds a check box's 0 or 1, a track bar's value within minimum..maximum, or a
// list's selected line, which is -1 when none is selected.
struct FakeGadget {
    int number = 0;
    Kind kind = Kind::Text;
    FakeWindow* window = nullptr;
    std::string text;
    int state = 0;
    bool enabled = true;
    int minimum = 0;
    int maximum = 0;
    std::vector<std::string> lines;
};

// ShowMessageBox fills `confirmed` and RunMessageBox fills `done`, never both. `done` is shared
// with the waiting RunMessageBox and is read and written under recordsMutex.
struct OpenBox {
    Box box;
    std::function<void()> confirmed;  // ShowMessageBox
    std::shared_ptr<bool> done;       // RunMessageBox: set once confirmed
};

// Guards every record below; never held while a task or the core is called.
std::mutex recordsMutex;
// Keyed by number, with gadget numbers shared across all windows. Opening or creating under a
// number already in use replaces that record.
std::map<int, std::unique_ptr<FakeWindow>> windows;
std::map<int, std::unique_ptr<FakeGadget>> gadgets;
std::vector<std::string> calls;
std::vector<std::string> wrongThread;
std::vector<OpenBox> boxes;

// Under recordsMutex.
void Record(const std::string& call, int number, std::thread::id owner) {
    // For example, Record("SetGadgetText", 251, owner) logs "SetGadgetText 251". The line also
    // goes to `wrongThread` when the calling thread is not the owner.
    const std::string line = call + " " + std::to_string(number);
    calls.push_back(line);
    if (owner != std::this_thread::get_id())
        wrongThread.push_back(line);
}

// The Native handles that OpenWindow and CreateGadget hand out are these records' addresses.
FakeWindow* AsWindow(Native native) {
    return static_cast<FakeWindow*>(native);
}

FakeGadget* AsGadget(Native native) {
    return static_cast<FakeGadget*>(native);
}

// The thread that serves a gadget's window, for the user's doings; a default id when none is open.
std::thread::id ThreadOfGadget(int number) {
    std::lock_guard lock(recordsMutex);
    auto it = gadgets.find(number);
    return it == gadgets.end() ? std::thread::id() : it->second->window->thread;
}

// Runs `event` on the gadget's thread if the gadget is still the one open under its number then.
bool UserDoing(int number, std::function<void(FakeGadget&)> change, EventType type) {
    const std::thread::id thread = ThreadOfGadget(number);
    if (thread == std::thread::id())
        return false;
    return Post(thread, [number, change = std::move(change), type]() {
        {
            std::lock_guard lock(recordsMutex);
            auto it = gadgets.find(number);
            // A disabled gadget takes no input, as with every toolkit.
            if (it == gadgets.end() || !it->second->enabled)
                return;
            if (change)
                change(*it->second);
        }
        detail::GadgetEvent(number, type);
    });
}

}  // namespace

// Read when the core asks WindowsOnOpeningThread. The tests set it before Start.
void SetServing(Serving s) {
    serving = s;
}

// A copy made under the lock, lines included. Another thread's reader therefore gets a consistent
// snapshot. It has `found` false when no gadget has the number.
GadgetRecord Gadget(int number) {
    std::lock_guard lock(recordsMutex);
    auto it = gadgets.find(number);
    if (it == gadgets.end())
        return {};
    const FakeGadget& g = *it->second;
    return GadgetRecord{true, g.window->number, g.text, g.state, g.enabled, g.lines};
}

WindowRecord Window(int number) {
    std::lock_guard lock(recordsMutex);
    auto it = windows.find(number);
    if (it == windows.end())
        return {};
    const FakeWindow& w = *it->second;
    return WindowRecord{true, w.title, w.thread, w.clientWidth, w.clientHeight, w.frame};
}

std::vector<std::string> Calls() {
    std::lock_guard lock(recordsMutex);
    return calls;
}

// Clears both logs together.
void ClearCalls() {
    std::lock_guard lock(recordsMutex);
    calls.clear();
    wrongThread.clear();
}

std::vector<std::string> WrongThreadCalls() {
    std::lock_guard lock(recordsMutex);
    return wrongThread;
}

// Only a check box changes its state, for example 1 becomes 0. Every other kind just gets the
// Click event.
bool Click(int gadget) {
    return UserDoing(
        gadget,
        [](FakeGadget& g) {
            if (g.kind == Kind::CheckBox)
                g.state = g.state ? 0 : 1;
        },
        EventType::Click);
}

// Replaces the whole text rather than typing into it, then sends Change.
bool Edit(int gadget, const std::string& text) {
    return UserDoing(
        gadget, [text](FakeGadget& g) { g.text = text; }, EventType::Change);
}

// Clamped to the gadget's range: with minimum 0 and maximum 10, a value of 15 gives 10. Other
// kinds keep their state but still get Change.
bool Move(int gadget, int value) {
    return UserDoing(
        gadget,
        [value](FakeGadget& g) {
            if (g.kind == Kind::TrackBar)
                g.state = std::clamp(value, g.minimum, g.maximum);
        },
        EventType::Change);
}

// The owner thread is read under the lock and the task is posted outside it. CloseRequest then
// runs on that thread, which does not look the window up again.
bool RequestClose(int window) {
    std::thread::id thread;
    {
        std::lock_guard lock(recordsMutex);
        auto it = windows.find(window);
        if (it == windows.end())
            return false;
        thread = it->second->thread;
    }
    return Post(thread, [window]() { detail::CloseRequest(window); });
}

std::vector<Box> OpenBoxes() {
    std::lock_guard lock(recordsMutex);
    std::vector<Box> open;
    for (const OpenBox& b : boxes)
        open.push_back(b.box);
    return open;
}

// Tasks queued but not yet taken. This is 0 for a thread without a server.
int PendingWork(std::thread::id thread) {
    const std::shared_ptr<Server> server = ServerOf(thread);
    if (!server)
        return 0;
    std::lock_guard lock(server->mutex);
    return static_cast<int>(server->tasks.size());
}

}  // namespace ui::fake

namespace ui::backend {

using namespace ui::fake;

// The argument is ignored. Whichever thread calls Start becomes the main thread.
void Start(const char*) {
    mainThread = std::this_thread::get_id();
    Serve(mainThread);
}

// The main thread's queued work is dropped unrun, and the open boxes are forgotten. Window and
// gadget records are not touched here.
void Stop() {
    Unserve(mainThread);
    std::lock_guard lock(recordsMutex);
    boxes.clear();
}

bool PostToMain(std::function<void()> task) {
    return Post(mainThread, std::move(task));
}

bool WindowsOnOpeningThread() {
    return serving == Serving::OpeningThread;
}

void ServeThread() {
    Serve(std::this_thread::get_id());
}

void EndThread() {
    Unserve(std::this_thread::get_id());
}

bool PostToThread(std::thread::id thread, std::function<void()> task) {
    return Post(thread, std::move(task));
}

// Each task is popped under the lock and run without it. A task may therefore post to this same
// thread, and that task runs in this same call. The function returns once the queue is found
// empty.
void ProcessPending() {
    const std::shared_ptr<Server> server = ServerOf(std::this_thread::get_id());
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

// The predicate returns at once when work was queued before the wait began, and it also covers
// spurious wake-ups. With 0 milliseconds this only runs whatever is already queued.
void Wait(int milliseconds) {
    const std::shared_ptr<Server> server = ServerOf(std::this_thread::get_id());
    if (!server)
        return;
    {
        std::unique_lock lock(server->mutex);
        server->wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return !server->tasks.empty(); });
    }
    ProcessPending();
}

// The owner is the calling thread, so Record never counts OpenWindow as a wrong-thread call.
Native OpenWindow(int number, int clientWidth, int clientHeight, const std::string& title,
                  int frame) {
    auto window = std::make_unique<FakeWindow>();
    window->number = number;
    window->title = title;
    window->clientWidth = clientWidth;
    window->clientHeight = clientHeight;
    window->frame = frame;
    window->thread = std::this_thread::get_id();
    std::lock_guard lock(recordsMutex);
    Record("OpenWindow", number, window->thread);
    FakeWindow* native = window.get();
    windows[number] = std::move(window);
    return native;
}

// The window's gadgets are erased first, since they point at the window record.
void CloseWindow(Native window) {
    FakeWindow* w = AsWindow(window);
    std::lock_guard lock(recordsMutex);
    Record("CloseWindow", w->number, w->thread);
    std::erase_if(gadgets, [w](const auto& g) { return g.second->window == w; });
    windows.erase(w->number);
}

void SetWindowTitle(Native window, const std::string& title) {
    std::lock_guard lock(recordsMutex);
    Record("SetWindowTitle", AsWindow(window)->number, AsWindow(window)->thread);
    AsWindow(window)->title = title;
}

void SetApplicationIcon(const std::string&) {
    std::lock_guard lock(recordsMutex);
    Record("SetApplicationIcon", 0, mainThread);
}

// Fixed values, independent of any window or screen.
void AvailableClientSize(int& width, int& height) {
    width = 1590;
    height = 960;
}

// The initial state is the minimum for a track bar (minimum 5 gives 5), -1 for a list (no line
// selected), and 0 otherwise.
Native CreateGadget(Native window, const GadgetSpec& spec) {
    auto gadget = std::make_unique<FakeGadget>();
    gadget->number = spec.number;
    gadget->kind = spec.kind;
    gadget->window = AsWindow(window);
    gadget->text = spec.text;
    gadget->minimum = spec.minimum;
    gadget->maximum = spec.maximum;
    gadget->state = spec.kind == Kind::TrackBar ? spec.minimum : spec.kind == Kind::List ? -1 : 0;
    std::lock_guard lock(recordsMutex);
    Record("CreateGadget", spec.number, gadget->window->thread);
    FakeGadget* native = gadget.get();
    gadgets[spec.number] = std::move(gadget);
    return native;
}

void DestroyGadget(Native gadget) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("DestroyGadget", g->number, g->window->thread);
    gadgets.erase(g->number);
}

// The kind is ignored: every gadget keeps one text.
void SetGadgetText(Native gadget, Kind, const std::string& text) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("SetGadgetText", g->number, g->window->thread);
    g->text = text;
}

// A list gives its selected line: with lines {"a","b"}, state 1 gives "b", while state -1 or 2
// gives "".
std::string GadgetText(Native gadget, Kind kind) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("GadgetText", g->number, g->window->thread);
    if (kind == Kind::List)
        return g->state >= 0 && g->state < static_cast<int>(g->lines.size())
                   ? g->lines[static_cast<std::size_t>(g->state)]
                   : std::string();
    return g->text;
}

// Only a track bar is clamped. A list's state is stored as given, even beyond its lines.
void SetGadgetState(Native gadget, Kind kind, int state) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("SetGadgetState", g->number, g->window->thread);
    g->state = kind == Kind::TrackBar ? std::clamp(state, g->minimum, g->maximum) : state;
}

int GadgetState(Native gadget, Kind) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("GadgetState", g->number, g->window->thread);
    return g->state;
}

void EnableGadget(Native gadget, bool enabled) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("EnableGadget", g->number, g->window->thread);
    g->enabled = enabled;
}

// A position from 0 to the line count inserts before that line, and anything else appends. With
// {a,b}, position 1 with {x} gives {a,x,b}, and position 5 gives {a,b,x}. The selected line is not
// shifted.
void AddListLines(Native gadget, const std::vector<std::string>& lines, int position) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("AddListLines", g->number, g->window->thread);
    const auto at = position >= 0 && position <= static_cast<int>(g->lines.size())
                        ? g->lines.begin() + position
                        : g->lines.end();
    g->lines.insert(at, lines.begin(), lines.end());
}

// Only recorded. The font is not kept.
void SetGadgetFont(Native gadget, const FontSpec&) {
    FakeGadget* g = AsGadget(gadget);
    std::lock_guard lock(recordsMutex);
    Record("SetGadgetFont", g->number, g->window->thread);
}

// The owner is the main thread, so a call from another thread counts as wrong. The box is entered
// as nested, and the call returns only after DismissMessageBoxes sets `done`.
void RunMessageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(recordsMutex);
        Record("RunMessageBox", 0, mainThread);
        boxes.push_back(OpenBox{Box{title, text, icon, true}, {}, done});
    }
    // The nested loop: the main thread goes on taking the work other threads hand to it.
    for (;;) {
        {
            std::lock_guard lock(recordsMutex);
            if (*done)
                return;
        }
        // Ends early when work arrives for the calling thread and runs it. Otherwise `done` is
        // checked again after at most 50 ms.
        Wait(50);
    }
}

// Returns at once. `confirmed` runs later, on whichever thread calls DismissMessageBoxes.
void ShowMessageBox(const std::string& title, const std::string& text, MessageIcon icon,
                    std::function<void()> confirmed) {
    std::lock_guard lock(recordsMutex);
    Record("ShowMessageBox", 0, mainThread);
    boxes.push_back(OpenBox{Box{title, text, icon, false}, std::move(confirmed), nullptr});
}

// `done` is set under the same lock that RunMessageBox reads it under. The callbacks run after the
// lock is released, since they may call back in. A box opened by a callback stays open until the
// next call.
void DismissMessageBoxes() {
    std::vector<OpenBox> confirmed;
    {
        std::lock_guard lock(recordsMutex);
        Record("DismissMessageBoxes", 0, mainThread);
        confirmed.swap(boxes);
        for (OpenBox& box : confirmed) {
            if (box.done)
                *box.done = true;
        }
    }
    for (OpenBox& box : confirmed) {
        if (box.confirmed)
            box.confirmed();
    }
}

}  // namespace ui::backend
