// PNG through libpng: headers, whole and shrinking decodes, and the encoder.
#pragma once

#include <optional>

#include "image/codec.h"

namespace image {

bool SniffPng(Bytes data);  // starts with the 8-byte PNG signature

// The size; nothing when the bytes are not a PNG this reads or the size is beyond `limits`, and
// then `why`, when not null, says which.
std::optional<PictureHeader> ReadPngHeader(Bytes data, const PixelLimits& limits,
                                           LoadOutcome* why = nullptr);

// The picture, or nothing when the file is damaged, of a kind not read, or too large.
std::optional<Picture> DecodePng(Bytes data, const DecodeOptions& options = {});

// Reads the header, asks `choose`, and either decodes the whole picture (nothing chosen) or, for a
// non-interlaced PNG, feeds its rows into an area average of the chosen size, so the full-size
// picture is never held. Nothing when the file does not load, its data turn out damaged on the
// way, or the size cannot be made.
std::optional<Picture> DecodePngShrunk(Bytes data, const ShrinkChoice& choose,
                                       const DecodeOptions& options = {});

// 8-bit RGB, not interlaced, filter None, zlib level 9, only IHDR, IDAT and IEND. False when the
// sink failed or the picture is empty; then the sink holds a partial stream that the caller
// discards.
bool EncodePng(const Picture& picture, ByteSink sink);

// libpng and zlib, as each says.
std::vector<LibraryVersion> PngLibraryVersions();

}  // namespace image
