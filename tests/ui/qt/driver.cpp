// The tests' view of the window layer over Qt: looks at gadgets as a user would and plays the
// user.
#include "tests/ui/driver.h"

#include "ui/core.h"
#include "ui/gui.h"
#include "ui/qt/qt.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ui::testing {

using namespace ui::detail;
using namespace ui::qt;

namespace {

// Looks the window up by number and gives the widget W makes of its native handle, or null when no
// window of that number is open.
QWidget* WindowOf(int window) {
    const Window* w = FindWindow(window);
    return w ? W(w->native) : nullptr;
}

// No null check: callers pass only a gadget that Find returned.
QWidget* Widget(const Gadget& g) {
    return W(g.native);
}

// The folder tree gadget's widget, or null where the gadget is none.
QTreeWidget* TreeOf(int gadget) {
    const Gadget* g = Find(gadget);
    // The cast is made only after the kind check, so a gadget of another kind gives null.
    return g && g->kind == Kind::FolderTree ? static_cast<QTreeWidget*>(Widget(*g)) : nullptr;
}

// Paths are stored in item data as bytes and compared byte for byte, with no text conversion.
std::string Bytes(const QVariant& v) {
    return v.toByteArray().toStdString();
}

// Depth-first, parent before children, first match wins; top items are never matched by path,
// whatever their PathRole holds.
QTreeWidgetItem* SearchItem(QTreeWidgetItem* item, const std::string& path) {
    if (item->data(0, KindRole).toInt() != TopItem && Bytes(item->data(0, PathRole)) == path)
        return item;
    for (int i = 0; i < item->childCount(); ++i) {
        if (auto* found = SearchItem(item->child(i), path))
            return found;
    }
    return nullptr;
}

QTreeWidgetItem* ItemFor(QTreeWidget* tree, const std::string& path) {
    // A null tree gives null, since the loop condition tests the tree on each pass.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        if (auto* found = SearchItem(tree->topLevelItem(i), path))
            return found;
    }
    return nullptr;
}

void CollectRead(QTreeWidgetItem* item, std::vector<std::string>& read) {
    // Collects, in tree order, the paths of items marked in ListedRole, skipping top items.
    if (item->data(0, KindRole).toInt() != TopItem && item->data(0, ListedRole).toBool())
        read.push_back(Bytes(item->data(0, PathRole)));
    for (int i = 0; i < item->childCount(); ++i)
        CollectRead(item->child(i), read);
}

// The column holds what its widest shown item needs, indentation and icon included.
bool TreeNamesFit(QTreeWidget* tree) {
    // Lays the tree out now, so the header's section size and the size hint reflect the current
    // items.
    tree->doItemsLayout();
    const QAbstractItemView* view = tree;
    // The elide mode is checked too: with eliding the column could look fine while names are cut
    // with an ellipsis.
    return tree->header()->sectionSize(0) >= view->sizeHintForColumn(0) &&
           tree->textElideMode() == Qt::ElideNone;
}

}  // namespace

std::string GetWindowTitle(int window) {
    // Each query and action in this file does its work inside OnMain; an unknown window gives an
    // empty title.
    return OnMain([&]() -> std::string {
        QWidget* w = WindowOf(window);
        return w ? U(w->windowTitle()) : std::string();
    });
}

bool IsGadgetEnabled(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        // An unknown gadget counts as disabled.
        return g && Widget(*g)->isEnabled();
    });
}

int CountGadgetItems(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        // A gadget that is not a list reports no lines.
        if (!g || g->kind != Kind::List)
            return 0;
        return static_cast<int>(static_cast<QListWidget*>(Widget(*g))->count());
    });
}

std::string GetGadgetItemText(int gadget, int index) {
    return OnMain([&]() -> std::string {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return {};
        // QListWidget::item gives null for a row out of range, so such an index yields an empty
        // string.
        auto* item = static_cast<QListWidget*>(Widget(*g))->item(index);
        return item ? U(item->text()) : std::string();
    });
}

Geometry GadgetGeometry(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g)
            return Geometry{};
        // Geometry relative to the parent widget, in Qt's device-independent pixels; an unknown
        // gadget gives a zeroed Geometry.
        const QRect r = Widget(*g)->geometry();
        return Geometry{r.x(), r.y(), r.width(), r.height()};
    });
}

