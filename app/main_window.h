// The main window: the options of a run live in its gadgets.
#pragma once

#include <string>

// Opens WindowMain with its 30 gadgets and their start values and hands `startFolder` to the
// folder tree. False when the window could not be opened; then nothing was created.
bool OpenMainWindow(const std::string& startFolder);
