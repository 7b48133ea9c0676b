// Numbered windows and gadgets over Qt Widgets: creation, texts and states, fonts, message boxes,
// and the event queues of the threads that opened the windows.
#include "ui/gui.h"

#include "ui/internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>

namespace ui::detail {
namespace {

// Created by Start and deleted by Stop on the main thread; PostToMain reads it under appMutex.
QApplication* app = nullptr;
// Set by Start to the thread that created the application; OnMainThread compares against it.
std::thread::id mainThread;
// Guards `app` for other threads that post work to the main thread while it may be stopping.
std::mutex appMutex;

// A queued event. Gadget is -1 for a window's close event, and window lets DestroyWindow purge the
// events of a window it closes.
struct Event {
    int code;
    int gadget;
    int window;
};
std::mutex queueMutex;
// One queue per thread that opened a window, keyed by that owner's id. PostEvent appends and
// PollEvent takes the front on the owner's thread, both under queueMutex.
std::unordered_map<std::thread::id, std::deque<Event>> queues;

// Per thread, so each thread's EventGadgetNumber names the gadget of its own last gadget event; it
// is -1 until there is one.
thread_local int lastGadget = -1;

}  // namespace

std::set<QMessageBox*>& MessageBoxes() {
    // The open message boxes. A box is listed from before it is shown until it finishes, so
    // DismissMessageBoxes can reach each one.
    static std::set<QMessageBox*> boxes;
    return boxes;
}

State& S() {
    // Built on first use and shared by all functions of this layer.
    static State state;
    return state;
}

bool OnMainThread() {
    return std::this_thread::get_id() == mainThread;
}

bool PostToMain(std::function<void()> task) {
    // The lock keeps Stop from deleting the application between the check and the posting; without
    // an application the task is dropped and false is returned.
    std::lock_guard lock(appMutex);
    if (!app)
        return false;
    // Queued, so the task runs later on the application's thread, not inside this call.
    return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

// The event goes to the queue of the thread that opened the window, whichever thread reports it;
// an unknown window drops it.
void PostEvent(int window, int code, int gadget) {
    auto it = S().windows.find(window);
    if (it == S().windows.end())
        return;
    std::lock_guard lock(queueMutex);
    queues[it->second.owner].push_back(Event{code, gadget, window});
}

QString ShownText(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    // Carriage returns become line feeds and a CR LF pair becomes one: "a\r\nb\rc" gives
    // "a\nb\nc", and a lone line feed stays as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    // The collected bytes are read as UTF-8 with their explicit length.
    return QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
}

WindowWidget::WindowWidget(int number, int frame) : number_(number), frame_(frame) {}

void WindowWidget::CloseForGood() {
    // Lets the next closeEvent accept, so DestroyWindow can really close the widget.
    closing_ = true;
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    // Only a close that DestroyWindow asked for goes through.
    if (closing_) {
        event->accept();
        return;
    }
    // The window stays until the program closes it; a close box only reports the wish.
    event->ignore();
    // Windows without a close box report nothing; the event carries gadget -1.
    if (frame_ == FrameCloseBox)
        PostEvent(number_, EventCloseWindow, -1);
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click the first enabled, visible default button among the window's
    // descendants; without one, the key goes on to the usual handling.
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

namespace {

Gadget* Find(int gadget) {
    // Null when the number is unknown. The pointer points into the table and is good only until
    // that entry is erased.
    auto it = S().gadgets.find(gadget);
    return it == S().gadgets.end() ? nullptr : &it->second;
}

void DestroyGadget(int number) {
    auto it = S().gadgets.find(number);
    if (it == S().gadgets.end())
        return;
    // Out of the table first: the focus leaving the dying widget must not report anything.
    QWidget* widget = it->second.widget;
    S().gadgets.erase(it);
    // Deleting the widget also deletes its child objects, such as the watchers parented to it.
    delete widget;
}

void DestroyWindow(int number) {
    // An unknown number does nothing, so OpenWindow can call this for any number.
    auto it = S().windows.find(number);
    if (it == S().windows.end())
        return;
    {
        // Events nobody took die with their window: a later thread may get the same identity
        // and must not find an old click in its queue.
        std::lock_guard lock(queueMutex);
        // operator[] may make an empty queue here; it is erased again below when nothing is left
        // in it.
        auto& queue = queues[it->second.owner];
        std::erase_if(queue, [number](const Event& e) { return e.window == number; });
        if (queue.empty())
            queues.erase(it->second.owner);
    }
    // The window's gadget entries are dropped without deleting their widgets, which are children
    // of the window widget.
    for (auto g = S().gadgets.begin(); g != S().gadgets.end();) {
        if (g->second.window == number)
            g = S().gadgets.erase(g);  // the widgets go with their window
        else
            ++g;
    }
    WindowWidget* widget = it->second.widget;
    S().windows.erase(it);
    // Any thread whose current window this was is left with none, so its next gadget creation does
    // nothing.
    for (auto c = S().currentWindow.begin(); c != S().currentWindow.end();) {
        if (c->second == number)
            c = S().currentWindow.erase(c);
        else
            ++c;
    }
    // Without CloseForGood, closeEvent would ignore the close and, for a close-box window, post a
    // close event for a window being destroyed.
    widget->CloseForGood();
    widget->close();
    delete widget;
}

}  // namespace

// Only what a user reads is measured.
bool Fits(const Gadget& g, const QFont& font) {
    // Fitting is judged per kind against the widget's own width and height.
    const QFontMetrics fm(font);
    const QWidget* w = g.widget;
    QString text = ShownText(g.text);
    // Trailing line breaks add no visible line, so they are not measured.
    while (text.endsWith(u'\n'))
        text.chop(1);
    switch (g.kind) {
        case Kind::Text: {
            // Wrapped at the widget's width inside a very tall box, so only the needed height is
            // measured; it is then compared with the widget's height.
            const QRect r = fm.boundingRect(QRect(0, 0, w->width(), 100000),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
            return r.width() <= w->width() && r.height() <= w->height();
        }
        case Kind::Frame:
            // A frame only needs its title's width plus 16 pixels of room.
            return fm.horizontalAdvance(text) + 16 <= w->width();
        case Kind::Button: {
            const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
            QString plain = text;
            // The ampersands that mark mnemonics take no width.
            plain.remove(u'&');
            return fm.horizontalAdvance(plain) + 2 * margin + 4 <= w->width() &&
                   fm.height() + 4 <= w->height();
        }
        case Kind::Option:
        case Kind::CheckBox: {
            const bool option = g.kind == Kind::Option;
            const QStyle* st = w->style();
            // The round or square indicator and its label spacing come from the style, and the
            // text plus 4 pixels must fit beside them.
            const int indicator = st->pixelMetric(option ? QStyle::PM_ExclusiveIndicatorWidth
                                                         : QStyle::PM_IndicatorWidth,
                                                  nullptr, w) +
                                  st->pixelMetric(option ? QStyle::PM_RadioButtonLabelSpacing
                                                         : QStyle::PM_CheckBoxLabelSpacing,
                                                  nullptr, w);
            QString plain = text;
            plain.remove(u'&');
            return indicator + fm.horizontalAdvance(plain) + 4 <= w->width() &&
                   fm.height() <= w->height();
        }
        default:
            // Kinds without such text always fit.
            return true;
    }
}

namespace {

// Gadgets in the default GUI font get the largest size, from the default down, at which their
// text fits the box the program gave them: boxes are laid out in pixels, fonts differ by system.
void FitFont(Gadget& g) {
    // A gadget given a font by the program keeps it.
    if (g.font >= 0)
        return;
    QFont font = QApplication::font();
    // A font sized in pixels reports no point size, so 9 points is taken as the start.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    // Steps down half a point from the default, so from 9 it tries 9, 8.5 and so on to 6. When
    // none fits, the last size tried, 6, stays.
    for (double size = base; size >= 6.0; size -= 0.5) {
        font.setPointSizeF(size);
        if (Fits(g, font))
            break;
    }
    g.widget->setFont(font);
}

QWidget* CreationParent(std::thread::id caller, int* window) {
    // Null when the caller has no current window or it is gone; `window` is written only on
    // success.
    auto c = S().currentWindow.find(caller);
    if (c == S().currentWindow.end())
        return nullptr;
    auto w = S().windows.find(c->second);
    if (w == S().windows.end())
        return nullptr;
    *window = c->second;
    return w->second.widget;
}

}  // namespace

void Report(int gadget) {
    // An unknown gadget, such as one being destroyed, reports nothing.
    auto it = S().gadgets.find(gadget);
    if (it != S().gadgets.end())
        PostEvent(it->second.window, EventGadget, gadget);
}

namespace {

// Events of string fields: the focus coming and going.
class FocusWatcher : public QObject {
  public:
    FocusWatcher(int gadget, QObject* parent) : QObject(parent), gadget_(gadget) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // FocusIn and FocusOut both report, and the base filter lets the event go on to the field.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            Report(gadget_);
        return QObject::eventFilter(watched, event);
    }

  private:
    int gadget_;
};

class ClickWatcher : public QObject {
  public:
    ClickWatcher(int gadget, QObject* parent) : QObject(parent), gadget_(gadget) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Any mouse press on the image reports, and the event is not consumed.
        if (event->type() == QEvent::MouseButtonPress)
            Report(gadget_);
        return QObject::eventFilter(watched, event);
    }

  private:
    int gadget_;
};

void SelectOption(int gadget, bool on) {
    Gadget* g = Find(gadget);
    if (!g)
        return;
    // Turning an option on clears every other option of its group. Turning it off touches only
    // itself, so a group can be left with none selected.
    if (on) {
        for (auto& [number, other] : S().gadgets) {
            if (other.kind == Kind::Option && other.group == g->group && number != gadget)
                static_cast<QRadioButton*>(other.widget)->setChecked(false);
        }
    }
    // setChecked does not emit clicked, so a change made here is not reported.
    static_cast<QRadioButton*>(g->widget)->setChecked(on);
}

// Creates the widget of a gadget in the caller's current window and files it under its number.
void Create(std::thread::id caller, int gadget, Kind kind, int x, int y, int width, int height,
            const std::string& text, int flags, const std::function<QWidget*(QWidget*)>& make) {
    // Stays -1 until CreationParent finds the caller's current window.
    int window = -1;
    QWidget* parent = CreationParent(caller, &window);
    if (!parent)
        return;
    // Any gadget of this number goes first, in whatever window it was.
    DestroyGadget(gadget);
    QWidget* widget = make(parent);
    widget->setGeometry(x, y, width, height);
    // The number is kept on the widget as a dynamic property.
    widget->setProperty("pq_gadget", gadget);

    // The window exists, since CreationParent just found it.
    Window& win = S().windows[window];
    Gadget g;
    g.widget = widget;
    g.kind = kind;
    g.window = window;
    g.flags = flags;
    g.text = text;
    // Consecutive options in one window share a group and another kind ends it: option, option,
    // button, option give groups n, n, n+1.
    if (kind == Kind::Option) {
        if (!win.lastWasOption)
            win.group = S().nextGroup++;
        g.group = win.group;
    }
    win.lastWasOption = kind == Kind::Option;
    // Filed before FitFont, which measures the stored record's widget and text.
    auto& stored = S().gadgets[gadget] = std::move(g);
    FitFont(stored);
    // A child made after its window is shown stays hidden unless shown itself.
    widget->show();
}

QString Q(const std::string& utf8) {
    // Uses the explicit byte length, so the whole string is converted even with zero bytes inside.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string U(const QString& text) {
    // Back to UTF-8 bytes for the program.
    return text.toUtf8().toStdString();
}

}  // namespace
}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void Start(int& argc, char** argv) {
    // Only the first call makes the application, and its thread becomes the main thread that
    // OnMainThread checks for.
    std::lock_guard lock(appMutex);
    if (app)
        return;
    mainThread = std::this_thread::get_id();
    app = new QApplication(argc, argv);
    // Windows do not close on their own here, so closing the last one must not end the
    // application.
    QApplication::setQuitOnLastWindowClosed(false);
}

void Stop() {
    // Only the main thread can stop, and only while an application exists.
    if (!app || !OnMainThread())
        return;
    DismissMessageBoxes();
    // The numbers are copied first, because DestroyWindow erases from the table being walked.
    std::vector<int> open;
    for (const auto& [number, w] : S().windows)
        open.push_back(number);
    for (int number : open)
        DestroyWindow(number);
    S().fonts.clear();
    S().currentWindow.clear();
    // Deferred deletions, such as finished message boxes, run while the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        std::lock_guard lock(appMutex);
        delete app;  // drops work posted by other threads; their calls return defaults
        app = nullptr;
    }
    // Events still queued are dropped along with the queues.
    std::lock_guard lock(queueMutex);
    queues.clear();
}

