// Texts between the program's UTF-8 and Qt's strings.
#include "ui/internal.h"

namespace ui::detail {

// Turns each carriage return into a line feed and each CR LF pair into one line feed, so
// "a\r\nb\rc" becomes "a\nb\nc".
QString ShownText(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            // The line feed of a CR LF pair is skipped, so the pair makes one line break.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    return QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
}

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string U(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace ui::detail
