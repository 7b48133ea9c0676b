// The numbered top-level windows: opening, closing, titles, the icon, and which window a thread's
// new gadgets go into.
#include "ui/gui.h"
#include "ui/internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace ui::detail {

WindowWidget::WindowWidget(int number, int frame) : number_(number), frame_(frame) {}

void WindowWidget::CloseForGood() {
    closing_ = true;
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // The window stays until the program closes it; a close box only reports the wish.
    event->ignore();
    if (frame_ == FrameCloseBox)
        PostEvent(number_, EventCloseWindow, -1);
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (auto* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                button->click();
                event->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void DestroyWindow(int number) {
    auto it = S().windows.find(number);
    if (it == S().windows.end())
        return;
    // Events nobody took die with their window: a later thread may get the same identity and
    // must not find an old click in its queue.
    DropEvents(it->second.owner, number);
    for (auto g = S().gadgets.begin(); g != S().gadgets.end();) {
        if (g->second.window == number)
            g = S().gadgets.erase(g);  // the widgets go with their window
        else
            ++g;
    }
    WindowWidget* widget = it->second.widget;
    S().windows.erase(it);
    for (auto c = S().currentWindow.begin(); c != S().currentWindow.end();) {
        if (c->second == number)
            c = S().currentWindow.erase(c);
        else
            ++c;
    }
    widget->CloseForGood();
    widget->close();
    delete widget;
}

}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void AvailableClientSize(int& width, int& height) {
    const QRect area = OnMain([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    });
    // The window manager's frame is known only once a window is shown; a title bar and borders
    // take about this much on the usual desktops.
    constexpr int FrameWidth = 16;
    constexpr int FrameHeight = 48;
    width = std::max(0, area.width() - FrameWidth);
    height = std::max(0, area.height() - FrameHeight);
}

bool OpenWindow(int window, int clientWidth, int clientHeight, const std::string& title,
                int frame) {
    const auto caller = std::this_thread::get_id();
    return OnMain([&]() {
        if (clientWidth <= 0 || clientHeight <= 0)
            return false;
        DestroyWindow(window);
        auto* widget = new WindowWidget(window, frame);
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (frame == FrameCloseBox)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        widget->setWindowFlags(flags);
        widget->setWindowTitle(Q(title));
        widget->setFont(GuiFont());
        widget->setFixedSize(clientWidth, clientHeight);
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
        Window& w = S().windows[window];
        w.widget = widget;
        w.owner = caller;
        S().currentWindow[caller] = window;

        // Centred by the outer size; a window larger than the screen starts at its edge.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        widget->show();
        const QSize outer = widget->frameGeometry().size();
        const int left = std::max(0, area.width() / 2 - outer.width() / 2);
        const int top = std::max(0, area.height() / 2 - outer.height() / 2);
        widget->move(area.x() + left, area.y() + top);
        return true;
    });
}

void CloseWindow(int window) {
    OnMain([&]() { DestroyWindow(window); });
}

bool IsWindowOpen(int window) {
    return OnMain([&]() { return S().windows.count(window) != 0; });
}

void SetWindowTitle(int window, const std::string& title) {
    OnMain([&]() {
        auto it = S().windows.find(window);
        if (it != S().windows.end())
            it->second.widget->setWindowTitle(Q(title));
    });
}

std::string GetWindowTitle(int window) {
    return OnMain([&]() -> std::string {
        auto it = S().windows.find(window);
        return it == S().windows.end() ? std::string() : U(it->second.widget->windowTitle());
    });
}

bool UseWindow(int window) {
    const auto caller = std::this_thread::get_id();
    return OnMain([&]() {
        if (!S().windows.count(window))
            return false;
        S().currentWindow[caller] = window;
        return true;
    });
}

void SetApplicationIcon(const std::string& pngBytes) {
    OnMain([&]() {
        QPixmap pixmap;
        if (pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()),
                                static_cast<uint>(pngBytes.size()), "PNG"))
            QApplication::setWindowIcon(QIcon(pixmap));
    });
}

}  // namespace ui
