// What the Send-To entry is on every system: this program, started with the chosen items.
#include "persist/sendto.h"

#include "platform/system.h"

namespace persist {

std::string GetProgramPath() {
    return platform::ProgramPath();
}

void CreateSendToShortcut() {
    const std::string program = GetProgramPath();
    WriteSendToEntry(SendToLinkPath(),
                     {.program = program, .description = "Pixelquetscher", .iconPath = program});
}

}  // namespace persist
