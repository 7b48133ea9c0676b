// Remembering the main window's choices between runs: LoadSettings once after the main window is
// built, SaveSettings once after the event loop has ended, both on the main thread.
#pragma once

#include <array>

#include "common/numbers.h"

namespace persist {

// The main window's gadgets whose texts form lines 1 to 7 of the record, in file order.
inline constexpr std::array<int, 7> SettingsTextGadgets = {
    GadgetFolderTree,    GadgetPixelWidth, GadgetPixelHeight, GadgetPercentWidth,
    GadgetPercentHeight, GadgetPrefix,     GadgetTargetDir};
// The gadgets whose states form the ten bytes, in file order.
inline constexpr std::array<int, 10> SettingsStateGadgets = {
    GadgetPreset320,   GadgetPreset640, GadgetPreset800,       GadgetPreset1024, GadgetModePixel,
    GadgetModePercent, GadgetSmooth,    GadgetKeepOrientation, GadgetSendTo,     GadgetQuality};

// Gives the gadgets the saved values, when a settings file is found. The options are set in file
// order, so the last selected one wins. A folder given on the command line (for instance by a
// file manager's action) stays selected: pass true and line 1 is left out; the other values load
// all the same. Touches neither the file managers' actions nor anything else on disk.
void LoadSettings(bool folderGivenOnCommandLine);

// Writes the gadgets' current values back where they were read from (or into the config folder).
// A place that cannot be written keeps its old file; nothing is reported.
void SaveSettings();

}  // namespace persist
