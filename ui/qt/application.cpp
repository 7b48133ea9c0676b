// The Qt application object, work handed to the main thread, and the main thread's waits.
#include "ui/backend.h"
#include "ui/handoff.h"
#include "ui/qt/qt.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace ui::backend {
namespace {

QApplication* app = nullptr;

QEvent::Type TaskEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A task another thread hands to the main thread through Qt's event queue. The hand-off goes
// through Qt's own locks, so the sanitizer build is told of it under the event's address: the
// posting thread makes the event in full before handing it over, and the main thread reads nothing
// of it before taking it over, whether it runs the task or drops it unrun. (A queued
// QMetaObject::invokeMethod builds Qt's call object from the task inside the call that queues it,
// past the last point where the hand-off could be told.)
class TaskEvent : public QEvent {
  public:
    explicit TaskEvent(std::function<void()> task)
        : QEvent(TaskEventType()), task_(std::move(task)) {}
    ~TaskEvent() override { detail::TakenOver(this); }
    void Run() { task_(); }

  private:
    std::function<void()> task_;
};

// Runs the tasks on the main thread. A child of the application: the tasks still queued when it
// goes are dropped unrun.
class TaskRunner : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool event(QEvent* event) override {
        detail::TakenOver(event);  // before its type is read
        if (event->type() != TaskEventType())
            return QObject::event(event);
        static_cast<TaskEvent*>(event)->Run();
        return true;
    }
};
TaskRunner* runner = nullptr;

}  // namespace

void Start(const char* programName) {
    if (app)
        return;
    // QApplication keeps these for its whole life. Without the user's arguments a folder named
    // "-reverse" or "-platform" can never become one of Qt's options.
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    name = programName;
    argv[0] = name.data();
    argc = 1;
    app = new QApplication(argc, argv);
    QApplication::setFont(qt::GuiFont());  // for whatever Qt shows by itself
    QApplication::setQuitOnLastWindowClosed(false);
    runner = new TaskRunner(app);
}

void Stop() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app;
    app = nullptr;
    runner = nullptr;
}

bool PostToMain(std::function<void()> task) {
    if (!runner)
        return false;
    auto* event = new TaskEvent(std::move(task));
    detail::HandedOver(event);
    QCoreApplication::postEvent(runner, event);  // Qt's from here on
    return true;
}

bool WindowsOnOpeningThread() {
    return false;  // Qt's widgets live on the main thread
}

// Never called with Qt: no thread but the main one serves a window.
void ServeThread() {}
void EndThread() {}
bool PostToThread(std::thread::id, std::function<void()>) {
    return false;
}

void ProcessPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Wait(int milliseconds) {
    // Qt's own wait ends with the first thing it handles; the timer bounds it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(milliseconds);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace ui::backend
