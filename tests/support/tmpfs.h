// Test support: run a piece of a test in a forked child that has its own mount namespace and a
// small tmpfs, to make read-only folders and full disks that hold even for root. Each system has
// its own implementation; where there are no such mounts it answers NoMounts and the test skips.
#pragma once

#include <cstddef>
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
int RunWithTmpfs(const std::string& where, std::size_t bytes, bool readOnly,
                 const std::function<void()>& prepare, const std::function<int()>& body);

}  // namespace testsupport