FontInfo GadgetFont(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g)
            return FontInfo{};
        // QFontInfo describes the font actually matched, not the one asked for, so a missing face
        // shows up as the family Qt fell back to.
        const QFontInfo info(Widget(*g)->font());
        return FontInfo{
            info.family().toStdString(), info.pointSizeF(), info.bold(),
            static_cast<int>(std::lround(info.pixelSize() * Widget(*g)->devicePixelRatioF()))};
    });
}

bool GadgetTextFits(int gadget) {
    return OnMain([&]() {
        // A folder tree is judged by its column width; other gadgets by Fits with the font they
        // show.
        if (QTreeWidget* tree = TreeOf(gadget))
            return TreeNamesFit(tree);
        const Gadget* g = Find(gadget);
        return g && Fits(*g, Widget(*g)->font());
    });
}

int GadgetAlignment(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::Text)
            return -1;
        const Qt::Alignment a = static_cast<QLabel*>(Widget(*g))->alignment();
        // HCenter is tested before Right; any other alignment, justified included, reports
        // TextLeft, and a non-text gadget -1.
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
        return g && g->kind == Kind::Button && static_cast<QPushButton*>(Widget(*g))->isDefault();
    });
}

int TrackBarMinimum(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        // -1 marks a gadget that is not a track bar.
        return g && g->kind == Kind::TrackBar ? static_cast<QSlider*>(Widget(*g))->minimum() : -1;
    });
}

int TrackBarMaximum(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        return g && g->kind == Kind::TrackBar ? static_cast<QSlider*>(Widget(*g))->maximum() : -1;
    });
}

bool TrackBarHasTicks(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::TrackBar)
            return false;
        auto* slider = static_cast<QSlider*>(Widget(*g));
        // Ticks count only with a tick interval of 1, so every step has its own mark.
        return slider->tickPosition() != QSlider::NoTicks && slider->tickInterval() == 1;
    });
}

std::string ShownText(int gadget) {
    return OnMain([&]() -> std::string {
        const Gadget* g = Find(gadget);
        if (!g)
            return {};
        // The widget's own text, with Qt's line breaks; labels, then buttons, then line edits are
        // tried, and any other kind gives an empty string.
        if (auto* label = qobject_cast<QLabel*>(Widget(*g)))
            return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(Widget(*g)))
            return button->text().toStdString();
        if (auto* edit = qobject_cast<QLineEdit*>(Widget(*g)))
            return edit->text().toStdString();
        return {};
    });
}

long ImagePixel(int gadget, int x, int y) {
    return OnMain([&]() -> long {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::Image)
            return -1;
        // The label's pixmap is read back as an image, so the result is the pixel as shown.
        const QImage image = static_cast<QLabel*>(Widget(*g))->pixmap().toImage();
        // Coordinates outside the picture give -1: x = 5 in a 5-pixel row is one past the end.
        if (!image.valid(x, y))
            return -1;
        // Alpha is masked off, leaving 0xRRGGBB: red 200, green 200, blue 7 gives (200 << 16) |
        // (200 << 8) | 7.
        return static_cast<long>(image.pixel(x, y) & 0xFFFFFFu);
    });
}

std::vector<int> TabOrder(int window) {
    return OnMain([&]() {
        std::vector<int> order;
        QWidget* w = WindowOf(window);
        if (!w)
            return order;
        // Follows the focus chain from the window round until it returns to the window.
        for (QWidget* next = w->nextInFocusChain(); next && next != w;
             next = next->nextInFocusChain()) {
            const QVariant number = next->property("pq_gadget");
            // Only widgets carrying a pq_gadget number that take tab focus and are enabled are
            // stops.
            if (number.isValid() && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled())
                order.push_back(number.toInt());
        }
        return order;
    });
}

bool TabStopsAtEveryOption() {
    return true;  // the options are not auto-exclusive: each is a stop of its own
}

