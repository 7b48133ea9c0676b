// The options of a resize run and the rules that turn them and a picture's size into the size
// it is scaled to.
#pragma once

#include <cstdint>
#include <string_view>

#include "image/load.h"

// How the target size follows from the two values.
enum class SizeMode : std::uint8_t {
    Fixed,    // width x height as given: a preset, or pixels with both sides
    Derived,  // pixels with one side 0, derived from the other and the picture's aspect ratio
    Percent,  // both values are percentages of the picture's sides
};

struct ResizeOptions {
    std::int32_t targetWidth = 0;  // pixels (Fixed, Derived) or percent
    std::int32_t targetHeight = 0;
    SizeMode sizeMode = SizeMode::Fixed;
    bool keepOrientation = false;  // swap the sides where target and picture disagree
    int jpegQuality = 0;           // quality step 0 to 10
    image::ScaleMode scaleMode = image::ScaleMode::Smooth;
};

// The options of the current or last run; one per process, all fields 0 (Fixed, Smooth) at
// start.
extern ResizeOptions JobOptions;

struct TargetSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The whole number at the start of the text: leading blanks (spaces only), an optional sign, the
// digits; anything after is ignored, no digit gives 0. Values beyond 32 bits are clamped.
std::int32_t ParseNumber(std::string_view text);

// The size options of the three modes, as the window's fields and the batch command's flags give
// them: a fixed size (a preset); pixels, where a side of 0 is derived from the other; percent,
// where a side of 0 takes the other's value.
// Sizes beyond 2^24 keep the single-precision rounding they have always had here.
void SetFixedSize(ResizeOptions& options, std::int32_t width, std::int32_t height);
void SetPixelSize(ResizeOptions& options, std::int32_t width, std::int32_t height);
void SetPercentSize(ResizeOptions& options, std::int32_t width, std::int32_t height);

// The size a picture of width x height is scaled to under `JobOptions`.
TargetSize ComputeTargetSize(std::int32_t width, std::int32_t height);
// The same under the given options, for code that works on a copy of them.
TargetSize ComputeTargetSizeFor(const ResizeOptions& options, std::int32_t width,
                                std::int32_t height);
