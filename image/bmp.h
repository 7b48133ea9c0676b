// BMP, read and written by our own code: 24-bit, 8-bit and 4-bit palettes and bit fields in,
// 24-bit out.
#pragma once

#include <optional>

#include "image/codec.h"

namespace image {

bool SniffBmp(Bytes data);  // starts with "BM"

// The size; nothing when the bytes are not a BMP this reads or the size is beyond `limits`, and
// then `why`, when not null, says which.
std::optional<PictureHeader> ReadBmpHeader(Bytes data, const PixelLimits& limits,
                                           LoadOutcome* why = nullptr);

// The upright picture, or nothing when the file is damaged, of a kind not read, or too large.
std::optional<Picture> DecodeBmp(Bytes data, const DecodeOptions& options = {});

// 24-bit, bottom-up, uncompressed, rows padded to 4 bytes, 54-byte headers. False when the sink
// failed or the picture is empty; then the sink holds a partial stream that the caller discards.
bool EncodeBmp(const Picture& picture, ByteSink sink);

}  // namespace image