WindowLook LookOfWindow(int window) {
    return OnMain([&]() {
        WindowLook look;
        QWidget* w = WindowOf(window);
        // An unknown window gives a default look.
        if (!w)
            return look;
        look.open = true;
        look.visible = w->isVisible();
        const Qt::WindowFlags f = w->windowFlags();
        look.closeBox = f & Qt::WindowCloseButtonHint;
        look.minimiseBox = f & Qt::WindowMinimizeButtonHint;
        look.maximiseBox = f & Qt::WindowMaximizeButtonHint;
        // A window counts as resizable unless its minimum and maximum sizes are equal.
        look.resizable = w->minimumSize() != w->maximumSize();
        const QRect c = w->geometry();
        // client is the area inside the frame, outer the frame's rectangle around it.
        const QRect o = w->frameGeometry();
        look.client = Geometry{c.x(), c.y(), c.width(), c.height()};
        look.outer = Geometry{o.x(), o.y(), o.width(), o.height()};
        // Assumes every window widget is a WindowWidget; the content's size is read apart from the
        // client's.
        const QWidget* content = static_cast<WindowWidget*>(w)->Content();
        look.contentWidth = content->width();
        look.contentHeight = content->height();
        return look;
    });
}

namespace {

// Each value is scaled and rounded on its own: at 1.25, a width of 101 gives 126.
Geometry Pixels(const QRect& r, double scale) {
    return Geometry{static_cast<int>(std::lround(r.x() * scale)),
                    static_cast<int>(std::lround(r.y() * scale)),
                    static_cast<int>(std::lround(r.width() * scale)),
                    static_cast<int>(std::lround(r.height() * scale))};
}

}  // namespace

Geometry FreeAreaPixels() {
    return OnMain([&]() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The available geometry leaves out the parts of the screen that panels and task bars
        // take.
        return screen ? Pixels(screen->availableGeometry(), screen->devicePixelRatio())
                      : Geometry{};
    });
}

Geometry WindowPixels(int window) {
    return OnMain([&]() {
        QWidget* w = WindowOf(window);
        return w ? Pixels(w->frameGeometry(), w->devicePixelRatioF()) : Geometry{};
    });
}

Geometry GadgetPixels(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g)
            return Geometry{};
        QWidget* widget = Widget(*g);
        // Starts from the widget's rectangle in global coordinates.
        QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        // What a scrolling window shows of it.
        for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
            // Cuts it down to each ancestor up to and including the window, so a scrolled-out part
            // is not counted; ancestors above the window do not clip.
            shown &= QRect(above->mapToGlobal(QPoint(0, 0)), above->size());
            if (above->isWindow())
                break;
        }
        return Pixels(shown, widget->devicePixelRatioF());
    });
}

double ScreenScale() {
    return OnMain([&]() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen the scale is 1.0.
        return screen ? screen->devicePixelRatio() : 1.0;
    });
}

Geometry PrimaryScreen() {
    return OnMain([&]() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return Geometry{};
        // The screen's rectangle in device-independent pixels, not scaled.
        const QRect r = screen->geometry();
        return Geometry{r.x(), r.y(), r.width(), r.height()};
    });
}

void Click(int gadget) {
    OnMain([&]() {
        if (Gadget* g = Find(gadget)) {
            // Push buttons, check boxes and options are QAbstractButtons; click() does nothing on
            // a disabled button, which is why a disabled button raises no event.
            if (auto* button = qobject_cast<QAbstractButton*>(Widget(*g))) {
                button->click();
            } else if (g->kind == Kind::String) {
                // Spontaneous, as a click from the window system: Qt gives the focus first.
                QTest::mouseClick(Widget(*g), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            } else if (g->kind == Kind::Image) {
                QWidget* picture = Widget(*g);
                // Press and release at (2, 2) inside the picture; other kinds of gadget get no
                // click at all.
                const QPointF at(2, 2);
                QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                // After the release no button is held, hence Qt::NoButton as the buttons state.
                QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                // sendEvent delivers both events at once, before Click returns.
                QCoreApplication::sendEvent(picture, &press);
                QCoreApplication::sendEvent(picture, &release);
            }
        }
    });
}

void Type(int gadget, const std::string& text) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::String)
            return;
        // Each UTF-16 unit becomes a key press and release carrying it as text with no key code,
        // so the field inserts it where the cursor stands.
        for (const QChar c : QString::fromUtf8(text.c_str())) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(Widget(*g), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(Widget(*g), &release);
        }
    });
}

void Focus(int gadget) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g)
            return;
        QWidget* window = Widget(*g)->window();
        // The window is made active first, so the focus change is delivered as focus-out and
        // focus-in events of an active window.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        Widget(*g)->setFocus(Qt::OtherFocusReason);
    });
}

void MoveTrackBar(int gadget, int value) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        // QSlider::setValue keeps the value within the range and signals the change, as a user's
        // drag does.
        if (g && g->kind == Kind::TrackBar)
            static_cast<QSlider*>(Widget(*g))->setValue(value);
    });
}

