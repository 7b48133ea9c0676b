// Linux has no shell shortcuts: the file managers' own entries (persist/sendto.cpp) stand in
// for the Send To folder, so here there is no folder and nothing can be written or read.
#include "platform/shell_link.h"

namespace platform {

std::string SendToFolder() {
    return {};
}

std::string SendToShortcutPath() {
    return {};
}

bool WriteShellLink(const std::string& /*path*/, const ShellLink& /*link*/) {
    return false;
}

std::optional<ShellLink> ReadShellLink(const std::string& /*path*/) {
    return std::nullopt;
}

}  // namespace platform
