// One picture from its file's bytes to the scaled picture that a copy is made of: the entry the
// resize job uses, which picks the format, the decoder and the scaler itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "image/codec.h"

namespace image {

enum class ScaleMode {
    Smooth,  // area average
    Raw,     // nearest pixel
};

// The caller's size rule: the size to scale a picture of the given upright size to. A side of 0
// or less, or a size beyond the limits, leaves the picture as it is.
using SizeRule = std::function<Size(int width, int height)>;

// Takes `bytes` of the caller's memory for the picture in hand, in place of what it took for it
// before; false when they cannot be had. May wait until they are free.
using MemoryReserve = std::function<bool(std::uint64_t bytes)>;

// Loads `data` (only read) and scales it by `rule` into `picture`, which the caller owns; on any
// outcome but Loaded, `picture` is left empty. The header is read once: a smooth shrink is
// averaged while the rows are decoded where the format's decoder can, everything else is decoded
// whole and then scaled. A picture whose colours are described (an ICC profile) comes out sRGB.
// `cutShort`, when not null, is set to whether a loaded picture's data ended early (the rest of
// it is fill, grey in a JPEG).
// Once the header is read, and before any pixel memory is taken, `reserve` (when given) is asked
// for the whole working memory: the bytes held, the decoder's buffers, the scaled picture and its
// encoder; TooLarge when it says no.
LoadOutcome LoadScaled(Bytes data, const SizeRule& rule, ScaleMode mode, const PixelLimits& limits,
                       Picture& picture, bool* cutShort = nullptr,
                       const MemoryReserve& reserve = {});

// LoadScaled for the picture file at `path`, which is only read. A format whose decoder reads
// front to back (JPEG) gets the file in pieces as it goes, so a large photo's file is never held
// whole beside its decoded data; the others are read whole first. Unreadable when the file cannot
// be opened or is no plain file, TooLarge beyond MaxFileBytes.
LoadOutcome LoadScaledFile(const std::string& path, const SizeRule& rule, ScaleMode mode,
                           const PixelLimits& limits, Picture& picture, bool* cutShort = nullptr,
                           const MemoryReserve& reserve = {});

}  // namespace image
