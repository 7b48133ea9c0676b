// "Senden an" on Windows: the shortcut "Pixelquetscher.lnk" in the user's Send To folder, written
// at start and by the Send-To box, deleted when the box is cleared.
#include "persist/sendto.h"

#include "platform/files.h"
#include "platform/shell_link.h"
#include "platform/system.h"

namespace persist {

std::string SendToFolder() {
    return platform::SendToFolder();
}

std::string SendToLinkPath() {
    // Without a Send To folder the path is empty rather than "\Pixelquetscher.lnk": a shortcut in
    // the root of whatever drive is current would be found by nobody.
    return platform::SendToShortcutPath();
}

const char* SendToHelpText() {
    return "Ist diese Option aktiviert, so können Sie fortan, wenn Sie einen Ordner oder "
           "einzelne Bilder im Windows-Explorer mit der rechten Maustaste anklicken, im "
           "erscheinenden Menü unter 'Senden an' den Pixelquetscher direkt anwählen, um die "
           "Bilder im gewählten Ordner (oder nur die gewählten Bilder) zu verkleinern.";
}

SendToFiles SendToFilesFor(const std::string& linkPath) {
    // The shortcut is the whole set: Explorer needs no other file.
    SendToFiles files;
    files.script = linkPath;
    return files;
}

bool WriteSendToEntry(const std::string& linkPath, const SendToEntry& entry) {
    if (linkPath.empty() || entry.program.empty())
        return false;
    // The shortcut's own first icon, a normal window and no hot key.
    const platform::ShellLink link{.target = entry.program,
                                   .arguments = entry.arguments,
                                   .description = entry.description,
                                   .workingDirectory = entry.workingDirectory,
                                   .iconPath = entry.iconPath};
    return platform::WriteShellLink(linkPath, link);
}

void DeleteSendToShortcut() {
    const std::string link = SendToLinkPath();
    if (!link.empty())
        platform::RemoveFile(link);
}

}  // namespace persist
