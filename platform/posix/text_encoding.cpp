// Stored texts on Linux: a name is the file system's bytes, whatever their encoding.
#include "platform/text_encoding.h"

namespace platform {

std::string StoredTextToUtf8(std::string_view bytes) {
    return std::string(bytes);
}

}  // namespace platform
