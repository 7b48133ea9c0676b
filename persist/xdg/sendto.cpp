// Writing and removing the file managers' folder actions that hand a folder to this program.
#include "persist/sendto.h"

#include <vector>

#include "persist/program_icon.h"
#include "persist/sendto_text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace persist {

namespace {

constexpr char ScriptFolder[] = "/nautilus/scripts";
constexpr char ScriptName[] = "Pixelquetscher";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Writes one file of the set under a temporary name first; an executable one may be run by
// whoever may read it, so the umask still decides who may use it.
bool WriteSetFile(const std::string& path, std::string_view bytes, bool executable) {
    if (!platform::MakeFolders(platform::FolderOf(path)))
        return false;
    return platform::WriteFileAtomically(path, bytes, /*durable=*/false,
                                         platform::CreateOptions{.executable = executable});
}

using platform::RemoveFile;

}  // namespace

std::string SendToFolder() {
    return platform::UserDataFolder();
}

std::string SendToLinkPath() {
    const std::string data = SendToFolder();
    if (data.empty())
        return {};
    return platform::JoinPath(data + ScriptFolder, ScriptName);
}

SendToFiles SendToFilesFor(const std::string& linkPath) {
    SendToFiles files;
    files.script = linkPath;
    const std::string scripts = platform::FolderOf(linkPath);
    if (!EndsWith(scripts, ScriptFolder))
        return files;
    const std::string data = scripts.substr(0, scripts.size() - (sizeof ScriptFolder - 1));
    files.kdeServiceMenu = data + "/kio/servicemenus/pixelquetscher.desktop";
    files.nemoAction = data + "/nemo/actions/pixelquetscher.nemo_action";
    files.fileManagerAction = data + "/file-manager/actions/pixelquetscher.desktop";
    files.icon = data + "/icons/hicolor/32x32/apps/" + ActionIconName + ".png";
    return files;
}

bool WriteSendToEntry(const std::string& linkPath, const SendToEntry& entry) {
    if (linkPath.empty() || entry.program.empty())
        return false;
    FolderAction action;
    action.command.push_back(entry.program);
    for (auto& word : SplitArguments(entry.arguments))
        action.command.push_back(std::move(word));
    action.name = platform::NameOf(linkPath);
    action.description = entry.description;
    action.workingDirectory = entry.workingDirectory;

    const SendToFiles files = SendToFilesFor(linkPath);
    const std::vector<std::string> siblings = {files.kdeServiceMenu, files.nemoAction,
                                               files.fileManagerAction};
    bool whole = WriteSetFile(
        files.script,
        ScriptText(action, files.kdeServiceMenu.empty() ? std::vector<std::string>{} : siblings),
        /*executable=*/true);
    if (!files.kdeServiceMenu.empty()) {
        if (FitsKeyFile(action)) {
            whole &= WriteSetFile(files.kdeServiceMenu, KdeServiceMenuText(action), true);
            whole &= WriteSetFile(files.nemoAction, NemoActionText(action), false);
            whole &= WriteSetFile(files.fileManagerAction, FileManagerActionText(action), false);
        } else {
            // These formats cannot name such a program; an older entry would start a stale one.
            RemoveFile(files.kdeServiceMenu);
            RemoveFile(files.nemoAction);
            RemoveFile(files.fileManagerAction);
            whole = false;
        }
        const std::string icon = IconPngFor(entry.iconPath);
        whole &= !icon.empty() && WriteSetFile(files.icon, icon, false);
    }
    return whole;
}

const char* SendToHelpText() {
    // Linux file managers have no "Senden an" menu; the text names where the action shows up.
    return "Ist diese Option aktiviert, so können Sie fortan, wenn Sie einen Ordner oder "
           "einzelne Bilder im Dateimanager mit der rechten Maustaste anklicken, im erscheinenden "
           "Menü (je nach Dateimanager unter 'Skripte' oder 'Aktionen') den Pixelquetscher "
           "direkt anwählen, um die Bilder im gewählten Ordner (oder nur die gewählten Bilder) zu "
           "verkleinern.";
}

void DeleteSendToShortcut() {
    const std::string link = SendToLinkPath();
    if (link.empty())
        return;
    const SendToFiles files = SendToFilesFor(link);
    RemoveFile(files.script);
    RemoveFile(files.kdeServiceMenu);
    RemoveFile(files.nemoAction);
    RemoveFile(files.fileManagerAction);
}

}  // namespace persist
