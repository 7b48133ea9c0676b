// The console over POSIX: isatty, and SIGINT/SIGTERM caught into a flag.
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

// The one flag the handler sets; a lock-free atomic store is safe in a signal handler.
std::atomic<bool>* StopFlag = nullptr;

extern "C" void OnStopSignal(int) {
    if (StopFlag)
        StopFlag->store(true);
}

}  // namespace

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