bool SelectFolderItem(int gadget, const std::string& path) {
    return OnMain([&]() {
        // As a click on the item: the tree reports the change of its current item.
        QTreeWidget* tree = TreeOf(gadget);
        // An empty path selects the tree's first top item; a missing tree or path gives false.
        QTreeWidgetItem* item = !tree          ? nullptr
                                : path.empty() ? tree->topLevelItem(0)
                                               : ItemFor(tree, path);
        if (!item)
            return false;
        tree->setCurrentItem(item);
        item->setSelected(true);
        return true;
    });
}

bool ToggleFolderItem(int gadget, const std::string& path) {
    return OnMain([&]() {
        // As a click on its expand mark.
        QTreeWidgetItem* item = ItemFor(TreeOf(gadget), path);
        if (!item)
            return false;
        // Opens a closed item and closes an open one.
        item->setExpanded(!item->isExpanded());
        return true;
    });
}

void ClearFolderSelection(int gadget) {
    OnMain([&]() {
        // No choice of the user's: nothing reaches the event queue.
        if (QTreeWidget* tree = TreeOf(gadget)) {
            // The blocker silences the tree's signals until the end of the block.
            const QSignalBlocker quiet(tree);
            tree->clearSelection();
            tree->setCurrentItem(nullptr);
        }
    });
}

void RequestClose(int window) {
    OnMain([&]() {
        // close() sends a close event, which the window may refuse; the window stays open then.
        if (QWidget* w = WindowOf(window))
            w->close();
    });
}

void UserClick(int gadget) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g)
            return;
        // Goes through the native window, as real input does, rather than the widget.
        QWidget* top = Widget(*g)->window();
        QWindow* handle = top->windowHandle();
        // A window that never got a native handle cannot be clicked this way.
        if (!handle)
            return;
        handle->requestActivate();
        // Lets the activation take effect before the click.
        QCoreApplication::processEvents();
        // Clicks the gadget's centre, in the coordinates of its top-level window.
        const QPoint at = Widget(*g)->mapTo(top, Widget(*g)->rect().center());
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    });
}

bool ModalWindowOpen() {
    return OnMain([]() { return QGuiApplication::modalWindow() != nullptr; });
}