bool OpenWindow(int window, int clientWidth, int clientHeight, const std::string& title,
                int frame) {
    // Taken here because the lambda runs on the main thread, whose id differs from the opener's.
    const auto caller = std::this_thread::get_id();
    return OnMain([&]() {
        // Rejected before any old window of this number is touched, so a failed open leaves it in
        // place.
        if (clientWidth <= 0 || clientHeight <= 0)
            return false;
        // An open window of the same number is replaced, with its gadgets and queued events.
        DestroyWindow(window);
        auto* widget = new WindowWidget(window, frame);
        // Only a close-box frame gets the system menu and the close button.
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (frame == FrameCloseBox)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        widget->setWindowFlags(flags);
        widget->setWindowTitle(Q(title));
        // The client area keeps exactly the size asked for.
        widget->setFixedSize(clientWidth, clientHeight);
        // The widget is deleted only by DestroyWindow.
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
        Window& w = S().windows[window];
        w.widget = widget;
        w.owner = caller;
        // The opener's current window becomes this one, so its next gadgets go into it.
        S().currentWindow[caller] = window;

        // Centred by the outer size; a window larger than the screen starts at its edge.
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen, a 1024 by 768 area is assumed.
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        // Shown before measuring so that frameGeometry includes the window frame.
        widget->show();
        const QSize outer = widget->frameGeometry().size();
        // On a 1920 by 1080 screen an 800 by 600 window goes to 560, 240; a window 2000 wide gets
        // a left edge of 0.
        const int left = std::max(0, area.width() / 2 - outer.width() / 2);
        const int top = std::max(0, area.height() / 2 - outer.height() / 2);
        widget->move(area.x() + left, area.y() + top);
        return true;
    });
}

