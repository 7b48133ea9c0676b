// The special file on POSIX: a FIFO, which would hold a plain open until some writer came.
#include <sys/stat.h>

#include "tests/image/special_file.h"

namespace imagetest {

std::string MakeSpecialFile(const std::string& folder) {
    return ::mkfifo((folder + "/fifo.jpg").c_str(), 0600) == 0 ? "fifo.jpg" : "";
}

}  // namespace imagetest
