// Shared checks of the picture fuzz targets: a decode either fails cleanly or gives a picture
// that agrees with its own header and whose every pixel can be read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "image/codec.h"

namespace fuzzcheck {

// Small enough that no input can make a target take more than a few MiB of pixels, large
// enough for every conformance picture.
inline image::PixelLimits FuzzLimits() {
    image::PixelLimits l;
    l.maxPixels = std::uint64_t{1} << 21;
    l.maxBytes = l.maxPixels * 3;
    return l;
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Reads every pixel, so a decoder that sized its picture wrongly shows under ASan, and checks
// that the size agrees with what the header reader said.
inline void CheckDecoded(const std::optional<Picture>& picture,
                         const std::optional<image::PictureHeader>& header) {
    if (!picture)
        return;
    if (picture->empty())
        Fail("a successful decode gave an empty picture");
    if (!header)
        Fail("decoded a picture whose header was refused");
    if (picture->width() != header->width || picture->height() != header->height)
        Fail("decoded size differs from the header's");
    unsigned sum = 0;
    for (std::size_t i = 0; i < picture->byteSize(); ++i)
        sum += picture->data()[i];
    // Keeps the loop from being optimised away.
    volatile unsigned sink = sum;
    (void)sink;
}

}  // namespace fuzzcheck
