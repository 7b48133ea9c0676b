// "Senden an": the entry through which the user hands folders and pictures from the file manager
// to this program, written at start and by the Send-To box, deleted when the box is cleared. Each
// system has its own kind, chosen by the build: on Linux (xdg/sendto.cpp) a right-click action
// for each of the common file managers (a GNOME Files script, a KDE Dolphin service menu and a
// Cinnamon Nemo action need nothing more; the file-manager action is read by PCManFM and
// PCManFM-Qt themselves, and by MATE Caja only with the caja-actions package installed, in its
// "Caja-Actions actions" submenu); on Windows (win32/sendto.cpp) the shortcut
// "Pixelquetscher.lnk" in the user's Send To folder.
#pragma once

#include <string>

namespace persist {

// What an entry holds.
struct SendToEntry {
    std::string program{};           // what it starts, the chosen items after the arguments
    std::string arguments{};         // split at blanks, double quotes group
    std::string description{};       // the hint text, where the entry's format has one
    std::string workingDirectory{};  // where the program starts; empty: the file manager's choice
    std::string iconPath{};          // a PNG file, or the running program for its own icon
};

// The folder the entries live under: the user's data folder ($XDG_DATA_HOME, default
// ~/.local/share), where every Linux file manager keeps the user's own actions, or the user's
// Send To folder on Windows. "" when it is unknown.
std::string SendToFolder();

// The full path of the running program's file, or "" when the system does not tell it.
std::string GetProgramPath();

// The path that names the whole set: the GNOME Files script "nautilus/scripts/Pixelquetscher" in
// the data folder, or the shortcut in the Send To folder. "" when SendToFolder() is unknown (then
// nothing is written or deleted anywhere).
std::string SendToLinkPath();

// Writes the whole set that `linkPath` names, replacing an older one; true when the whole set
// stands. On Linux the other files go to the data folder that holds its "nautilus/scripts" folder,
// the icon as icons/hicolor/32x32/apps/pixelquetscher.png there, and each file is written to a
// temporary name and moved into place.
bool WriteSendToEntry(const std::string& linkPath, const SendToEntry& entry);

// The help window's body on the "Senden an" box: where the user finds the program once the box is
// ticked (the file managers' scripts or actions menus on Linux, the Send To menu of the Windows
// Explorer on Windows).
const char* SendToHelpText();

// The entry for this program, pointing at the running program file.
void CreateSendToShortcut();
// Removes the entry. The icon stays: an installation into ~/.local shares it with the menu entry.
void DeleteSendToShortcut();

// The files of the set that a link path names (see WriteSendToEntry). Only the script (on Windows:
// the shortcut) is named when the link path does not lie in a "nautilus/scripts" folder.
struct SendToFiles {
    std::string script;             // GNOME Files (Nautilus) script, executable; or the shortcut
    std::string kdeServiceMenu;     // kio/servicemenus/pixelquetscher.desktop, executable
    std::string nemoAction;         // nemo/actions/pixelquetscher.nemo_action
    std::string fileManagerAction;  // file-manager/actions/pixelquetscher.desktop (PCManFM, Caja)
    std::string icon;               // icons/hicolor/32x32/apps/pixelquetscher.png
};
SendToFiles SendToFilesFor(const std::string& linkPath);

}  // namespace persist
