// The Qt application object, work handed to the main thread, and the main thread's waits.
#include "ui/backend.h"
#include "ui/qt/qt.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>

namespace ui::backend {
namespace {

QApplication* app = nullptr;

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
}

void Stop() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app;
    app = nullptr;
}

bool PostToMain(std::function<void()> task) {
    return app && QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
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
