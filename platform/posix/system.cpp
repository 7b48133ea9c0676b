// The program's own path, the user's folders by the XDG rules (with the password database as the
// last resort for home), the physical memory, the host's name and other processes, over POSIX.
#include "platform/system.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/paths.h"

namespace platform {

std::string UserHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return WithoutTrailingSeparators(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return WithoutTrailingSeparators(found->pw_dir);
    return {};
}

namespace {

// The XDG rules ignore a relative value, so a stray "XDG_CONFIG_HOME=foo" cannot make the program
// write into whatever the current directory happens to be.
std::string BaseFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return WithoutTrailingSeparators(value);
    const std::string home = UserHomeFolder();
    if (home.empty())
        return {};
    return JoinPath(home, fallbackUnderHome);
}

}  // namespace

std::string ProgramPath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0)
            return {};
        if (static_cast<std::size_t>(got) < path.size()) {
            path.resize(static_cast<std::size_t>(got));
            return path;
        }
        path.resize(path.size() * 2);  // possibly cut off: ask again with more room
    }
}

std::optional<FileIdentity> ProgramIdentity() {
    // The link of the process itself names the file it runs, whatever became of its path.
    struct stat self {};
    if (::stat("/proc/self/exe", &self) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(self.st_dev),
                        static_cast<std::uint64_t>(self.st_ino)};
}

std::string UserConfigFolder() {
    return BaseFolder("XDG_CONFIG_HOME", ".config");
}

std::string ProgramConfigFolder() {
    const std::string config = UserConfigFolder();
    return config.empty() ? config : JoinPath(config, "pixelquetscher");
}

std::string UserDataFolder() {
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}

std::uint64_t PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

const char* SystemFamily() {
    return "posix";
}

unsigned long CurrentProcessId() {
    return static_cast<unsigned long>(::getpid());
}

std::string MachineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

bool ProcessHasEnded(unsigned long processId) {
    // 0 and what does not fit a pid_t would address a whole group of processes.
    if (processId == 0 || processId > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()))
        return false;
    // EPERM: it runs, under another user.
    return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

}  // namespace platform
