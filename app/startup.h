// Start-up up to the main event loop, and what it forms before the main window opens: the folder
// to preselect and the heading font.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

// The program's start-up in its fixed order, from its command line (its own name first): the
// window layer (handed the program's name alone, so no argument is ever taken for one of Qt's
// options), the icon, the start folder from the first argument, the heading font, the main window,
// the saved settings, and the pictures handed over (the prompt then says how many). False when the
// main window cannot be opened; the window layer is stopped again then.
bool StartProgram(const std::vector<std::string>& args);

// The main window as every start makes it: the window with its start values (it writes the
// Send-To entries), then the saved settings (without line 1 when `startFolder` is not empty), and
// the Send-To entries deleted again when the settings leave the box cleared. False when the window
// could not be opened.
bool OpenMainWindowWithSettings(const std::string& startFolder);

// The first argument as the folder tree takes it: made absolute against the current directory,
// canonical when it exists, with a trailing separator; a file gives its folder (a picture chosen in
// a file manager). No argument (or an empty one) gives "".
std::string FormStartFolder(const char* argument);

// What the command line hands over: the folder to select and the pictures named in it.
struct StartChoice {
    std::string folder;              // FormStartFolder of the first argument
    std::set<std::string> pictures;  // their names as the folder lists them; empty: all of it
};
// From the arguments after the program's name. When the first names a file (a file manager hands
// over every selected item), each argument that names a file of that same folder that a run takes
// (by its name's extension) is a picture handed over; the others are passed over. A folder as the
// first argument hands over the whole folder, whatever follows.
StartChoice FormStartChoice(const std::vector<std::string>& arguments);
// After the main window and the settings: the pictures of the choice are handed over to the runs
// (and the prompt says how many) when the folder tree shows their folder. False when none are.
bool TakeHandedOverPictures(const StartChoice& choice);

// What "pixelquetscher --help" prints: the argument the program takes, the batch command for
// scripts, the manual page.
std::string_view ProgramUsage();

// FontHeading: the windows' one typeface (ui::GuiFace, ui::GuiPoints), bold.
bool LoadFontHeading();
