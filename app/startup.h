// What start-up forms before the main window opens: the folder to preselect and the heading font.
#pragma once

#include <string>

// The first argument as the folder tree takes it: made absolute against the current directory,
// canonical when it exists, with a trailing '/'. No argument (or an empty one) gives "".
std::string FormStartFolder(const char* argument);

// FontHeading: "arial", 8 points, bold (the system's sans-serif face where Arial is missing).
bool LoadFontHeading();
