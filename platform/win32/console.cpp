// The console over Win32: a console that takes escape sequences counts as a terminal, and
// Ctrl-C, Ctrl-Break and closing the console window are caught into a flag.
#include "platform/console.h"

#include <windows.h>

namespace platform {

namespace {

// The one flag the handler sets; it runs on a thread of its own, and a lock-free store is safe.
std::atomic<bool>* StopFlag = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!StopFlag)
        return FALSE;
    StopFlag->store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process when this returns: give the run a moment to stop cleanly
        // (a copy being written is then dropped whole, not left half).
        Sleep(2000);
    }
    return TRUE;
}

}  // namespace

bool OutputIsTerminal() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode))
        return false;
    // The progress line rewrites itself with escape sequences, which a console takes only when
    // told to (and an old one not at all).
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void SetStopOnInterrupt(std::atomic<bool>& stop) {
    StopFlag = &stop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace platform
