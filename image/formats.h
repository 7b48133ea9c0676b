// The formats that are read but never written: HEIF and AVIF (libheif), WebP (libwebp) and TIFF
// (libtiff). Each decodes to an upright 8-bit RGB picture, alpha dropped, within the limits
// checked before any pixel memory is taken, and hands out the ICC profile that describes its
// colours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/codec.h"

namespace image {

// Content tests on the first bytes.
bool SniffHeif(Bytes data);  // an ISO box "ftyp" naming a HEIF or AVIF brand
bool SniffWebp(Bytes data);  // "RIFF", a size, "WEBP"
bool SniffTiff(Bytes data);  // "II*\0" or "MM\0*"

// The upright size; nothing when the bytes are not such a picture or beyond `limits`.
std::optional<PictureHeader> ReadHeifHeader(Bytes data, const PixelLimits& limits);
std::optional<PictureHeader> ReadWebpHeader(Bytes data, const PixelLimits& limits);
std::optional<PictureHeader> ReadTiffHeader(Bytes data, const PixelLimits& limits);

// Decodes the upright picture, averaged down to targetWidth x targetHeight (of the upright
// picture) while decoding when both are positive, else whole. When `icc` is not null and the
// file describes its colours as RGB or grey (an ICC profile, or HEIF colour primaries and
// transfer that differ from sRGB), the profile is put there for the caller's ConvertToSrgb; a
// CMYK picture with a profile is converted while decoding and reports none.
std::optional<Picture> DecodeHeifTo(Bytes data, int targetWidth, int targetHeight,
                                    const DecodeOptions& options,
                                    std::vector<std::uint8_t>* icc = nullptr);
std::optional<Picture> DecodeWebpTo(Bytes data, int targetWidth, int targetHeight,
                                    const DecodeOptions& options,
                                    std::vector<std::uint8_t>* icc = nullptr);
std::optional<Picture> DecodeTiffTo(Bytes data, int targetWidth, int targetHeight,
                                    const DecodeOptions& options,
                                    std::vector<std::uint8_t>* icc = nullptr);

}  // namespace image
