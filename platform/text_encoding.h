// Text from before the program kept everything in UTF-8: the 8-bit Windows-1252 of older Windows
// versions, and how a path stored in such a record is read on this system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves unassigned (81, 8D, 8F, 90,
// 9D) become the control characters of the same number, as Windows' own conversion gives them,
// so a name made with them still names the same file.
std::string Windows1252ToUtf8(std::string_view bytes);

// A text read from a stored record (a folder path, a prefix, a folder name), in the form the
// program's texts take here. On Windows a text that is not valid UTF-8 was written by an older
// Windows version in Windows-1252; on Linux the bytes are the file system's own names and stay as
// they are.
std::string StoredTextToUtf8(std::string_view bytes);

}  // namespace platform