void PressReturn(int window) {
    OnMain([&]() {
        if (QWidget* w = WindowOf(window)) {
            // Sent to the window itself, not to its focused widget, and as a press alone.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        }
    });
}

void PressArrow(bool down) {
    OnMain([&]() {
        // Goes to the focused widget; with no focus nothing is sent.
        if (QWidget* focus = QApplication::focusWidget()) {
            QKeyEvent press(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(focus, &press);
        }
    });
}

void PressKey(Key key) {
    OnMain([&]() {
        // Handled before the focus lookup: it needs only an active window.
        if (key == Key::AltF4) {
            // The window manager's key: a close request of the active window.
            if (QWidget* active = QApplication::activeWindow())
                active->close();
            return;
        }
        // Keys go to the focused widget, or to the active window when nothing has focus; with
        // neither, nothing is sent.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (!target)
            return;
        switch (key) {
            case Key::Tab:
                QTest::keyClick(target, Qt::Key_Tab);
                break;
            case Key::ShiftTab:
                // Shift+Tab arrives in Qt as Key_Backtab with the Shift modifier.
                QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
                break;
            case Key::Return:
                QTest::keyClick(target, Qt::Key_Return);
                break;
            case Key::Escape:
                QTest::keyClick(target, Qt::Key_Escape);
                break;
            case Key::F5:
                QTest::keyClick(target, Qt::Key_F5);
                break;
            // Never reached: AltF4 returned above.
            case Key::AltF4:
                break;
        }
    });
}

int FocusedGadget() {
    return OnMain([]() {
        const QWidget* focus = QApplication::focusWidget();
        const QVariant number = focus ? focus->property("pq_gadget") : QVariant();
        // -1 when nothing has focus or the focused widget carries no gadget number.
        return number.isValid() ? number.toInt() : -1;
    });
}

ListLook LookOfList(int gadget) {
    return OnMain([&]() {
        const Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return ListLook{};
        auto* list = static_cast<QListWidget*>(Widget(*g));
        // Lays the list out now, as the next pass of the event loop would.
        list->doItemsLayout();
        ListLook look;
        look.lines = list->count();
        // The row at the top-left corner of the viewport; -1 for an empty list.
        look.topRow = list->indexAt(QPoint(1, 1)).row();
        look.verticalScroll = list->verticalScrollBar()->value();
        // The first line's width stands for every line's.
        look.lineWidth = list->count() > 0 ? list->visualItemRect(list->item(0)).width() : 0;
        // What scrolling can reach: the scroll range plus the part shown in the viewport.
        look.reachableWidth = list->horizontalScrollBar()->maximum() + list->viewport()->width();
        look.widestText = 0;
        const QFontMetrics metrics(list->font());
        // Measures each line's text with the list's font, giving the widest text as drawn.
        for (int row = 0; row < list->count(); ++row)
            look.widestText =
                std::max(look.widestText, metrics.horizontalAdvance(list->item(row)->text()));
        return look;
    });
}

std::vector<std::string> FoldersRead(int gadget) {
    return OnMain([&]() {
        std::vector<std::string> read;
        QTreeWidget* tree = TreeOf(gadget);
        // Each top item's subtree in order; a missing tree gives an empty list.
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
            CollectRead(tree->topLevelItem(i), read);
        return read;
    });
}

// found must not be null; it is written in every case, false when the path is not in the tree.
std::vector<std::string> FolderItemChildren(int gadget, const std::string& path, bool* found) {
    return OnMain([&]() {
        std::vector<std::string> names;
        QTreeWidgetItem* item = ItemFor(TreeOf(gadget), path);
        *found = item != nullptr;
        for (int i = 0; item && i < item->childCount(); ++i)
            names.push_back(U(item->child(i)->text(0)));
        return names;
    });
}

bool FolderItemHasExpandMark(int gadget, const std::string& path) {
    return OnMain([&]() {
        QTreeWidgetItem* item = ItemFor(TreeOf(gadget), path);
        // A mark shows when the item has children or its policy asks for the indicator even
        // without children.
        return item && (item->childCount() > 0 ||
                        item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
    });
}

bool FolderItemExpanded(int gadget, const std::string& path) {
    return OnMain([&]() {
        QTreeWidgetItem* item = ItemFor(TreeOf(gadget), path);
        return item && item->isExpanded();
    });
}

std::vector<std::string> FolderTreeTop(int gadget) {
    return OnMain([&]() {
        std::vector<std::string> names;
        QTreeWidget* tree = TreeOf(gadget);
        QTreeWidgetItem* top = tree ? tree->topLevelItem(0) : nullptr;
        if (!top)
            return names;
        // The top item's shown text, then its children's paths rather than their names.
        names.push_back(U(top->text(0)));
        for (int i = 0; i < top->childCount(); ++i)
            names.push_back(Bytes(top->child(i)->data(0, PathRole)));
        return names;
    });
}

int FolderTreeIconPixels(int gadget) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        auto* view = g && g->kind == Kind::FolderTree ? qobject_cast<QAbstractItemView*>(Widget(*g))
                                                      : nullptr;
        if (!view)
            return 0;
        const QSize size = view->iconSize();
        // The view's own icon size when set, otherwise the style's small icon size.
        const int side = size.isValid()
                             ? size.width()
                             : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        // Scaled to device pixels: 16 at ratio 2 gives 32.
        return static_cast<int>(std::lround(side * view->devicePixelRatioF()));
    });
}

// Always false, so the DPI test skips itself.
bool MoveWindowToDpi(int, int) {
    // Qt scales every window by its screen's device pixel ratio itself.
    return false;
}

std::vector<MessageBoxInfo> OpenMessageBoxes() {
    return OnMain([&]() {
        std::vector<MessageBoxInfo> boxes;
        for (QMessageBox* box : MessageBoxes()) {
            // The text's label is the box's own child; its font is what the user reads.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            const QFontInfo info(label ? label->font() : box->font());
            // Warning is told apart; every other icon, critical and question included, reports
            // Information.
            const MessageIcon icon = box->icon() == QMessageBox::Warning ? MessageIcon::Warning
                                                                         : MessageIcon::Information;
            // The icon counts as shown only when one is set and its pixmap is not empty.
            const bool shown = box->icon() != QMessageBox::NoIcon && !box->iconPixmap().isNull();
            boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                             FontInfo{info.family().toStdString(), info.pointSizeF(), info.bold()},
                             shown, icon});
        }
        return boxes;
    });
}

