// The C entry over Win32: the command line is taken in UTF-16 from the system (the narrow argv
// has lost every character outside the code page) and handed on as UTF-8. The programs write
// their text through WriteText (console.h), which a console shows whatever its code page.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "platform/main.h"
#include "wide.h"

int main() {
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
