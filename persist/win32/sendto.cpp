// "Senden an" on Windows, for now: no shortcut is written or deleted anywhere. The Linux file
// managers' entries mean nothing to Explorer, and the Send-To folder's shortcut is not made yet,
// so every call is a clean no-op that reports nothing written.
#include "persist/sendto.h"

#include "platform/system.h"

namespace persist {

std::string GetSpecialFolderPath(int /*folder*/) {
    // No folder: SendToLinkPath is empty, so nothing is written or deleted.
    return {};
}

std::string GetProgramPath() {
    return platform::ProgramPath();
}

std::string SendToLinkPath() {
    return {};
}

SendToFiles SendToFilesFor(const std::string& linkPath) {
    SendToFiles files;
    files.script = linkPath;
    return files;
}

int CreateShellLink(const std::string& /*targetPath*/, const std::string& /*linkPath*/,
                    const std::string& /*arguments*/, const std::string& /*description*/,
                    const std::string& /*workingDirectory*/, int /*showCommand*/, int /*hotKey*/,
                    const std::string& /*iconPath*/, int /*iconIndex*/) {
    return 0;
}

void CreateSendToShortcut() {}

void DeleteSendToShortcut() {}

}  // namespace persist
