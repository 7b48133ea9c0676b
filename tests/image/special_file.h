// A name in a folder that opens something other than a plain file: what a picture reader must
// refuse without waiting or reading. Each system has its own kind; the build picks the file.
#pragma once

#include <string>

namespace imagetest {

// Makes such an entry in `folder` where the system needs one made, and returns its name
// (ending in ".jpg"); empty when it cannot be made.
std::string MakeSpecialFile(const std::string& folder);

}  // namespace imagetest
