// EXIF orientation: read from a JPEG's APP1 payload, and a picture turned upright by it.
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

}  // namespace image
