// The list gadget's widget: lines of text, each measured once when it arrives, so that a line
// costs the same whether the list holds ten lines or ten thousand.
#include "ui/qt/qt.h"

#include <QEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <algorithm>

namespace ui::qt {
namespace {

class LineList;

// Gives every line the same size: the height of one line and the width of the widest line. A
// view that asked the style for each line's size would lay out the text of every line again
// whenever lines are added.
class LineDelegate : public QStyledItemDelegate {
  public:
    LineDelegate(LineList* list);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The style's own measure of one line, for the frame around the text.
    QSize StyleSize(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        return QStyledItemDelegate::sizeHint(option, index);
    }

  private:
    LineList* list_;
};

class LineList : public QListWidget {
  public:
    explicit LineList(QWidget* parent) : QListWidget(parent), delegate_(new LineDelegate(this)) {
        setUniformItemSizes(true);
        setItemDelegate(delegate_);
    }

    void AddLines(int row, const QStringList& lines) {
        const QFontMetrics metrics(font());
        for (const QString& line : lines)
            Measure(metrics, line);
        insertItems(row, lines);
    }

    QSize LineSize(const QStyleOptionViewItem& option, const QModelIndex& index) {
        if (!frame_.isValid()) {
            // The style's padding around a line's text and its height, taken from one line.
            const QSize styled = delegate_->StyleSize(option, index);
            const int text = option.fontMetrics.horizontalAdvance(index.data().toString());
            frame_ = QSize(std::max(styled.width() - text, 0), styled.height());
        }
        return QSize(widest_ + frame_.width(), frame_.height());
    }

  protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            // Every line in the new font; rare (a font set on the gadget).
            frame_ = QSize();
            widest_ = 0;
            const QFontMetrics metrics(font());
            for (int row = 0; row < count(); ++row)
                Measure(metrics, item(row)->text());
        }
        QListWidget::changeEvent(event);
    }

  private:
    void Measure(const QFontMetrics& metrics, const QString& line) {
        widest_ = std::max(widest_, metrics.horizontalAdvance(line));
    }

    LineDelegate* delegate_;
    int widest_ = 0;
    QSize frame_;  // invalid until taken from the style
};

LineDelegate::LineDelegate(LineList* list) : QStyledItemDelegate(list), list_(list) {}

QSize LineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return list_->LineSize(option, index);
}

}  // namespace

QWidget* MakeLineList(int gadget, QWidget* parent) {
    auto* list = new LineList(parent);
    QObject::connect(list, &QListWidget::itemClicked, list,
                     [gadget]() { detail::GadgetEvent(gadget, EventType::Click); });
    return list;
}

void AddListLines(QWidget* list, int position, const std::vector<std::string>& lines) {
    auto* l = static_cast<LineList*>(list);
    const int row = position < 0 || position > l->count() ? l->count() : position;
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        shown.push_back(Q(line));
    // No scrolling to the new lines: the first lines stay in view, the scroll bar reaches the rest.
    l->AddLines(row, shown);
}

}  // namespace ui::qt
