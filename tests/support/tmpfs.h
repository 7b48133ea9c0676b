// Test support: run a piece of a test in a forked child that has its own mount namespace and a
// small tmpfs, to make read-only folders and full disks that hold even for root. Linux only:
// mount namespaces and fork have no counterpart elsewhere, so the tests that use it stay Linux-only.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

// Result of RunWithTmpfs when the machine allows no private mounts (the caller skips).
constexpr int NoMounts = 77;

// Forks; the child mounts a tmpfs of `bytes` at the existing folder `where`, runs `prepare`
// (to put files there), remounts it read-only when asked, then runs `body` and exits with its
// result. Returns the child's exit code, NoMounts when mounting failed, or -1 when it crashed.
// The parent's view of `where` is unchanged. Only simple work belongs in the child: it is a
// fork of a possibly multi-threaded process.
inline int RunWithTmpfs(const std::string& where, std::size_t bytes, bool readOnly,
                        const std::function<void()>& prepare, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0)
        return NoMounts;
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0)
            _exit(NoMounts);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(NoMounts);
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(NoMounts);
        if (prepare)
            prepare();
        if (readOnly &&
            mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(NoMounts);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