void CloseWindow(int window) {
    // An unknown number does nothing.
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
    // Only an open window can become current, and only for the calling thread.
    return OnMain([&]() {
        if (!S().windows.count(window))
            return false;
        S().currentWindow[caller] = window;
        return true;
    });
}

void SetApplicationIcon(const std::string& pngBytes) {
    OnMain([&]() {
        // Bytes that are not a readable PNG leave the icon as it was.
        QPixmap pixmap;
        if (pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()),
                                static_cast<uint>(pngBytes.size()), "PNG"))
            QApplication::setWindowIcon(QIcon(pixmap));
    });
}

void TextGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                int flags) {
    // The caller is taken outside OnMain, as in every creation, because Create needs the caller's
    // current window.
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::Text, x, y, width, height, text, flags, [&](QWidget* parent) {
            auto* label = new QLabel(ShownText(text), parent);
            // Shown as plain text, so markup in it is not interpreted.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
            // Flags are compared whole: only exactly TextCentre or exactly TextRight change the
            // left alignment.
            if (flags == TextCentre)
                align = Qt::AlignTop | Qt::AlignHCenter;
            else if (flags == TextRight)
                align = Qt::AlignTop | Qt::AlignRight;
            label->setAlignment(align);
            return label;
        });
    });
}

void FrameGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::Frame, x, y, width, height, text, 0, [&](QWidget* parent) {
            auto* box = new QGroupBox(ShownText(text), parent);
            // The frame takes neither focus nor mouse, so gadgets lying over it get the clicks.
            box->setFocusPolicy(Qt::NoFocus);
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            return box;
        });
    });
}

void OptionGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::Option, x, y, width, height, text, 0, [&](QWidget* parent) {
            auto* option = new QRadioButton(ShownText(text), parent);
            // Groups are the layer's own: Qt's exclusivity would never let a group be empty.
            option->setAutoExclusive(false);
            // A user's click selects this option, clearing its group, and then reports.
            QObject::connect(option, &QAbstractButton::clicked, option, [gadget]() {
                SelectOption(gadget, true);
                Report(gadget);
            });
            return option;
        });
    });
}

void ButtonGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                  int flags) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::Button, x, y, width, height, text, flags,
               [&](QWidget* parent) {
                   auto* button = new QPushButton(ShownText(text), parent);
                   // No button becomes default by taking focus; only ButtonDefault makes one, and
                   // keyPressEvent clicks it on Enter.
                   button->setAutoDefault(false);
                   button->setDefault(flags & ButtonDefault);
                   QObject::connect(button, &QAbstractButton::clicked, button,
                                    [gadget]() { Report(gadget); });
                   return button;
               });
    });
}

void StringGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::String, x, y, width, height, text, 0, [&](QWidget* parent) {
            auto* edit = new QLineEdit(Q(text), parent);
            // The start of a long text is shown first.
            edit->setCursorPosition(0);
            // The watcher is a child of the field, so it goes with the field.
            edit->installEventFilter(new FocusWatcher(gadget, edit));
            // textEdited comes from the user only; texts the program sets stay silent.
            QObject::connect(edit, &QLineEdit::textEdited, edit, [gadget]() { Report(gadget); });
            return edit;
        });
    });
}

void CheckBoxGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::CheckBox, x, y, width, height, text, 0, [&](QWidget* parent) {
            auto* box = new QCheckBox(ShownText(text), parent);
            // clicked comes from the user and not from setChecked, so the program's own changes
            // stay silent.
            QObject::connect(box, &QAbstractButton::clicked, box, [gadget]() { Report(gadget); });
            return box;
        });
    });
}

void TrackBarGadget(int gadget, int x, int y, int width, int height, int minimum, int maximum,
                    int flags) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        // Clamped as in TrackBarGadget's range rule: (-5, 20000) gives 0..10000, and (300, 100)
        // gives 300..300.
        const int low = std::clamp(minimum, 0, 10000);
        const int high = std::max(low, std::clamp(maximum, 0, 10000));
        Create(caller, gadget, Kind::TrackBar, x, y, width, height, std::string(), flags,
               [&](QWidget* parent) {
                   auto* slider = new QSlider(Qt::Horizontal, parent);
                   slider->setRange(low, high);
                   // Page steps and tick marks are one unit apart.
                   slider->setPageStep(1);
                   if (flags & TrackBarTicks) {
                       slider->setTickPosition(QSlider::TicksBelow);
                       slider->setTickInterval(1);
                   }
                   // Signals of the program's own setValue are blocked in SetGadgetState.
                   QObject::connect(slider, &QSlider::valueChanged, slider,
                                    [gadget]() { Report(gadget); });
                   return slider;
               });
        // The range goes into the record after Create, which files a fresh record without it, so
        // SetGadgetState can clamp to it.
        if (Gadget* g = Find(gadget)) {
            g->minimum = low;
            g->maximum = high;
        }
    });
}

void ListGadget(int gadget, int x, int y, int width, int height) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::List, x, y, width, height, std::string(), 0,
               [&](QWidget* parent) {
                   auto* list = new QListWidget(parent);
                   // itemClicked reports clicks on items; the program's own row changes go through
                   // setCurrentRow.
                   QObject::connect(list, &QListWidget::itemClicked, list,
                                    [gadget]() { Report(gadget); });
                   return list;
               });
    });
}

void ImageGadget(int gadget, int x, int y, int width, int height, PixelView pixels) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::Image, x, y, width, height, std::string(), 0,
               [&](QWidget* parent) {
                   auto* label = new QLabel(parent);
                   label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                   // A null buffer or a zero size leaves the label empty; rows are 3 bytes per
                   // pixel and stride bytes apart.
                   if (pixels.data != nullptr && pixels.width > 0 && pixels.height > 0) {
                       // QImage only wraps the caller's rows; the copy owns its pixels.
                       const QImage image(pixels.data, pixels.width, pixels.height,
                                          static_cast<qsizetype>(pixels.stride),
                                          QImage::Format_RGB888);
                       label->setPixmap(QPixmap::fromImage(image.copy()));
                   }
                   // The watcher is a child of the label and reports presses on the image.
                   label->installEventFilter(new ClickWatcher(gadget, label));
                   return label;
               });
    });
}

