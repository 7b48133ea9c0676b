// The program's own path, the user's folders as the shell names them, the physical memory, the
// machine's name and other processes, over Win32.
#include "platform/system.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/paths.h"
#include "wide.h"

namespace platform {

namespace {

using win32::Narrow;

// %APPDATA% as the shell knows it (the variable itself may be missing or stale), without a
// separator at its end; empty when there is none.
std::string RoamingAppData() {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        path = Narrow(folder);
    CoTaskMemFree(folder);
    if (path.empty()) {
        wchar_t value[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            path = Narrow(std::wstring_view(value, length));
    }
    return path.empty() ? path : WithoutTrailingSeparators(path);
}

}  // namespace

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            if (path.starts_with(LR"(\\?\)"))
                path = path.substr(4);
            return Narrow(path);
        }
        path.resize(path.size() * 2);  // cut off: ask again with more room
    }
}

std::optional<FileIdentity> ProgramIdentity() {
    // Windows lets nobody overwrite or delete a running program's file, only rename it: its
    // path names it unless it was renamed meanwhile.
    const std::string path = ProgramPath();
    if (path.empty())
        return std::nullopt;
    return IdentityOf(path);
}

std::string UserConfigFolder() {
    return RoamingAppData();
}

std::string ProgramConfigFolder() {
    // Application Data's folders carry the program's name as it is shown.
    const std::string config = UserConfigFolder();
    return config.empty() ? config : JoinPath(config, "Pixelquetscher");
}

std::string UserDataFolder() {
    return RoamingAppData();
}

std::uint64_t PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}

const char* SystemFamily() {
    return "windows";
}

unsigned long CurrentProcessId() {
    return GetCurrentProcessId();
}

std::string MachineName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size))
        return {};
    return win32::Narrow(std::wstring_view(name, size));
}

bool ProcessHasEnded(unsigned long processId) {
    if (processId == 0 || processId > 0xFFFFFFFFul)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(processId));
    // No such process; ERROR_ACCESS_DENIED is one of another user.
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process that has ended stays known while some program holds a handle to it.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace platform
