// The start values and the four fixed sizes, one table that the main window and the batch command
// both take their defaults and presets from.
#pragma once

#include <array>
#include <string_view>

#include "job/options.h"

struct SizePreset {
    std::string_view text;  // the option button's label and the batch command's --preset value
    int width;
    int height;
};
// In the order of the main window's option buttons.
inline constexpr std::array<SizePreset, 4> SizePresets = {{
    {"320x240", 320, 240},
    {"640x480", 640, 480},
    {"800x600", 800, 600},
    {"1024x768", 1024, 768},
}};

// The preset of that label; nothing when there is none.
constexpr const SizePreset* FindPreset(std::string_view text) {
    for (const SizePreset& preset : SizePresets) {
        if (preset.text == text)
            return &preset;
    }
    return nullptr;
}

// Start values of the options.
inline constexpr std::size_t DefaultPreset = 1;  // 640x480
inline constexpr int DefaultQuality = 8;
inline constexpr int MaxQuality = 10;  // quality steps run from 0 to this
inline constexpr bool DefaultSmooth = true;
inline constexpr bool DefaultKeepOrientation = true;
inline constexpr std::string_view DefaultPrefix = "k-";
inline constexpr std::string_view DefaultTargetDir = "verkleinert";
// The texts the pixel and percent fields start with.
inline constexpr std::string_view DefaultPixelWidth = "640";
inline constexpr std::string_view DefaultPixelHeight = "480";
inline constexpr std::string_view DefaultPercent = "50";
// A run's memory budget is a quarter of the physical memory, at most this many megabytes, so that
// a run on a large machine leaves the desktop usable.
inline constexpr int DefaultMemoryCapMegabytes = 2048;

// The job options that the start values give.
constexpr ResizeOptions DefaultJobOptions() {
    ResizeOptions options;
    options.targetWidth = SizePresets[DefaultPreset].width;
    options.targetHeight = SizePresets[DefaultPreset].height;
    options.keepOrientation = DefaultKeepOrientation;
    options.jpegQuality = DefaultQuality;
    options.scaleMode = DefaultSmooth ? image::ScaleMode::Smooth : image::ScaleMode::Raw;
    return options;
}
