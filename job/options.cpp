// Target-size rules: presets, pixels with a derived side, percent, and orientation matching.
// All products are formed in 64 bits and the results clamped to 32 bits, so no entry overflows.
#include "job/options.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

ResizeOptions JobOptions;

namespace {

constexpr std::int64_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Max32 = std::numeric_limits<std::int32_t>::max();

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, Min32, Max32));
}

// A size as the options have always held it: through a single-precision float, which keeps
// every value below 2^24 and rounds larger ones to 24 significant bits.
std::int32_t AsStoredSize(std::int32_t size) {
    const float stored = static_cast<float>(size);
    return Clamp32(
        static_cast<std::int64_t>(std::llround(std::clamp<double>(stored, Min32, Max32))));
}

// a * b / c, truncated toward zero; c is never 0 for a loaded picture, but a 0 gives 0.
std::int32_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c == 0)
        return 0;
    return Clamp32(a * b / c);
}

}  // namespace

std::int32_t ParseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), Max32 + 1);
    }
    return Clamp32(negative ? -value : value);
}

void SetFixedSize(ResizeOptions& options, std::int32_t width, std::int32_t height) {
    options.sizeMode = SizeMode::Fixed;
    options.targetWidth = AsStoredSize(width);
    options.targetHeight = AsStoredSize(height);
}

void SetPixelSize(ResizeOptions& options, std::int32_t width, std::int32_t height) {
    SetFixedSize(options, width, height);
    if (width == 0 || height == 0)
        options.sizeMode = SizeMode::Derived;
}

void SetPercentSize(ResizeOptions& options, std::int32_t width, std::int32_t height) {
    SetFixedSize(options, width == 0 ? height : width, height == 0 ? width : height);
    options.sizeMode = SizeMode::Percent;
}

TargetSize ComputeTargetSizeFor(const ResizeOptions& options, std::int32_t width,
                                std::int32_t height) {
    std::int32_t w = options.targetWidth;
    std::int32_t h = options.targetHeight;
    if (options.keepOrientation) {
        if (width < height && w > h)
            std::swap(w, h);
        if (width > height && w < h)
            std::swap(w, h);
    }
    if (options.sizeMode == SizeMode::Percent)
        return {MulDiv(width, w, 100), MulDiv(height, h, 100)};
    if (options.sizeMode == SizeMode::Derived) {
        if (w != 0)
            return {w, MulDiv(height, w, width)};
        return {MulDiv(width, h, height), h};
    }
    return {w, h};
}

TargetSize ComputeTargetSize(std::int32_t width, std::int32_t height) {
    return ComputeTargetSizeFor(JobOptions, width, height);
}
