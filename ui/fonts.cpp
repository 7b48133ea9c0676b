// Fonts: the one typeface of the windows, the numbered fonts the program loads, and the measure
// of whether a text fits its gadget's box.
#include "ui/gui.h"
#include "ui/internal.h"

#include <QFontMetrics>
#include <QStyle>

namespace ui::detail {

// Only what a user reads is measured.
bool Fits(const Gadget& g, const QFont& font) {
    const QFontMetrics fm(font);
    const QWidget* w = g.widget;
    QString text = ShownText(g.text);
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

}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

bool LoadFont(int font, const std::string& face, double points, bool bold) {
    return OnMain([&]() {
        if (points <= 0)
            return false;
        // An absent face falls back to the system's sans-serif face.
        QFont f(Q(face));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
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
        g->font = font;
        g->widget->setFont(f->second);
    });
}

}  // namespace ui
