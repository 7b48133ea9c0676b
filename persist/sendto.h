// "Senden an" on Linux: the program's right-click action for folders in the common file managers,
// written together at start and by the Send-To box, deleted together. A GNOME Files script, a
// KDE Dolphin service menu and a Cinnamon Nemo action need nothing more; the file-manager action
// is read by PCManFM and PCManFM-Qt themselves, and by MATE Caja only with the caja-actions
// package installed (in its "Caja-Actions actions" submenu).
#pragma once

#include <string>

namespace persist {

inline constexpr int CSIDL_SENDTO = 9;

// CSIDL_SENDTO gives the user's data folder ($XDG_DATA_HOME, default ~/.local/share), under which
// every file manager keeps the user's own actions. Any other number, or no known home, gives "".
std::string GetSpecialFolderPath(int folder);

// The full path of the running program's file, or "" when the system does not tell it.
std::string GetProgramPath();

// The GNOME Files script "nautilus/scripts/Pixelquetscher" in the data folder; "" when the data
// folder is unknown (then nothing is written or deleted anywhere).
std::string SendToLinkPath();

// Writes the whole set of actions for the link path `linkPath` (the GNOME script; the other files
// go to the data folder that holds its "nautilus/scripts" folder). Each action starts
// `targetPath` with `arguments` (split at blanks, double quotes group) and then the chosen folder;
// `description` becomes the hint text where a format has one; a non-empty `workingDirectory` is
// where the program starts. `showCommand` and `hotKey` have no counterpart here. The icon is the
// picture of `iconPath` (a PNG file, or the running program's own icon when `iconPath` names the
// running program), written as icons/hicolor/32x32/apps/pixelquetscher.png in the data folder.
// Every file is written to a temporary name and moved into place. Returns 1 when the whole set
// stands, else 0.
int CreateShellLink(const std::string& targetPath, const std::string& linkPath,
                    const std::string& arguments, const std::string& description,
                    const std::string& workingDirectory, int showCommand, int hotKey,
                    const std::string& iconPath, int iconIndex);

// The help window's body on the "Senden an" box: where the user finds the program once the box is
// ticked (the file managers' scripts or actions menus here; the Send To menu of the Windows
// Explorer on Windows).
const char* SendToHelpText();

// The set for this program, pointing at the running program file.
void CreateSendToShortcut();
// Removes the set. The icon stays: an installation into ~/.local shares it with the menu entry.
void DeleteSendToShortcut();

// The files of the set that belongs to a link path (see CreateShellLink). Only the script is
// named when the link path does not lie in a "nautilus/scripts" folder.
struct SendToFiles {
    std::string script;             // GNOME Files (Nautilus) script, executable
    std::string kdeServiceMenu;     // kio/servicemenus/pixelquetscher.desktop, executable
    std::string nemoAction;         // nemo/actions/pixelquetscher.nemo_action
    std::string fileManagerAction;  // file-manager/actions/pixelquetscher.desktop (PCManFM, Caja)
    std::string icon;               // icons/hicolor/32x32/apps/pixelquetscher.png
};
SendToFiles SendToFilesFor(const std::string& linkPath);

}  // namespace persist
