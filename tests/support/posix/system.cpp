// What only the tests ask of the system, over POSIX: the environment, chdir, posix_spawn and
// SIGKILL.
#include "tests/support/system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

// The process's own environment, handed to posix_spawn so the child sees the variables set through
// SetEnvironment.
extern char** environ;

namespace platform::testing {

std::optional<std::string> Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// The third argument 1 makes setenv replace a value that is already set.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

bool SetCurrentFolder(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

std::optional<Child> Child::Start(const ChildRun& run) {
    if (run.command.empty())
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return std::nullopt;
    // Each standard stream is the named file or /dev/null; output and errors are created or
    // truncated, with mode 0666 less the umask.
    posix_spawn_file_actions_addopen(
        &actions, STDIN_FILENO, run.input.empty() ? "/dev/null" : run.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     run.output.empty() ? "/dev/null" : run.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     run.errors.empty() ? "/dev/null" : run.errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The chdir happens in the child only; the test's own current folder stays as it is.
    if (!run.workFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, run.workFolder.c_str());
    // argv borrows run.command's strings for the spawn alone and ends with the null pointer exec
    // requires.
    std::vector<char*> argv;
    for (const std::string& word : run.command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the first word is used as a path, with no PATH search.
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The file actions are needed only during the spawn, so they are destroyed whether it started
    // or not.
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return std::nullopt;
    Child child;
    child.handle_ = pid;
    child.id_ = static_cast<unsigned long>(pid);
    return child;
}

void Child::Kill() {
    // Until it is waited for, an ended child keeps its pid: the signal cannot reach another.
    if (handle_ >= 0)
        ::kill(static_cast<pid_t>(handle_), SIGKILL);
}

int Child::Wait() {
    if (exit_)
        return *exit_;
    if (handle_ < 0)
        return -1;
    int status = 0;
    pid_t got = 0;
    // The wait is retried when a signal interrupts it; any other failure leaves got below zero.
    while ((got = waitpid(static_cast<pid_t>(handle_), &status, 0)) < 0 && errno == EINTR) {
    }
    // A killed or crashed child, or a failed waitpid, gives -1; the result is kept in exit_ and
    // handle_ cleared, so later Wait calls return it and Kill sends nothing.
    exit_ = got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    handle_ = -1;
    return *exit_;
}

}  // namespace platform::testing
