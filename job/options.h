// The options of a resize run and the rules that turn them and a picture's size into the size
// it is scaled to.
#pragma once

#include <cstdint>
#include <string_view>

struct JobOptionsRecord {
    float targetWidth = 0;  // pixels (presets, pixel mode) or percent; always a whole number
    float targetHeight = 0;
    std::uint8_t percentMode = 0;      // 1: both values are percentages
    std::uint8_t deriveOtherSide = 0;  // 1: pixel mode with one value 0, derived from the other
    std::uint8_t keepOrientation = 0;  // 1: swap the sides where target and picture disagree
    std::int8_t jpegQuality = 0;       // quality step 0 to 10
    std::int32_t scaleMode = 0;        // 0 smooth, 1 raw
};

// The options of the current or last run; one per process, all fields 0 at start.
extern JobOptionsRecord JobOptions;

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
void SetFixedSize(JobOptionsRecord& options, std::int32_t width, std::int32_t height);
void SetPixelSize(JobOptionsRecord& options, std::int32_t width, std::int32_t height);
void SetPercentSize(JobOptionsRecord& options, std::int32_t width, std::int32_t height);

// The size a picture of width x height is scaled to under `JobOptions`.
TargetSize ComputeTargetSize(std::int32_t width, std::int32_t height);
// The same under the given options, for code that works on a copy of them.
TargetSize ComputeTargetSizeFor(const JobOptionsRecord& options, std::int32_t width,
                                std::int32_t height);
