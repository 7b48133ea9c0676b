// TIFF pictures (scanners) through libtiff. Read only: decoded to an upright 8-bit RGB picture,
// alpha dropped, within the limits checked before any pixel memory is taken, handing out the ICC
// profile that describes its colours.
#pragma once

#include <optional>

#include "image/codec.h"

namespace image {

bool SniffTiff(Bytes data);  // "II*\0" or "MM\0*"

// The upright size; nothing when the bytes are not such a picture or beyond `limits`, and then
// `why`, when not null, says which.
std::optional<PictureHeader> ReadTiffHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why = nullptr);

// The whole upright picture, or (the shrinking decoder, when `choose` picks a size) the picture
// averaged down to that size while it is decoded. When `options.iccProfile` is not null and the
// file describes its colours as RGB or grey, the profile is put there for ConvertToSrgb; a CMYK
// picture with a profile is converted while decoding and reports none.
std::optional<Picture> DecodeTiff(Bytes data, const DecodeOptions& options = {});
std::optional<Picture> DecodeTiffShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options = {});

// libtiff as it says.
LibraryVersion TiffLibraryVersion();

}  // namespace image
