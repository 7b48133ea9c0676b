// The texts of the file managers' folder actions that start this program, and the quoting each
// reader needs. Only texts: writing them into place is sendto.cpp's job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace persist {

// The icon name every action shows (a picture of that name in the icon theme's apps folder).
inline constexpr char ActionIconName[] = "pixelquetscher";

// What the actions are offered for besides folders: the pictures a run takes, by the extensions
// of its passes (Nemo) and by the MIME types the file managers give such files.
inline constexpr std::string_view ActionPictureExtensions[] = {
    "jpg",  "jpeg", "jpe",  "jfif", "png", "bmp", "heic",
    "heif", "hif",  "avif", "webp", "tif", "tiff"};
inline constexpr std::string_view ActionPictureMimeTypes[] = {
    "image/jpeg", "image/png",  "image/bmp",  "image/x-bmp", "image/x-ms-bmp",
    "image/heif", "image/heic", "image/avif", "image/webp",  "image/tiff"};

// What one action starts and how it is shown.
struct FolderAction {
    std::vector<std::string> command;  // program and its fixed arguments
    std::string name;
    std::string description;
    std::string workingDirectory;
};

// The GNOME Files (Nautilus) script: a /bin/sh script that starts the command with all its
// arguments (the selected items), each made absolute. Once the program is gone (uninstalled), the
// script removes itself and the files of `removeWhenGone` (the other file managers' entries) and
// ends without a word.
std::string ScriptText(const FolderAction& action,
                       const std::vector<std::string>& removeWhenGone = {});
// Desktop entries and key files are UTF-8 only: false when the action cannot be written into one.
bool FitsKeyFile(const FolderAction& action);
// Each key-file entry names the program in TryExec= (Nemo: Dependencies=), so a file manager
// hides the entry once the program is gone. Each is offered for folders and for the pictures a run
// takes, and hands over every selected item.
// kio/servicemenus/*.desktop (Dolphin).
std::string KdeServiceMenuText(const FolderAction& action);
// nemo/actions/*.nemo_action (Nemo).
std::string NemoActionText(const FolderAction& action);
// file-manager/actions/*.desktop.
std::string FileManagerActionText(const FolderAction& action);

// Quoting, each for its reader:
// One word for /bin/sh, in single quotes (any bytes but NUL).
std::string ShellQuote(std::string_view word);
// One argument of a desktop entry's Exec line: double quotes with \" \` \$ \\ inside, and every
// % doubled. The line still needs DesktopValueEscape as a whole.
std::string DesktopExecQuote(std::string_view argument);
// A string value of a desktop entry or key file: \\ \n \t \r, and \s for a leading blank.
std::string DesktopValueEscape(std::string_view value);
// The words of an arguments text: blanks separate, a word starting with a double quote runs to the
// next double quote (or the end) and loses its quotes.
std::vector<std::string> SplitArguments(std::string_view arguments);

}  // namespace persist
