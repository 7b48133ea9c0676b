// The picture behind an icon location: a PNG file, or the running program's own icon.
#pragma once

#include <string>

namespace persist {

// The PNG bytes of the icon that `iconPath` stands for: the file itself when it is a PNG picture,
// the program's built-in 32 x 32 icon when it names the running program; "" otherwise.
std::string IconPngFor(const std::string& iconPath);

}  // namespace persist
