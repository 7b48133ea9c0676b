// EXIF orientation (also TIFF's Orientation tag): read from a JPEG's APP1 payload, the sides it
// swaps, the size a shrinking decoder averages the stored rows to, and a picture turned upright.
#pragma once

#include <optional>

#include "image/codec.h"

namespace image {

// EXIF Orientation of a JPEG's APP1 "Exif" payload (starting with "Exif\0\0"); 1 when absent
// or unreadable.
int ExifOrientation(Bytes app1);
// Turns a picture stored with EXIF orientation `orientation` upright. Nothing when the new
// picture cannot be made (orientations 5..8 need a second buffer).
std::optional<Picture> OrientUpright(Picture picture, int orientation);

// Whether a picture stored with `orientation` (1..8) lies on its side: 5..8 turn it a quarter.
bool SwapsSides(int orientation);

// What a shrinking decoder of a turned picture averages to: `choose` is asked with the upright
// size, and the size it picks (or `otherwise` when it picks none) is given in the stored
// picture's sides, since the rows are averaged as stored and turned afterwards.
struct ShrinkTarget {
    std::optional<Size> upright;  // what `choose` picked, if anything
    Size stored;
};
ShrinkTarget ChooseShrinkTarget(const ShrinkChoice* choose, Size upright, int orientation,
                                Size otherwise = {});

}  // namespace image
