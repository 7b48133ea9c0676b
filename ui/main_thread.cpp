// The application object, the calls other threads hand to the main thread, and each thread's
// queue of window events.
#include "ui/gui.h"
#include "ui/internal.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace ui::detail {
namespace {

QApplication* app = nullptr;
std::thread::id mainThread;
// Guards `app` for other threads that post work to the main thread while it may be stopping.
std::mutex appMutex;

struct Event {
    int code;
    int gadget;
    int window;
};
std::mutex queueMutex;
std::unordered_map<std::thread::id, std::deque<Event>> queues;

thread_local int lastGadget = -1;

}  // namespace

State& S() {
    static State state;
    return state;
}

bool OnMainThread() {
    return std::this_thread::get_id() == mainThread;
}

bool Running() {
    std::lock_guard lock(appMutex);
    return app != nullptr;
}

bool PostToMain(std::function<void()> task) {
    std::lock_guard lock(appMutex);
    if (!app)
        return false;
    return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void PostEvent(int window, int code, int gadget) {
    auto it = S().windows.find(window);
    if (it == S().windows.end())
        return;
    std::lock_guard lock(queueMutex);
    queues[it->second.owner].push_back(Event{code, gadget, window});
}

void DropEvents(std::thread::id owner, int window) {
    std::lock_guard lock(queueMutex);
    auto& queue = queues[owner];
    std::erase_if(queue, [window](const Event& e) { return e.window == window; });
    if (queue.empty())
        queues.erase(owner);
}

}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void Start(const char* programName) {
    std::lock_guard lock(appMutex);
    if (app)
        return;
    mainThread = std::this_thread::get_id();
    // QApplication keeps these for its whole life. Without the user's arguments a folder named
    // "-reverse" or "-platform" can never become one of Qt's options.
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    name = programName && *programName ? programName : "pixelquetscher";
    argv[0] = name.data();
    argc = 1;
    app = new QApplication(argc, argv);
    QApplication::setFont(GuiFont());  // for whatever Qt shows by itself
    QApplication::setQuitOnLastWindowClosed(false);
}

void Stop() {
    if (!app || !OnMainThread())
        return;
    DismissMessageBoxes();
    std::vector<int> open;
    for (const auto& [number, w] : S().windows)
        open.push_back(number);
    for (int number : open)
        DestroyWindow(number);
    S().fonts.clear();
    S().currentWindow.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        std::lock_guard lock(appMutex);
        delete app;  // drops work posted by other threads; their calls return defaults
        app = nullptr;
    }
    std::lock_guard lock(queueMutex);
    queues.clear();
}

int PollEvent() {
    if (OnMainThread() && app) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Event event{EventNone, -1, -1};
    {
        std::lock_guard lock(queueMutex);
        auto it = queues.find(std::this_thread::get_id());
        if (it == queues.end() || it->second.empty())
            return EventNone;
        event = it->second.front();
        it->second.pop_front();
    }
    if (event.code == EventGadget)
        lastGadget = event.gadget;
    return event.code;
}

int EventGadgetNumber() {
    return lastGadget;
}

void Delay(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int WaitForEvent(int milliseconds) {
    if (milliseconds <= 0)
        return 0;
    if (!OnMainThread() || !app) {
        Delay(milliseconds);
        return milliseconds;
    }
    {
        std::lock_guard lock(queueMutex);
        auto it = queues.find(mainThread);
        if (it != queues.end() && !it->second.empty())
            return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    // Qt's own wait ends with the first thing it handles; the timer bounds it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(milliseconds);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return static_cast<int>(std::min<long long>(slept.count(), milliseconds));
}

}  // namespace ui
