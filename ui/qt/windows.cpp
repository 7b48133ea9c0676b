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
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace ui::qt {

namespace {

// The window manager's frame is known only once a window is shown, and on many desktops only
// after a moment; a title bar and borders take up to about this much on the usual desktops
// (GNOME's title bar is 37 pixels, KDE's and Xfce's less).
constexpr int FrameWidthGuess = 16;
constexpr int FrameHeightGuess = 40;

QRect FreeArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect ScreenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

WindowWidget::WindowWidget(int number, int frame) : number_(number), frame_(frame) {}

void WindowWidget::CloseForGood() {
    closing_ = true;
}

void WindowWidget::ScrollContent(int clientWidth, int clientHeight, int width, int height) {
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setFixedSize(clientWidth, clientHeight);
    scroller_->setWidget(content_);
    scroller_->setGeometry(0, 0, width, height);
    setFixedSize(width, height);
    scroller_->show();
    // Whatever takes the keyboard focus comes into view: Tab, and the focus a window gives its
    // first gadget when it opens.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && content_->isAncestorOf(now))
            scroller_->ensureWidgetVisible(now, 0, 0);
    });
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
    // Return presses the default button, Escape the cancel button, as in a dialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if (enter || escape) {
        for (auto* button : findChildren<QPushButton*>()) {
            const bool chosen =
                enter ? button->isDefault() : button->property("pq_cancel").toBool();
            if (chosen && button->isEnabled() && button->isVisible()) {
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
    widget->show();

    // A window larger than the free area of the screen (a small screen, a large scale) shows its
    // content scrolling inside the largest window that fits, so that every gadget stays within
    // reach.
    const QRect area = FreeArea();
    const QSize frameSize = widget->frameGeometry().size() - widget->geometry().size();
    const int frameWidth = frameSize.width() > 0 ? frameSize.width() : FrameWidthGuess;
    const int frameHeight = frameSize.height() > 0 ? frameSize.height() : FrameHeightGuess;
    const int roomWidth = std::max(1, area.width() - frameWidth);
    const int roomHeight = std::max(1, area.height() - frameHeight);
    if (clientWidth > roomWidth || clientHeight > roomHeight) {
        const int bar = widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        bool across = clientWidth > roomWidth;
        bool down = clientHeight > roomHeight;
        across = across || (down && clientWidth + bar > roomWidth);
        down = down || (across && clientHeight + bar > roomHeight);
        widget->ScrollContent(clientWidth, clientHeight,
                              std::min(clientWidth + (down ? bar : 0), roomWidth),
                              std::min(clientHeight + (across ? bar : 0), roomHeight));
    }

    // Centred by the outer size on the primary screen, inside the free area.
    const QRect screen = ScreenArea();
    const QSize outer = widget->frameGeometry().size();
    int left = screen.x() + std::max(0, screen.width() / 2 - outer.width() / 2);
    int top = screen.y() + std::max(0, screen.height() / 2 - outer.height() / 2);
    left = std::max(area.left(), std::min(left, area.x() + area.width() - outer.width()));
    top = std::max(area.top(), std::min(top, area.y() + area.height() - outer.height()));
    widget->move(left, top);
    // The new window takes the keyboard, as a window opened on Windows does: Return and Escape
    // go to the help window that a click on its button has just opened.
    widget->activateWindow();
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
    const QRect area = FreeArea();
    width = std::max(0, area.width() - FrameWidthGuess);
    height = std::max(0, area.height() - FrameHeightGuess);
}

void SetApplicationIcon(const std::string& pngBytes) {
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()),
                            static_cast<uint>(pngBytes.size()), "PNG"))
        QApplication::setWindowIcon(QIcon(pixmap));
}

}  // namespace ui::backend
