// The C entry over POSIX: the command line's bytes are the words as given.
#include "platform/main.h"

int main(int argc, char** argv) {
    return ProgramMain(std::vector<std::string>(argv, argv + argc));
}
