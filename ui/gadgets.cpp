// The gadgets: creation in a thread's current window, their texts, states and list lines, and
// the events a user's doings on them raise.
#include "ui/gui.h"

#include "ui/internal.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace ui::detail {

Gadget* Find(int gadget) {
    auto it = S().gadgets.find(gadget);
    return it == S().gadgets.end() ? nullptr : &it->second;
}

void Report(int gadget) {
    auto it = S().gadgets.find(gadget);
    if (it != S().gadgets.end())
        PostEvent(it->second.window, EventGadget, gadget);
}

namespace {

void DestroyGadget(int number) {
    auto it = S().gadgets.find(number);
    if (it == S().gadgets.end())
        return;
    // Out of the table first: the focus leaving the dying widget must not report anything.
    QWidget* widget = it->second.widget;
    S().gadgets.erase(it);
    delete widget;
}

QWidget* CreationParent(std::thread::id caller, int* window) {
    auto c = S().currentWindow.find(caller);
    if (c == S().currentWindow.end())
        return nullptr;
    auto w = S().windows.find(c->second);
    if (w == S().windows.end())
        return nullptr;
    *window = c->second;
    return w->second.widget;
}

// Events of string fields: the focus coming and going.
class FocusWatcher : public QObject {
  public:
    FocusWatcher(int gadget, QObject* parent) : QObject(parent), gadget_(gadget) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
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
    if (on) {
        for (auto& [number, other] : S().gadgets) {
            if (other.kind == Kind::Option && other.group == g->group && number != gadget)
                static_cast<QRadioButton*>(other.widget)->setChecked(false);
        }
    }
    static_cast<QRadioButton*>(g->widget)->setChecked(on);
}

// Creates the widget of a gadget in the caller's current window and files it under its number.
void Create(std::thread::id caller, int gadget, Kind kind, int x, int y, int width, int height,
            const std::string& text, int flags, const std::function<QWidget*(QWidget*)>& make) {
    int window = -1;
    QWidget* parent = CreationParent(caller, &window);
    if (!parent)
        return;
    DestroyGadget(gadget);
    QWidget* widget = make(parent);
    widget->setGeometry(x, y, width, height);
    widget->setProperty("pq_gadget", gadget);

    Window& win = S().windows[window];
    Gadget g;
    g.widget = widget;
    g.kind = kind;
    g.window = window;
    g.flags = flags;
    g.text = text;
    if (kind == Kind::Option) {
        if (!win.lastWasOption)
            win.group = S().nextGroup++;
        g.group = win.group;
    }
    win.lastWasOption = kind == Kind::Option;
    widget->setFont(GuiFont());
    S().gadgets[gadget] = std::move(g);
    widget->show();
}

}  // namespace
}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void TextGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                int flags) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::Text, x, y, width, height, text, flags, [&](QWidget* parent) {
            auto* label = new QLabel(ShownText(text), parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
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
            edit->setCursorPosition(0);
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
            QObject::connect(box, &QAbstractButton::clicked, box, [gadget]() { Report(gadget); });
            return box;
        });
    });
}

void TrackBarGadget(int gadget, int x, int y, int width, int height, int minimum, int maximum,
                    int flags) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        const int low = std::clamp(minimum, 0, 10000);
        const int high = std::max(low, std::clamp(maximum, 0, 10000));
        Create(caller, gadget, Kind::TrackBar, x, y, width, height, std::string(), flags,
               [&](QWidget* parent) {
                   auto* slider = new QSlider(Qt::Horizontal, parent);
                   slider->setRange(low, high);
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
               [&](QWidget* parent) { return MakeLineList(gadget, parent); });
    });
}

void ImageGadget(int gadget, int x, int y, int width, int height, PixelView pixels) {
    const auto caller = std::this_thread::get_id();
    OnMain([&]() {
        Create(caller, gadget, Kind::Image, x, y, width, height, std::string(), 0,
               [&](QWidget* parent) {
                   auto* label = new QLabel(parent);
                   label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                   if (pixels.data != nullptr && pixels.width > 0 && pixels.height > 0) {
                       // QImage only wraps the caller's rows; the copy owns its pixels.
                       const QImage image(pixels.data, pixels.width, pixels.height,
                                          static_cast<qsizetype>(pixels.stride),
                                          QImage::Format_RGB888);
                       label->setPixmap(QPixmap::fromImage(image.copy()));
                   }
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
        switch (g->kind) {
            case Kind::String: {
                auto* edit = static_cast<QLineEdit*>(g->widget);
                edit->setText(Q(text));
                edit->setCursorPosition(0);
                break;
            }
            case Kind::FolderTree:
                SetFolderTreeText(g->widget, text);
                break;
            case Kind::Text:
                g->text = text;
                static_cast<QLabel*>(g->widget)->setText(ShownText(text));
                break;
            case Kind::Frame:
                g->text = text;
                static_cast<QGroupBox*>(g->widget)->setTitle(ShownText(text));
                break;
            case Kind::Option:
            case Kind::Button:
            case Kind::CheckBox:
                g->text = text;
                static_cast<QAbstractButton*>(g->widget)->setText(ShownText(text));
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
                const QSignalBlocker quiet(slider);
                slider->setValue(std::clamp(state, g->minimum, g->maximum));
                break;
            }
            case Kind::List: {
                auto* list = static_cast<QListWidget*>(g->widget);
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
        return g && g->widget->isEnabled();
    });
}

void AddGadgetItem(int gadget, int position, const std::string& text) {
    AddGadgetItems(gadget, position, {text});
}

void AddGadgetItems(int gadget, int position, const std::vector<std::string>& lines) {
    OnMain([&]() {
        Gadget* g = Find(gadget);
        if (g && g->kind == Kind::List)
            AddListLines(g->widget, position, lines);
    });
}

int CountGadgetItems(int gadget) {
    return OnMain([&]() {
        Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return 0;
        return static_cast<int>(static_cast<QListWidget*>(g->widget)->count());
    });
}

std::string GetGadgetItemText(int gadget, int index) {
    return OnMain([&]() -> std::string {
        Gadget* g = Find(gadget);
        if (!g || g->kind != Kind::List)
            return {};
        auto* item = static_cast<QListWidget*>(g->widget)->item(index);
        return item ? U(item->text()) : std::string();
    });
}

}  // namespace ui
