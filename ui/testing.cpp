// The tests' view of the window layer: looks at gadgets as a user would and plays the user.
#include "ui/testing.h"

#include "ui/gui.h"
#include "ui/internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace ui::testing {

using namespace ui::detail;

namespace {

WindowWidget* FindWindow(int window) {
    auto it = S().windows.find(window);
    return it == S().windows.end() ? nullptr : it->second.widget;
}

}  // namespace

std::string GadgetKind(int gadget) {
    return OnMain([&]() -> std::string {
        const Gadget* g = Find(gadget);
        if (!g)
            return {};
        switch (g->kind) {
            case Kind::Text:
                return "text";
            case Kind::Frame:
                return "frame";
            case Kind::Option:
                return "option";
            case Kind::Button:
                return "button";
            case Kind::String:
                return "string";
            case Kind::CheckBox:
                return "checkbox";
            case Kind::TrackBar:
                return "trackbar";
            case Kind::List:
                return "list";
            case Kind::Image:
                return "image";
            case Kind::FolderTree:
                return "foldertree";
        }
        return {};
    });
}

Geometry GadgetGeometry(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g)
            return Geometry{};
        const QRect r = g->widget->geometry();
        return Geometry{r.x(), r.y(), r.width(), r.height()};
    });
}

int GadgetWindow(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        return g ? g->window : -1;
    });
}

FontInfo GadgetFont(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g)
            return FontInfo{};
        const QFontInfo info(g->widget->font());
        return FontInfo{info.family().toStdString(), info.pointSizeF(), info.bold()};
    });
}

bool GadgetTextFits(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        return g && Fits(*g, g->widget->font());
    });
}

int GadgetAlignment(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::Text)
            return -1;
        const Qt::Alignment a = static_cast<QLabel*>(g->widget)->alignment();
        if (a & Qt::AlignHCenter)
            return TextCentre;
        if (a & Qt::AlignRight)
            return TextRight;
        return TextLeft;
    });
}

bool IsDefaultButton(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        return g && g->kind == Kind::Button && static_cast<QPushButton*>(g->widget)->isDefault();
    });
}

int TrackBarMinimum(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        return g && g->kind == Kind::TrackBar ? static_cast<QSlider*>(g->widget)->minimum() : -1;
    });
}

int TrackBarMaximum(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        return g && g->kind == Kind::TrackBar ? static_cast<QSlider*>(g->widget)->maximum() : -1;
    });
}

bool TrackBarHasTicks(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::TrackBar)
            return false;
        auto* slider = static_cast<QSlider*>(g->widget);
        return slider->tickPosition() != QSlider::NoTicks && slider->tickInterval() == 1;
    });
}

std::string ShownText(int gadget) {
    return OnMain([&]() -> std::string {
        const Gadget* g = Find(gadget);
        if (!g)
            return {};
        if (auto* label = qobject_cast<QLabel*>(g->widget))
            return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(g->widget))
            return button->text().toStdString();
        if (auto* edit = qobject_cast<QLineEdit*>(g->widget))
            return edit->text().toStdString();
        return {};
    });
}

long ImagePixel(int gadget, int x, int y) {
    return OnMain([&]() -> long {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::Image)
            return -1;
        const QImage image = static_cast<QLabel*>(g->widget)->pixmap().toImage();
        if (!image.valid(x, y))
            return -1;
        return static_cast<long>(image.pixel(x, y) & 0xFFFFFFu);
    });
}

std::vector<int> TabOrder(int window) {
    return OnMain([&]() {
        std::vector<int> order;
        WindowWidget* w = FindWindow(window);
        if (!w)
            return order;
        for (QWidget* next = w->nextInFocusChain(); next && next != w;
             next = next->nextInFocusChain()) {
            const QVariant number = next->property("pq_gadget");
            if (number.isValid() && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled())
                order.push_back(number.toInt());
        }
        return order;
    });
}

WindowLook LookOfWindow(int window) {
    return OnMain([&]() {
        WindowLook look;
        WindowWidget* w = FindWindow(window);
        if (!w)
            return look;
        look.open = true;
        look.visible = w->isVisible();
        const Qt::WindowFlags f = w->windowFlags();
        look.closeBox = f & Qt::WindowCloseButtonHint;
        look.minimiseBox = f & Qt::WindowMinimizeButtonHint;
        look.maximiseBox = f & Qt::WindowMaximizeButtonHint;
        look.resizable = w->minimumSize() != w->maximumSize();
        const QRect c = w->geometry();
        const QRect o = w->frameGeometry();
        look.client = Geometry{c.x(), c.y(), c.width(), c.height()};
        look.outer = Geometry{o.x(), o.y(), o.width(), o.height()};
        return look;
    });
}

