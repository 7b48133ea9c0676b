// Top-level windows as Qt widgets: frames, centring, titles, the icon, close requests and the
// Return key for the default button.
#include "ui/backend.h"
#include "ui/gui.h"
#include "ui/qt/qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace ui::qt {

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
    detail::CloseRequest(number_);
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

}  // namespace ui::qt

namespace ui::backend {

using namespace ui::qt;

Native OpenWindow(int number, int clientWidth, int clientHeight, const std::string& title,
                  int frame) {
    auto* widget = new WindowWidget(number, frame);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (frame == FrameCloseBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    widget->setWindowFlags(flags);
    widget->setWindowTitle(Q(title));
    widget->setFont(GuiFont());
    widget->setFixedSize(clientWidth, clientHeight);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);

    // Centred by the outer size; a window larger than the screen starts at its edge.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    widget->show();
    const QSize outer = widget->frameGeometry().size();
    const int left = std::max(0, area.width() / 2 - outer.width() / 2);
    const int top = std::max(0, area.height() / 2 - outer.height() / 2);
    widget->move(area.x() + left, area.y() + top);
    return static_cast<QWidget*>(widget);
}

void CloseWindow(Native window) {
    auto* widget = static_cast<WindowWidget*>(W(window));
    widget->CloseForGood();
    widget->close();
    delete widget;
}

void SetWindowTitle(Native window, const std::string& title) {
    W(window)->setWindowTitle(Q(title));
}

void AvailableClientSize(int& width, int& height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The window manager's frame is known only once a window is shown; a title bar and borders
    // take about this much on the usual desktops.
    constexpr int FrameWidth = 16;
    constexpr int FrameHeight = 48;
    width = std::max(0, area.width() - FrameWidth);
    height = std::max(0, area.height() - FrameHeight);
}

void SetApplicationIcon(const std::string& pngBytes) {
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()),
                            static_cast<uint>(pngBytes.size()), "PNG"))
        QApplication::setWindowIcon(QIcon(pixmap));
}

}  // namespace ui::backend
