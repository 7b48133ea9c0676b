// WebP pictures (browsers) through libwebp. Read only: decoded to an upright 8-bit RGB picture,
// alpha dropped, within the limits checked before any pixel memory is taken, handing out the ICC
// profile that describes its colours.
#pragma once

#include <optional>

#include "image/codec.h"

namespace image {

bool SniffWebp(Bytes data);  // "RIFF", a size, "WEBP"

// The upright size; nothing when the bytes are not such a picture or beyond `limits`, and then
// `why`, when not null, says which.
std::optional<PictureHeader> ReadWebpHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why = nullptr);

// The whole upright picture, or (the shrinking decoder, when `choose` picks a size) the picture
// averaged down to that size while it is decoded. When `options.iccProfile` is not null and the
// file describes its colours as RGB or grey, the profile is put there for ConvertToSrgb.
std::optional<Picture> DecodeWebp(Bytes data, const DecodeOptions& options = {});
std::optional<Picture> DecodeWebpShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options = {});

// libwebp as its decoder says.
LibraryVersion WebpLibraryVersion();

}  // namespace image