struct Ticker::Timer {
    // The QTimer, owned through the Ticker's pointer.
    QTimer timer;
};

Ticker::Ticker(int milliseconds, std::function<void()> each) : timer_(std::make_unique<Timer>()) {
    // each runs on every timeout, repeatedly, from start until the Ticker and its timer are
    // destroyed.
    QObject::connect(&timer_->timer, &QTimer::timeout, std::move(each));
    timer_->timer.start(milliseconds);
}

Ticker::~Ticker() = default;

// Qt hides a window that the program closes, its gadgets still in it, before it deletes it; a
// user's close request is refused before that.
struct ListAtClose::Watch : QObject {
    // QPointer turns null when the widget is deleted, so the filter never touches a deleted list.
    QPointer<QWidget> window;
    QPointer<QListWidget> list;
    // -1 until the first hide; read by lines() outside OnMain, hence atomic.
    std::atomic<int> lines{-1};

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first hide of the window is recorded, while the list still exists.
        if (event->type() == QEvent::Hide && watched == window && list && lines < 0)
            lines = list->count();
        // Never consumes an event: the window behaves as without the filter.
        return false;
    }
};

ListAtClose::ListAtClose(int window, int list) : watch_(std::make_shared<Watch>()) {
    OnMain([&]() {
        // The registry stays locked while the gadget and window are looked up.
        RegistryLock lock(RegistryMutex());
        const Gadget* g = Find(list);
        QWidget* w = WindowOf(window);
        // The list must exist, be a list and belong to this window; otherwise nothing is watched.
        if (!w || !g || g->kind != Kind::List || g->window != window)
            return;
        watch_->window = w;
        watch_->list = static_cast<QListWidget*>(Widget(*g));
        w->installEventFilter(watch_.get());
    });
}

ListAtClose::~ListAtClose() = default;

bool ListAtClose::watching() const {
    // True while the list is alive or once a count was taken, which outlives the list's deletion.
    return watch_->list != nullptr || watch_->lines >= 0;
}

int ListAtClose::lines() const {
    return watch_->lines;
}

// The list's own style, counting its measures of a line (its size with the frame the style draws
// around it). Set on the list alone; a style change makes the list take its measures anew.
struct ListWork::Watch : QProxyStyle {
    using QProxyStyle::QProxyStyle;
    QPointer<QListWidget> list;
    // Counts item-size measures for this list only; mutable because sizeFromContents is const.
    mutable std::atomic<long> measures{0};

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        // Only item measures of the watched list count; other widgets sharing the base style do
        // not.
        if (type == CT_ItemViewItem && widget == list)
            ++measures;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

ListWork::ListWork(int list) {
    OnMain([&]() {
        const Gadget* g = Find(list);
        // For anything but a list, watch_ stays null and watching() reports false.
        if (!g || g->kind != Kind::List)
            return;
        auto* widget = static_cast<QListWidget*>(Widget(*g));
        // A proxy of the style the list has now, so that it looks and measures as before.
        watch_ = std::make_shared<Watch>(widget->style()->name());
        watch_->list = widget;
        // QWidget::setStyle does not take ownership; the shared pointer keeps the proxy alive.
        widget->setStyle(watch_.get());
    });
}

ListWork::~ListWork() {
    // Nothing to undo when no list was watched.
    if (!watch_)
        return;
    OnMain([&]() {
        // Back to the program's style: the list has none of its own.
        if (watch_->list)
            watch_->list->setStyle(nullptr);
        watch_.reset();
    });
}

bool ListWork::watching() const {
    return watch_ != nullptr;
}

long ListWork::linesRevisited() const {
    // Zero when no list was watched.
    return watch_ ? watch_->measures.load() : 0;
}

void SetThemeFont(const std::string& face, double points) {
    OnMain([&]() {
        QFont font(Q(face));
        font.setPointSizeF(points);
        QApplication::setFont(font);
        // Sets the font for the whole program and for each widget class, as a desktop theme can,
        // so gadgets must override both.
        for (const char* kind : {"QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QLineEdit",
                                 "QGroupBox", "QListWidget", "QTreeWidget", "QAbstractItemView"})
            QApplication::setFont(font, kind);
    });
}

int ToolkitArgumentCount() {
    return static_cast<int>(QCoreApplication::arguments().size());
}

bool LayoutRightToLeft() {
    return QGuiApplication::isRightToLeft();
}

}  // namespace ui::testing