void FolderTreeGadget(int gadget, int x, int y, int width, int height) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::FolderTree, x, y, width, height, std::string(), 0,
               [&](QWidget* parent) {
                   // The tree is made without a parent and then put into the window.
                   QWidget* tree = MakeFolderTree(gadget);
                   tree->setParent(parent);
                   return tree;
               });
    });
}

std::string GetGadgetText(int gadget) {
    return OnMain([&]() -> std::string {
        Gadget* g = Find(gadget);
        if (!g)
            return {};
        // Label-like kinds return their stored text as set, and a list returns its current item's
        // text, or an empty string when none is current.
        switch (g->kind) {
            case Kind::String:
                return U(static_cast<QLineEdit*>(g->widget)->text());
            case Kind::FolderTree:
                return FolderTreeText(g->widget);
            case Kind::List: {
                auto* item = static_cast<QListWidget*>(g->widget)->currentItem();
                return item ? U(item->text()) : std::string();
            }
            case Kind::TrackBar:
            case Kind::Image:
                return {};
            default:
                return g->text;
        }
    });
}

void SetGadgetText(int gadget, const std::string& text) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g)
            return;
        // Label-like kinds keep the new text and refit their font, as the old size may no longer
        // fit it.
        switch (g->kind) {
            case Kind::String: {
                auto* edit = static_cast<QLineEdit*>(g->widget);
                edit->setText(Q(text));
                // setText does not emit textEdited, so the program's text is not reported.
                edit->setCursorPosition(0);
                break;
            }
            case Kind::FolderTree:
                SetFolderTreeText(g->widget, text);
                break;
            case Kind::Text:
                g->text = text;
                static_cast<QLabel*>(g->widget)->setText(ShownText(text));
                FitFont(*g);
                break;
            case Kind::Frame:
                g->text = text;
                static_cast<QGroupBox*>(g->widget)->setTitle(ShownText(text));
                FitFont(*g);
                break;
            case Kind::Option:
            case Kind::Button:
            case Kind::CheckBox:
                g->text = text;
                static_cast<QAbstractButton*>(g->widget)->setText(ShownText(text));
                FitFont(*g);
                break;
            default:
                break;
        }
    });
}

int GetGadgetState(int gadget) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g)
            return 0;
        switch (g->kind) {
            case Kind::Option:
            case Kind::CheckBox:
                return static_cast<QAbstractButton*>(g->widget)->isChecked() ? 1 : 0;
            case Kind::TrackBar:
                return static_cast<QSlider*>(g->widget)->value();
            case Kind::List:
                // currentRow is -1 when no row is current.
                return static_cast<QListWidget*>(g->widget)->currentRow();
            default:
                return 0;
        }
    });
}

void SetGadgetState(int gadget, int state) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g)
            return;
        switch (g->kind) {
            case Kind::Option:
                SelectOption(gadget, state != 0);
                break;
            case Kind::CheckBox:
                static_cast<QCheckBox*>(g->widget)->setChecked(state != 0);
                break;
            case Kind::TrackBar: {
                auto* slider = static_cast<QSlider*>(g->widget);
                // The blocker keeps valueChanged from reporting the program's own change, and the
                // value is clamped to the stored range.
                const QSignalBlocker quiet(slider);
                slider->setValue(std::clamp(state, g->minimum, g->maximum));
                break;
            }
            case Kind::List: {
                auto* list = static_cast<QListWidget*>(g->widget);
                // Blocked as well, so the program's choice of row is not reported.
                const QSignalBlocker quiet(list);
                list->setCurrentRow(state);
                break;
            }
            default:
                break;
        }
    });
}

void DisableGadget(int gadget, bool disabled) {
    OnMain([&]() {
        if (Gadget* g = Find(gadget))
            g->widget->setEnabled(!disabled);
    });
}

bool IsGadgetEnabled(int gadget) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        // An unknown gadget counts as disabled.
        return g && g->widget->isEnabled();
    });
}

void AddGadgetItem(int gadget, int position, const std::string& text) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return;
        auto* list = static_cast<QListWidget*>(g->widget);
        // A position below 0 or past the end appends: with 3 items, 5 or -1 both give row 3.
        const int row = position < 0 || position > list->count() ? list->count() : position;
        list->insertItem(row, ShownText(text));
        list->scrollToItem(list->item(row));
    });
}

