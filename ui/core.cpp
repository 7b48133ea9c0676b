// The layer's life, each thread's queue of window events, the calls threads hand to the thread
// that serves a window, and the events a back end reports.
#include "ui/core.h"

#include "ui/backend.h"
#include "ui/gui.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace ui::detail {
namespace {

std::thread::id mainThread;
// Guards `running` for other threads that post work to the main thread while it may be stopping.
std::mutex lifeMutex;
bool running = false;

struct Event {
    int code;
    int gadget;
    int window;
    EventType type = EventType::Click;
};
std::mutex queueMutex;
std::unordered_map<std::thread::id, std::deque<Event>> queues;

thread_local int lastGadget = -1;
thread_local EventType lastType = EventType::Click;

// Queues an event for the thread that opened `window`.
void PostEvent(int window, int code, int gadget, EventType type = EventType::Click) {
    RegistryLock registry(RegistryMutex());
    const Window* w = FindWindow(window);
    if (!w)
        return;
    std::lock_guard lock(queueMutex);
    queues[w->owner].push_back(Event{code, gadget, window, type});
}

// A thread other than the main one that serves windows: when it ends, the windows it still has
// are closed on it (Win32 would destroy them with the thread, behind the registry's back) and the
// back end lets it go.
struct ServedThread {
    bool serving = false;
    ~ServedThread() {
        if (!serving)
            return;
        std::vector<int> left;
        {
            RegistryLock lock(RegistryMutex());
            for (const auto& [number, w] : S().windows) {
                if (w.server == std::this_thread::get_id())
                    left.push_back(number);
            }
            for (int number : left)
                DestroyWindow(number);
        }
        backend::EndThread();
    }
};
thread_local ServedThread servedThread;

}  // namespace

State& S() {
    static State state;
    return state;
}

std::recursive_mutex& RegistryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

Gadget* Find(int gadget) {
    auto it = S().gadgets.find(gadget);
    return it == S().gadgets.end() ? nullptr : &it->second;
}

Window* FindWindow(int window) {
    auto it = S().windows.find(window);
    return it == S().windows.end() ? nullptr : &it->second;
}

bool OnMainThread() {
    return std::this_thread::get_id() == mainThread;
}

std::thread::id MainThread() {
    return mainThread;
}

bool Running() {
    std::lock_guard lock(lifeMutex);
    return running;
}

bool PostToMain(std::function<void()> task) {
    std::lock_guard lock(lifeMutex);
    return running && backend::PostToMain(std::move(task));
}

bool PostTo(std::thread::id thread, std::function<void()> task) {
    if (thread == mainThread)
        return PostToMain(std::move(task));
    std::lock_guard lock(lifeMutex);
    return running && backend::PostToThread(thread, std::move(task));
}

bool ServesWindows() {
    return OnMainThread() ? Running() : servedThread.serving;
}

std::thread::id ServerForNewWindow() {
    return backend::WindowsOnOpeningThread() ? std::this_thread::get_id() : mainThread;
}

void ServePending() {
    if (ServesWindows())
        backend::ProcessPending();
}

void WaitForWork(int milliseconds) {
    if (ServesWindows())
        backend::Wait(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::function<void()> WakeCaller() {
    if (!ServesWindows())
        return [] {};
    const std::thread::id caller = std::this_thread::get_id();
    // An empty task: taking it ends the caller's wait for messages.
    return [caller] { PostTo(caller, [] {}); };
}

std::thread::id ServerOfWindow(int window) {
    RegistryLock lock(RegistryMutex());
    const Window* w = FindWindow(window);
    return w ? w->server : std::thread::id();
}

std::thread::id ServerOfGadget(int gadget) {
    RegistryLock lock(RegistryMutex());
    const Gadget* g = Find(gadget);
    return g ? ServerOfWindow(g->window) : std::thread::id();
}

void ServeThisThread() {
    if (OnMainThread() || servedThread.serving)
        return;
    backend::ServeThread();
    servedThread.serving = true;
}

void DropEvents(std::thread::id owner, int window) {
    std::lock_guard lock(queueMutex);
    auto it = queues.find(owner);
    if (it == queues.end())
        return;
    std::erase_if(it->second, [window](const Event& e) { return e.window == window; });
    if (it->second.empty())
        queues.erase(it);
}

void GadgetEvent(int gadget, EventType type) {
    RegistryLock lock(RegistryMutex());
    const Gadget* g = Find(gadget);
    if (!g)
        return;
    if (g->kind == Kind::Option)
        SetOption(gadget, true);
    PostEvent(g->window, EventGadget, gadget, type);
}

void CloseRequest(int window) {
    RegistryLock lock(RegistryMutex());
    const Window* w = FindWindow(window);
    if (w && w->frame == FrameCloseBox)
        PostEvent(window, EventCloseWindow, -1);
}

void SetOption(int gadget, bool on) {
    RegistryLock lock(RegistryMutex());
    Gadget* g = Find(gadget);
    if (!g || g->kind != Kind::Option)
        return;
    // Groups are the layer's own: a toolkit's exclusive group would never let a group be empty.
    if (on) {
        for (auto& [number, other] : S().gadgets) {
            if (other.kind == Kind::Option && other.group == g->group && number != gadget)
                backend::SetGadgetState(other.native, Kind::Option, 0);
        }
    }
    backend::SetGadgetState(g->native, Kind::Option, on ? 1 : 0);
}

std::string LineBreaks(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void Start(const char* programName) {
    std::lock_guard lock(lifeMutex);
    if (running)
        return;
    mainThread = std::this_thread::get_id();
    backend::Start(programName && *programName ? programName : "pixelquetscher");
    running = true;
}

void Stop() {
    if (!Running() || !OnMainThread())
        return;
    DismissMessageBoxes();
    std::vector<int> open;
    {
        RegistryLock lock(RegistryMutex());
        for (const auto& [number, w] : S().windows)
            open.push_back(number);
    }
    // Each on the thread that serves it; a thread that has ended has closed its own already.
    for (int number : open)
        WithWindow(number, [number](Window* w) {
            if (w)
                DestroyWindow(number);
        });
    {
        RegistryLock lock(RegistryMutex());
        S().fonts.clear();
        S().currentWindow.clear();
    }
    {
        std::lock_guard lock(lifeMutex);
        backend::Stop();  // drops work posted by other threads; their calls return defaults
        running = false;
    }
    std::lock_guard lock(queueMutex);
    queues.clear();
}

int PollEvent() {
    ServePending();
    Event event{EventNone, -1, -1, EventType::Click};
    {
        std::lock_guard lock(queueMutex);
        auto it = queues.find(std::this_thread::get_id());
        if (it == queues.end() || it->second.empty())
            return EventNone;
        event = it->second.front();
        it->second.pop_front();
    }
    if (event.code == EventGadget) {
        lastGadget = event.gadget;
        lastType = event.type;
    }
    return event.code;
}

int EventGadgetNumber() {
    return lastGadget;
}

EventType EventGadgetType() {
    return lastType;
}

void Delay(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int WaitForEvent(int milliseconds) {
    if (milliseconds <= 0)
        return 0;
    if (!ServesWindows()) {
        Delay(milliseconds);
        return milliseconds;
    }
    {
        std::lock_guard lock(queueMutex);
        auto it = queues.find(std::this_thread::get_id());
        if (it != queues.end() && !it->second.empty())
            return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    backend::Wait(milliseconds);
    const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return static_cast<int>(std::min<long long>(slept.count(), milliseconds));
}

}  // namespace ui
