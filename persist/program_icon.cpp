// Finds the icon picture for a Send-To entry.
#include "persist/program_icon.h"

#include <sys/stat.h>

#include "common/icon.h"
#include "platform/files.h"

namespace persist {

namespace {

constexpr std::size_t MaxIconBytes = 1 << 20;

bool IsRunningProgram(const std::string& path) {
    struct stat self {
    }, other{};
    return ::stat("/proc/self/exe", &self) == 0 && ::stat(path.c_str(), &other) == 0 &&
           self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

}  // namespace

std::string IconPngFor(const std::string& iconPath) {
    if (iconPath.empty())
        return {};
    if (IsRunningProgram(iconPath))
        return ProgramIconPng();
    static constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";
    auto bytes = platform::ReadWholeFile(iconPath, MaxIconBytes);
    if (!bytes || bytes->compare(0, 8, PngSignature, 8) != 0)
        return {};
    return *bytes;
}

}  // namespace persist
