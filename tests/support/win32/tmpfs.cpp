// Windows has no mount namespace that could give one process a full disk or a read-only folder:
// the tests that need one skip there.
#include "tests/support/tmpfs.h"

namespace testsupport {

int RunWithTmpfs(const std::string&, std::size_t, bool, const std::function<void()>&,
                 const std::function<int()>&) {
    return NoMounts;
}

}  // namespace testsupport
