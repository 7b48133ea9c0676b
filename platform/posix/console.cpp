// The console over POSIX: the standard streams' bytes as they are, isatty, and SIGINT/SIGTERM
// caught into a flag.
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

namespace {

// The one flag the handler sets; a lock-free atomic store is safe in a signal handler.
std::atomic<bool>* StopFlag = nullptr;

extern "C" void OnStopSignal(int) {
    if (StopFlag)
        StopFlag->store(true);
}

}  // namespace

const char LineEnd[] = "\n";

void WriteText(Stream stream, std::string_view text) {
    std::FILE* to = stream == Stream::Output ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

bool OutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void SetStopOnInterrupt(std::atomic<bool>& stop) {
    StopFlag = &stop;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
