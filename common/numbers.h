// The numbers of the program's windows, their gadgets and the heading font, in one place because
// gadget numbers are unique across all windows. Every layer may read them; nothing here needs a
// library.
#pragma once

// Windows.
constexpr int WindowMain = 0;
constexpr int WindowProgress = 30;
constexpr int WindowHelp = 36;
constexpr int WindowPreviewWait = 666;
constexpr int WindowPreview = 667;

// Fonts.
constexpr int FontHeading = 1;

// The main window, in the order of creation.
constexpr int GadgetFolderTree = 0;
constexpr int GadgetPrompt = 1;
constexpr int GadgetOptionsFrame = 2;
constexpr int GadgetPreset320 = 3;
constexpr int GadgetPreset640 = 4;
constexpr int GadgetPreset800 = 5;
constexpr int GadgetPreset1024 = 6;
constexpr int GadgetModePixel = 7;
constexpr int GadgetModePercent = 8;
constexpr int GadgetHelp = 25;
constexpr int GadgetPixelWidth = 9;
constexpr int GadgetPixelHeight = 10;
constexpr int GadgetPercentWidth = 11;
constexpr int GadgetPercentHeight = 12;
constexpr int GadgetStart = 13;
constexpr int GadgetCredit = 14;
constexpr int GadgetPresetNote = 15;
constexpr int GadgetSmooth = 27;
constexpr int GadgetKeepOrientation = 28;
constexpr int GadgetPreview = 33;
constexpr int GadgetQualityLabel = 16;
constexpr int GadgetQuality = 17;
constexpr int GadgetQualityLow = 18;
constexpr int GadgetQualityHigh = 19;
constexpr int GadgetQualityMid = 20;
constexpr int GadgetPrefixLabel = 21;
constexpr int GadgetPrefix = 22;
constexpr int GadgetTargetDirLabel = 23;
constexpr int GadgetTargetDir = 24;
constexpr int GadgetSendTo = 29;
// The four size presets' option buttons, smallest first.
constexpr int PresetGadgets[4] = {GadgetPreset320, GadgetPreset640, GadgetPreset800,
                                  GadgetPreset1024};

// The progress window of a batch run.
constexpr int GadgetProgressList = 31;
constexpr int GadgetCancel = 32;
constexpr int GadgetProgressCount = 46;  // "N von M" left of "Abbrechen"

// The preview windows.
constexpr int GadgetPreviewImage = 34;
constexpr int GadgetPreviewWaitText = 35;

// The help window, in the order of creation.
constexpr int GadgetHelpHeadingSize = 37;
constexpr int GadgetHelpBodySize = 40;
constexpr int GadgetHelpHeadingOrientation = 38;
constexpr int GadgetHelpBodyOrientation = 41;
constexpr int GadgetHelpHeadingSendTo = 39;
constexpr int GadgetHelpBodySendTo = 42;
constexpr int GadgetHelpHeadingContact = 43;
constexpr int GadgetHelpBodyContact = 44;
constexpr int GadgetHelpClose = 45;
