// HEIF and AVIF pictures (phones) through libheif. Read only: decoded to an upright 8-bit RGB
// picture, alpha dropped, within the limits checked before any pixel memory is taken, handing out
// the ICC profile that describes its colours.
#pragma once

#include <optional>

#include "image/codec.h"

namespace image {

bool SniffHeif(Bytes data);  // an ISO box "ftyp" naming a HEIF or AVIF brand

// The upright size; nothing when the bytes are not such a picture or beyond `limits`, and then
// `why`, when not null, says which.
std::optional<PictureHeader> ReadHeifHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why = nullptr);

// The whole upright picture, or (the shrinking decoder, when `choose` picks a size) the picture
// averaged down to that size while it is decoded. When `options.iccProfile` is not null and the
// file describes its colours as RGB or grey, the profile is put there for ConvertToSrgb (HEIF/AVIF
// colour primaries and transfer that differ from sRGB count as a profile).
std::optional<Picture> DecodeHeif(Bytes data, const DecodeOptions& options = {});
std::optional<Picture> DecodeHeifShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options = {});

// libheif and its HEVC decoder libde265, as each says.
std::vector<LibraryVersion> HeifLibraryVersions();
// The AV1 decoder this build links into libheif itself (heif_av1.cpp per system): the Windows
// build's dav1d; none on Linux, where the system's libheif brings its own.
std::vector<LibraryVersion> HeifAv1LibraryVersions();

}  // namespace image
