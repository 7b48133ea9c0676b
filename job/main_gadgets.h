// The main window's gadgets that the job reads and sets (the window itself is built by app/).
// Included only by job's own sources.
#pragma once

constexpr int WindowMain = 0;
constexpr int GadgetFolderTree = 0;
constexpr int GadgetPreset320 = 3;
constexpr int GadgetPreset640 = 4;
constexpr int GadgetPreset800 = 5;
constexpr int GadgetPreset1024 = 6;
constexpr int GadgetModePixel = 7;
constexpr int GadgetModePercent = 8;
constexpr int GadgetPixelWidth = 9;
constexpr int GadgetPixelHeight = 10;
constexpr int GadgetPercentWidth = 11;
constexpr int GadgetPercentHeight = 12;
constexpr int GadgetStart = 13;
constexpr int GadgetQuality = 17;
constexpr int GadgetPrefix = 22;
constexpr int GadgetTargetDir = 24;
constexpr int GadgetSmooth = 27;
constexpr int GadgetKeepOrientation = 28;
constexpr int GadgetPreview = 33;
