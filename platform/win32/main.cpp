// The C entry over Win32: the command line is taken in UTF-16 from the system (the narrow argv
// has lost every character outside the code page) and handed on as UTF-8; the console shows
// UTF-8 while the program runs.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/main.h"
#include "wide.h"

namespace {

UINT OldConsoleCodePage = 0;

void RestoreConsoleCodePage() {
    if (OldConsoleCodePage != 0)
        SetConsoleOutputCP(OldConsoleCodePage);
}

}  // namespace

int main() {
    // The console's code page outlives the program in the window it ran in: put it back.
    OldConsoleCodePage = GetConsoleOutputCP();
    if (OldConsoleCodePage != 0 && OldConsoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
    // Output goes out as the program writes it, "\n" as "\n": the same bytes as on Linux in a
    // file or a pipe, and a console starts a new line on it all the same.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    std::vector<std::string> args;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            args.push_back(platform::win32::Narrow(words[i]));
        LocalFree(words);
    }
    const int code = ProgramMain(std::move(args));
    std::fflush(stdout);
    return code;
}