int CountGadgetItems(int gadget) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return 0;
        // Non-list and unknown gadgets count 0.
        return static_cast<int>(static_cast<QListWidget*>(g->widget)->count());
    });
}

std::string GetGadgetItemText(int gadget, int index) {
    return OnMain([&]() -> std::string {
        Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return {};
        // An index out of range gives no item and so an empty string.
        auto* item = static_cast<QListWidget*>(g->widget)->item(index);
        return item ? U(item->text()) : std::string();
    });
}

bool LoadFont(int font, const std::string& face, int points, bool bold) {
    return OnMain([&]() {
        // Zero or negative sizes are refused. A font of the same number is replaced, while gadgets
        // already set keep the font they were given.
        if (points <= 0)
            return false;
        // An absent face falls back to the system's sans-serif face.
        QFont f(Q(face));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSize(points);
        f.setBold(bold);
        S().fonts[font] = f;
        return true;
    });
}

void SetGadgetFont(int gadget, int font) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        auto f = S().fonts.find(font);
        if (!g || f == S().fonts.end())
            return;
        // A non-negative number also stops FitFont from resizing this gadget's font later.
        g->font = font;
        g->widget->setFont(f->second);
    });
}

void MessageRequester(const std::string& title, const std::string& text) {
    // On the main thread the box runs its own event loop until OK.
    if (OnMainThread()) {
        if (!app)
            return;
        QMessageBox box(QMessageBox::NoIcon, Q(title), ShownText(text), QMessageBox::Ok);
        // Listed while open, so DismissMessageBoxes can end it.
        MessageBoxes().insert(&box);
        box.exec();
        MessageBoxes().erase(&box);
        return;
    }
    // Another thread's box: opened without a nested event loop, so the main loop keeps running
    // while this thread waits for the OK.
    auto confirmed = std::make_shared<std::promise<void>>();
    auto done = confirmed->get_future();
    const bool shown = OnMain([&]() {
        if (!app)
            return false;
        auto* box =
            new QMessageBox(QMessageBox::NoIcon, Q(title), ShownText(text), QMessageBox::Ok);
        MessageBoxes().insert(box);
        QObject::connect(box, &QDialog::finished, box, [box, confirmed]() {
            // Erasing tells whether this finish is the first; a second one neither sets the
            // promise again nor deletes the box twice.
            if (!MessageBoxes().erase(box))
                return;  // finished twice
            confirmed->set_value();
            // Deleted when deferred deletions run, as PollEvent and Stop make them do.
            box->deleteLater();
        });
        box->show();
        return true;
    });
    // Without an application nothing is shown and nothing is awaited.
    if (!shown)
        return;
    try {
        done.get();
    } catch (const std::future_error&) {  // the box went down with the layer
    }
}

void DismissMessageBoxes() {
    OnMain([]() {
        // Copied first because done emits finished, whose slot erases from the set being walked;
        // the main thread's own box returns from exec instead.
        const std::vector<QMessageBox*> open(MessageBoxes().begin(), MessageBoxes().end());
        for (QMessageBox* box : open)
            box->done(QMessageBox::Ok);
    });
}

int PollEvent() {
    // On the main thread polling also runs Qt's events, so that thread must poll for the windows
    // to respond; other threads only read their own queue.
    if (OnMainThread() && app) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Event event{EventNone, -1, -1};
    {
        std::lock_guard lock(queueMutex);
        auto it = queues.find(std::this_thread::get_id());
        // A thread with no queue, or an empty one, gets EventNone.
        if (it == queues.end() || it->second.empty())
            return EventNone;
        event = it->second.front();
        it->second.pop_front();
    }
    // Only gadget events change the number EventGadgetNumber returns.
    if (event.code == EventGadget)
        lastGadget = event.gadget;
    return event.code;
}

int EventGadgetNumber() {
    // Returns -1 before this thread's first gadget event.
    return lastGadget;
}

void Delay(int milliseconds) {
    // Zero or negative waits return at once, and the wait does not run the event loop.
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ui
