// What the tests' system calls share on every system: a child process's bookkeeping.
#include "tests/support/system.h"

#include <utility>

namespace platform::testing {

Child::Child(Child&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), id_(other.id_), exit_(other.exit_) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) {
            Kill();
            Wait();
        }
        handle_ = std::exchange(other.handle_, -1);
        id_ = other.id_;
        exit_ = other.exit_;
    }
    return *this;
}

Child::~Child() {
    if (handle_ != -1) {
        Kill();
        Wait();
    }
}

int RunChild(const ChildRun& run) {
    std::optional<Child> child = Child::Start(run);
    return child ? child->Wait() : -1;
}

}  // namespace platform::testing
