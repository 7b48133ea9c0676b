// What only the tests ask of the system, over Win32: the environment, the current folder,
// CreateProcessW with the standard handles redirected, and TerminateProcess.
#include "tests/support/system.h"

#include <windows.h>

#include <cstdlib>
#include <utility>

#include "tests/support/win32/wide.h"

namespace platform::testing {

namespace {

using testsupport::Narrow;
using testsupport::Widen;

// One word of a command line as CommandLineToArgvW and the C runtime split it again: quoted,
// with backslashes doubled only where a quote follows them.
std::wstring Quoted(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return word;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

// A handle the child inherits: the named file (NUL when empty), read or made anew.
HANDLE InheritedFile(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring wide = path.empty() ? L"NUL" : Widen(path).value_or(L"NUL");
    return CreateFileW(wide.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::optional<std::string> Environment(const std::string& name) {
    const std::wstring wide = Widen(name).value_or(L"");
    const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (needed == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                        : std::optional<std::string>("");
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
    value.resize(length);
    return Narrow(value);
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide = Widen(name).value_or(L"");
    // Both the system's block and the C runtime's copy that getenv reads.
    if (value) {
        const std::wstring wideValue = Widen(*value).value_or(L"");
        SetEnvironmentVariableW(wide.c_str(), wideValue.c_str());
        _wputenv_s(wide.c_str(), wideValue.c_str());
    } else {
        SetEnvironmentVariableW(wide.c_str(), nullptr);
        _wputenv_s(wide.c_str(), L"");
    }
}

bool SetCurrentFolder(const std::string& path) {
    const std::optional<std::wstring> wide = Widen(path);
    return wide && SetCurrentDirectoryW(wide->c_str()) != 0;
}

std::optional<Child> Child::Start(const ChildRun& run) {
    if (run.command.empty())
        return std::nullopt;
    std::wstring commandLine;
    for (const std::string& word : run.command) {
        if (!commandLine.empty())
            commandLine += L' ';
        commandLine += Quoted(Widen(word).value_or(L""));
    }
    const std::optional<std::wstring> program = Widen(run.command.front());
    const std::optional<std::wstring> folder = Widen(run.workFolder);
    if (!program || !folder)
        return std::nullopt;
    HANDLE input = InheritedFile(run.input, false);
    HANDLE output = InheritedFile(run.output, true);
    HANDLE errors = InheritedFile(run.errors, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    const bool started =
        input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
        errors != INVALID_HANDLE_VALUE &&
        CreateProcessW(program->c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, nullptr,
                       run.workFolder.empty() ? nullptr : folder->c_str(), &startup, &process);
    for (HANDLE handle : {input, output, errors}) {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    if (!started)
        return std::nullopt;
    CloseHandle(process.hThread);
    Child child;
    child.handle_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    child.id_ = process.dwProcessId;
    return child;
}

void Child::Kill() {
    // An NTSTATUS-like code: reported as an end the program did not choose. (While the handle is
    // open the process's id is not given to another.)
    if (handle_ != -1)
        TerminateProcess(reinterpret_cast<HANDLE>(handle_), 0xC000013Au);
}

int Child::Wait() {
    if (exit_)
        return *exit_;
    if (handle_ == -1)
        return -1;
    HANDLE process = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    const bool exited = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // An exception that ended the program shows as its NTSTATUS code (0xC0000005 and so on).
    exit_ = !exited || code >= 0xC0000000u ? -1 : static_cast<int>(code);
    return *exit_;
}

}  // namespace platform::testing
