// The main window: the options of a run live in its gadgets.
#pragma once

#include <string>

// Opens WindowMain with its 30 gadgets and their start values and hands `startFolder` to the
// folder tree. False when the window could not be opened; then nothing was created.
bool OpenMainWindow(const std::string& startFolder);

// The prompt above the folder tree: with no pictures handed over its question, else how many
// pictures were handed over from which folder (its name, shortened to fit).
std::string FolderPromptText(int handedOver, const std::string& folder);
void SetFolderPrompt(int handedOver, const std::string& folder);
