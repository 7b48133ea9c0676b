// "Senden an" on Windows: the shortcut "Pixelquetscher.lnk" in the user's Send To folder, written
// at start and by the Send-To box, deleted when the box is cleared.
#include "persist/sendto.h"

#include "platform/files.h"
#include "platform/shell_link.h"
#include "platform/system.h"

namespace persist {

std::string GetSpecialFolderPath(int folder) {
    if (folder == CSIDL_SENDTO)
        return platform::SendToFolder();
    return {};
}

std::string GetProgramPath() {
    return platform::ProgramPath();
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

int CreateShellLink(const std::string& targetPath, const std::string& linkPath,
                    const std::string& arguments, const std::string& description,
                    const std::string& workingDirectory, int showCommand, int hotKey,
                    const std::string& iconPath, int iconIndex) {
    if (linkPath.empty() || targetPath.empty())
        return 0;
    const platform::ShellLink link{.target = targetPath,
                                   .arguments = arguments,
                                   .description = description,
                                   .workingDirectory = workingDirectory,
                                   .iconPath = iconPath,
                                   .iconIndex = iconIndex,
                                   .showCommand = showCommand,
                                   .hotKey = hotKey};
    return platform::WriteShellLink(linkPath, link) ? 1 : 0;
}

void CreateSendToShortcut() {
    const std::string program = GetProgramPath();
    CreateShellLink(program, SendToLinkPath(), "", "Pixelquetscher", "", 1, 0, program, 0);
}

void DeleteSendToShortcut() {
    const std::string link = SendToLinkPath();
    if (!link.empty())
        platform::RemoveFile(link);
}

}  // namespace persist
