// Read-only folders and full disks for one child process, over Linux's mount namespaces.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/tmpfs.h"

namespace testsupport {

int RunWithTmpfs(const std::string& where, std::size_t bytes, bool readOnly,
                 const std::function<void()>& prepare, const std::function<int()>& body) {
    // The child does all the mounting, so the parent's mounts are never touched.
    const pid_t pid = fork();
    if (pid < 0)
        return NoMounts;
    if (pid == 0) {
        // unshare gives the child a mount namespace of its own; without the privilege for it, the
        // test skips through NoMounts.
        if (unshare(CLONE_NEWNS) != 0)
            _exit(NoMounts);
        // Marking every mount private keeps the tmpfs from propagating back through shared mounts.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(NoMounts);
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(NoMounts);
        if (prepare)
            prepare();
        // The remount comes after prepare, so prepare can still write the files that body then
        // finds read-only.
        if (readOnly &&
            mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(NoMounts);
        // _exit skips the atexit handlers and stdio buffers copied from the parent by fork.
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
