// Fonts: the one typeface of the windows, the numbered fonts the program loads as Qt fonts, and
// the measure of whether a text fits its gadget's box.
#include "ui/gui.h"
#include "ui/qt/qt.h"

#include <QFontMetrics>
#include <QStyle>

namespace ui {

const char GuiFace[] = "Liberation Sans";
const double GuiPoints = 7.5;

}  // namespace ui

namespace ui::qt {

// Only what a user reads is measured.
bool Fits(const detail::Gadget& g, const QFont& font) {
    using detail::Kind;
    const QFontMetrics fm(font);
    const QWidget* w = W(g.native);
    QString text = Q(detail::LineBreaks(g.text));
    while (text.endsWith(u'\n'))
        text.chop(1);
    switch (g.kind) {
        case Kind::Text: {
            const QRect r = fm.boundingRect(QRect(0, 0, w->width(), 100000),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
            return r.width() <= w->width() && r.height() <= w->height();
        }
        case Kind::Frame:
            return fm.horizontalAdvance(text) + 16 <= w->width();
        case Kind::Button: {
            const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
            QString plain = text;
            plain.remove(u'&');
            return fm.horizontalAdvance(plain) + 2 * margin + 4 <= w->width() &&
                   fm.height() + 4 <= w->height();
        }
        case Kind::Option:
        case Kind::CheckBox: {
            const bool option = g.kind == Kind::Option;
            const QStyle* st = w->style();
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
            return true;
    }
}

QFont GuiFont() {
    // Without the face, fontconfig's substitute for it, else the system's sans-serif face.
    QFont font(QString::fromLatin1(GuiFace));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(GuiPoints);
    return font;
}

QFont FontOf(const detail::FontSpec& spec) {
    // An absent face falls back to the system's sans-serif face.
    QFont f(Q(spec.face));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(spec.points);
    f.setBold(spec.bold);
    return f;
}

}  // namespace ui::qt
