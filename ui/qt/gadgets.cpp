// Gadgets as Qt widgets: one widget per kind, their texts and states, and the user's doings on
// them reported to the core.
#include "ui/backend.h"
#include "ui/gui.h"
#include "ui/qt/qt.h"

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

namespace ui::qt {
namespace {

using detail::Kind;

// Reports what reaches a gadget from outside its signals: a string field's focus coming and
// going and a mouse press into it (Qt gives the focus first), an image gadget's mouse press.
class EventWatcher : public QObject {
  public:
    // The watcher is made a child of the widget it watches, so deleting the gadget's widget also
    // deletes its watcher.
    EventWatcher(int gadget, QObject* parent) : QObject(parent), gadget_(gadget) {}

  protected:
    // The event is only reported, never consumed. QObject's own filter answers false, so the
    // widget still handles the press or focus change itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
                detail::GadgetEvent(gadget_, EventType::Focus);
                break;
            case QEvent::FocusOut:
                detail::GadgetEvent(gadget_, EventType::LostFocus);
                break;
            case QEvent::MouseButtonPress:
                detail::GadgetEvent(gadget_, EventType::Click);
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    int gadget_;
};

// Builds one widget by kind. The click and change handlers capture only the gadget number, so each
// report names the gadget rather than the widget. A kind outside the switch gives nullptr, which
// CreateGadget passes back as failure.
QWidget* MakeWidget(QWidget* parent, const backend::GadgetSpec& spec) {
    const int gadget = spec.number;
    const auto click = [gadget]() { detail::GadgetEvent(gadget, EventType::Click); };
    const auto change = [gadget]() { detail::GadgetEvent(gadget, EventType::Change); };
    switch (spec.kind) {
        case Kind::Text: {
            auto* label = new QLabel(Q(spec.text), parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
            // The flags are compared whole, so any value other than exactly TextCentre or
            // TextRight leaves the text left-aligned.
            if (spec.flags == TextCentre)
                align = Qt::AlignTop | Qt::AlignHCenter;
            else if (spec.flags == TextRight)
                align = Qt::AlignTop | Qt::AlignRight;
            label->setAlignment(align);
            return label;
        }
        case Kind::Frame: {
            auto* box = new QGroupBox(Q(spec.text), parent);
            box->setFocusPolicy(Qt::NoFocus);
            // Mouse events pass to whatever lies beneath the frame, so a frame drawn around other
            // gadgets never takes their clicks.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            return box;
        }
        case Kind::Option: {
            auto* option = new QRadioButton(Q(spec.text), parent);
            // The core keeps the groups; Qt's exclusivity would never let a group be empty.
            option->setAutoExclusive(false);
            QObject::connect(option, &QAbstractButton::clicked, option, click);
            return option;
        }
        case Kind::Button: {
            auto* button = new QPushButton(Q(spec.text), parent);
            // Only a gadget flagged ButtonDefault becomes the default button. With autoDefault
            // off, keyboard focus alone does not give a button that role.
            button->setAutoDefault(false);
            button->setDefault(spec.flags & ButtonDefault);
            button->setProperty("pq_cancel", (spec.flags & ButtonCancel) != 0);
            QObject::connect(button, &QAbstractButton::clicked, button, click);
            return button;
        }
        case Kind::String: {
            auto* edit = new QLineEdit(Q(spec.text), parent);
            // QLineEdit leaves the cursor at the end of a set text; moving it to 0 shows a long
            // text from its start.
            edit->setCursorPosition(0);
            edit->installEventFilter(new EventWatcher(gadget, edit));
            // textEdited comes from the user only; texts the program sets stay silent.
            QObject::connect(edit, &QLineEdit::textEdited, edit, change);
            return edit;
        }
        case Kind::CheckBox: {
            auto* box = new QCheckBox(Q(spec.text), parent);
            QObject::connect(box, &QAbstractButton::clicked, box, click);
            return box;
        }
        case Kind::TrackBar: {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            slider->setRange(spec.minimum, spec.maximum);
            // A click in the groove or a page key moves the slider one value, just as an arrow key
            // does.
            slider->setPageStep(1);
            if (spec.flags & TrackBarTicks) {
                slider->setTickPosition(QSlider::TicksBelow);
                slider->setTickInterval(1);
            }
            // Signals of the program's own setValue are blocked in SetGadgetState.
            QObject::connect(slider, &QSlider::valueChanged, slider, change);
            return slider;
        }
        case Kind::List:
            return MakeLineList(gadget, parent);
        case Kind::Image: {
            auto* label = new QLabel(parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            const PixelView& pixels = spec.pixels;
            // Without pixel data or with a zero size, the label stays empty, but it is still
            // watched for clicks.
            if (pixels.data != nullptr && pixels.width > 0 && pixels.height > 0) {
                // QImage only wraps the caller's rows; the copy owns its pixels.
                const QImage image(pixels.data, pixels.width, pixels.height,
                                   static_cast<qsizetype>(pixels.stride), QImage::Format_RGB888);
                label->setPixmap(QPixmap::fromImage(image.copy()));
            }
            // QLabel has no clicked signal, so a mouse press reaches the core only through this
            // filter.
            label->installEventFilter(new EventWatcher(gadget, label));
            return label;
        }
        case Kind::FolderTree:
            return MakeFolderTree(gadget, parent);
    }
    return nullptr;
}

}  // namespace
}  // namespace ui::qt

namespace ui::backend {

using namespace ui::qt;

// The widget goes on the window's content widget, and its geometry is in that widget's
// coordinates. A child made after its parent is already visible stays hidden until shown, hence
// the explicit show().
Native CreateGadget(Native window, const GadgetSpec& spec) {
    QWidget* widget = MakeWidget(static_cast<WindowWidget*>(W(window))->Content(), spec);
    if (!widget)
        return nullptr;
    widget->setGeometry(spec.x, spec.y, spec.width, spec.height);
    widget->setProperty("pq_gadget", spec.number);
    widget->setFont(GuiFont());
    widget->show();
    return widget;
}

// Deleting the widget also deletes its Qt children, such as an EventWatcher.
void DestroyGadget(Native gadget) {
    delete W(gadget);
}

// List, TrackBar and Image gadgets ignore text. None of these setters emits textEdited or clicked,
// so no Change or Click event follows from the program's own text.
void SetGadgetText(Native gadget, Kind kind, const std::string& text) {
    QWidget* w = W(gadget);
    switch (kind) {
        case Kind::String: {
            auto* edit = static_cast<QLineEdit*>(w);
            edit->setText(Q(text));
            edit->setCursorPosition(0);
            break;
        }
        case Kind::FolderTree:
            SetFolderTreeText(w, text);
            break;
        case Kind::Text:
            static_cast<QLabel*>(w)->setText(Q(text));
            break;
        case Kind::Frame:
            static_cast<QGroupBox*>(w)->setTitle(Q(text));
            break;
        case Kind::Option:
        case Kind::Button:
        case Kind::CheckBox:
            static_cast<QAbstractButton*>(w)->setText(Q(text));
            break;
        default:
            break;
    }
}

// Only String, FolderTree and List gadgets have a readable text. A List gives its current line, or
// "" when no line is current; every other kind gives "".
std::string GadgetText(Native gadget, Kind kind) {
    QWidget* w = W(gadget);
    switch (kind) {
        case Kind::String:
            return U(static_cast<QLineEdit*>(w)->text());
        case Kind::FolderTree:
            return FolderTreeText(w);
        case Kind::List: {
            auto* item = static_cast<QListWidget*>(w)->currentItem();
            return item ? U(item->text()) : std::string();
        }
        default:
            return {};
    }
}

// setChecked emits toggled but not clicked, so option and check boxes stay silent without a
// blocker. The slider and list need a QSignalBlocker, because their valueChanged and row signals
// would otherwise report a Change.
void SetGadgetState(Native gadget, Kind kind, int state) {
    QWidget* w = W(gadget);
    switch (kind) {
        case Kind::Option:
        case Kind::CheckBox:
            static_cast<QAbstractButton*>(w)->setChecked(state != 0);
            break;
        case Kind::TrackBar: {
            auto* slider = static_cast<QSlider*>(w);
            const QSignalBlocker quiet(slider);
            slider->setValue(state);
            break;
        }
        case Kind::List: {
            auto* list = static_cast<QListWidget*>(w);
            const QSignalBlocker quiet(list);
            list->setCurrentRow(state);
            break;
        }
        default:
            break;
    }
}

// A List with no current line gives -1, as QListWidget reports it. Kinds without a state give 0.
int GadgetState(Native gadget, Kind kind) {
    QWidget* w = W(gadget);
    switch (kind) {
        case Kind::Option:
        case Kind::CheckBox:
            return static_cast<QAbstractButton*>(w)->isChecked() ? 1 : 0;
        case Kind::TrackBar:
            return static_cast<QSlider*>(w)->value();
        case Kind::List:
            return static_cast<QListWidget*>(w)->currentRow();
        default:
            return 0;
    }
}

void EnableGadget(Native gadget, bool enabled) {
    W(gadget)->setEnabled(enabled);
}

// The helper takes the position before the lines, the reverse of this call's order.
void AddListLines(Native gadget, const std::vector<std::string>& lines, int position) {
    qt::AddListLines(W(gadget), position, lines);
}

void SetGadgetFont(Native gadget, const FontSpec& font) {
    W(gadget)->setFont(FontOf(font));
}

}  // namespace ui::backend
