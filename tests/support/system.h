// What only the tests ask of the system: the environment and current folder a test sets up for
// the code under test, and other programs run as child processes. Not used by the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// An environment variable's value; nothing when it is not set.
std::optional<std::string> Environment(const std::string& name);
// Sets the variable, or removes it when `value` is nothing.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// Makes `path` the current folder; false when it cannot be entered.
bool SetCurrentFolder(const std::string& path);

// A program run to its end: `command` is the program's path and its arguments; standard input,
// output and error are the named files (input read, the others made or emptied), and the
// program starts in `workFolder` when it is not empty.
struct ChildRun {
    std::vector<std::string> command;
    std::string input;
    std::string output;
    std::string errors;
    std::string workFolder;
};
// The program's exit code; -1 when it could not be started or did not exit by itself (a crash).
int RunChild(const ChildRun& run);

// A program started as RunChild starts it, and left running: waited for, or killed without a
// chance to tidy up. Dropped while it runs, it is killed and waited for.
class Child {
  public:
    // Nothing when it could not be started.
    static std::optional<Child> Start(const ChildRun& run);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // The process's id, also after it ended.
    unsigned long Id() const { return id_; }
    // Ends it at once, as SIGKILL or TerminateProcess does; nothing when it has ended already.
    void Kill();
    // Waits for its end: its exit code, -1 when it did not exit by itself (killed or crashed).
    int Wait();

  private:
    Child() = default;

    std::intptr_t handle_ = -1;  // the system's own: the pid on Linux, a process HANDLE on Windows
    unsigned long id_ = 0;
    std::optional<int> exit_;  // once waited for
};

}  // namespace platform::testing
