// Finds the icon picture for a Send-To entry.
#include "persist/program_icon.h"

#include "common/icon.h"
#include "platform/files.h"
#include "platform/system.h"

namespace persist {

namespace {

// Upper byte limit handed to ReadWholeFile for an icon file.
constexpr std::size_t MaxIconBytes = 1 << 20;

// Only true when the running program's identity is known and equal to the path's, so an unknown
// own identity never matches.
bool IsRunningProgram(const std::string& path) {
    const auto self = platform::ProgramIdentity();
    return self && self == platform::IdentityOf(path);
}

}  // namespace

std::string IconPngFor(const std::string& iconPath) {
    if (iconPath.empty())
        return {};
    if (IsRunningProgram(iconPath))
        return ProgramIconPng();
    static constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";
    auto bytes = platform::ReadWholeFile(iconPath, MaxIconBytes);
    // Only the first eight signature bytes are compared, not the literal's trailing NUL; a file
    // shorter than eight bytes compares unequal and yields "".
    if (!bytes || bytes->compare(0, 8, PngSignature, 8) != 0)
        return {};
    return *bytes;
}

}  // namespace persist
