// Stored texts on Windows: UTF-8 since the program kept its paths in UTF-8, Windows-1252 before.
#include "platform/text_encoding.h"

#include "platform/utf8.h"

namespace platform {

std::string StoredTextToUtf8(std::string_view bytes) {
    // Windows-1252 text with letters beyond ASCII is almost never valid UTF-8, and UTF-8 is the
    // only form in which a path reaches the system here.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

}  // namespace platform
