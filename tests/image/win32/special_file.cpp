// The special file on Windows: a device name, which names the console in every folder.
#include "tests/image/special_file.h"

namespace imagetest {

std::string MakeSpecialFile(const std::string&) {
    return "CON.jpg";
}

}  // namespace imagetest