Geometry PrimaryScreen() {
    return OnMain([&]() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return Geometry{};
        const QRect r = screen->geometry();
        return Geometry{r.x(), r.y(), r.width(), r.height()};
    });
}

void Click(int gadget) {
    OnMain([&]() {
        if (Gadget* g = Find(gadget)) {
            if (auto* button = qobject_cast<QAbstractButton*>(g->widget))
                button->click();
        }
    });
}

void Type(int gadget, const std::string& text) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::String)
            return;
        for (const QChar c : QString::fromUtf8(text.c_str())) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(g->widget, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(g->widget, &release);
        }
    });
}

void Focus(int gadget) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g)
            return;
        QWidget* window = g->widget->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        g->widget->setFocus(Qt::MouseFocusReason);
    });
}

void MoveTrackBar(int gadget, int value) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (g && g->kind == Kind::TrackBar)
            static_cast<QSlider*>(g->widget)->setValue(value);
    });
}

bool SelectFolderItem(int gadget, const std::string& path) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        return g && g->kind == Kind::FolderTree && FolderTreeUserSelect(g->widget, path);
    });
}

void ClearFolderSelection(int gadget) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (g && g->kind == Kind::FolderTree)
            FolderTreeClearSelection(g->widget);
    });
}

void RequestClose(int window) {
    OnMain([&]() {
        if (WindowWidget* w = FindWindow(window))
            w->close();
    });
}

void UserClick(int gadget) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g)
            return;
        QWidget* top = g->widget->window();
        QWindow* handle = top->windowHandle();
        if (!handle)
            return;
        handle->requestActivate();
        QCoreApplication::processEvents();
        const QPoint at = g->widget->mapTo(top, g->widget->rect().center());
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    });
}

bool ModalWindowOpen() {
    return OnMain([]() { return QGuiApplication::modalWindow() != nullptr; });
}

void PressReturn(int window) {
    OnMain([&]() {
        if (WindowWidget* w = FindWindow(window)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        }
    });
}

ListLook LookOfList(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return ListLook{};
        auto* list = static_cast<QListWidget*>(g->widget);
        // Lays the list out now, as the next pass of the event loop would.
        list->doItemsLayout();
        ListLook look;
        look.lines = list->count();
        look.topRow = list->indexAt(QPoint(1, 1)).row();
        look.verticalScroll = list->verticalScrollBar()->value();
        look.lineWidth = list->count() > 0 ? list->visualItemRect(list->item(0)).width() : 0;
        look.reachableWidth = list->horizontalScrollBar()->maximum() + list->viewport()->width();
        look.widestText = 0;
        const QFontMetrics metrics(list->font());
        for (int row = 0; row < list->count(); ++row)
            look.widestText =
                std::max(look.widestText, metrics.horizontalAdvance(list->item(row)->text()));
        const ListCosts costs = ListCostsOf(g->widget);
        look.linesMeasured = costs.linesMeasured;
        look.styleMeasures = costs.styleMeasures;
        return look;
    });
}

std::vector<std::string> FoldersRead(int gadget) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        return g && g->kind == Kind::FolderTree ? FolderTreeListedFolders(g->widget)
                                                : std::vector<std::string>{};
    });
}

std::vector<std::string> FolderItemChildren(int gadget, const std::string& path, bool* found) {
    return OnMain([&]() {
        *found = false;
        Gadget* g = Find(gadget);
        return g && g->kind == Kind::FolderTree ? FolderTreeChildNames(g->widget, path, found)
                                                : std::vector<std::string>{};
    });
}

bool FolderItemHasExpandMark(int gadget, const std::string& path) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        return g && g->kind == Kind::FolderTree && FolderTreeHasExpandMark(g->widget, path);
    });
}

bool FolderItemExpanded(int gadget, const std::string& path) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        return g && g->kind == Kind::FolderTree && FolderTreeIsExpanded(g->widget, path);
    });
}

std::vector<std::string> FolderTreeTop(int gadget) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        return g && g->kind == Kind::FolderTree ? FolderTreeTopNames(g->widget)
                                                : std::vector<std::string>{};
    });
}

std::vector<MessageBoxInfo> OpenMessageBoxes() {
    return OnMain([&]() {
        std::vector<MessageBoxInfo> boxes;
        for (QMessageBox* box : MessageBoxes()) {
            // The text's label is the box's own child; its font is what the user reads.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            const QFontInfo info(label ? label->font() : box->font());
            boxes.push_back(
                {box->windowTitle().toStdString(), box->text().toStdString(),
                 FontInfo{info.family().toStdString(), info.pointSizeF(), info.bold()}});
        }
        return boxes;
    });
}

}  // namespace ui::testing
