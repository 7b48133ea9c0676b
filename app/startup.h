// Start-up up to the main event loop, and what it forms before the main window opens: the folder
// to preselect and the heading font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program's start-up in its fixed order, from its command line (its own name first): the
// window layer (handed the program's name alone, so no argument is ever taken for one of Qt's
// options), the icon, the start folder from the first argument, the heading font, the main window,
// the saved settings. False when the main window cannot be opened; the window layer is stopped
// again then.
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

// What "pixelquetscher --help" prints: the argument the program takes, the batch command for
// scripts, the manual page.
std::string_view ProgramUsage();

// FontHeading: the windows' one typeface (ui::GuiFace, ui::GuiPoints), bold.
bool LoadFontHeading();
