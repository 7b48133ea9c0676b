// UTF-8 checks for names and paths, which travel as the file system's bytes in any encoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The length of the valid UTF-8 sequence at `i` (1 to 4), or 0 when the bytes there are not
// one: a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut short.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t i);

bool IsValidUtf8(std::string_view bytes);

}  // namespace platform
