// JPEG through libjpeg: headers with their EXIF orientation, whole, shrinking and streamed
// decodes, and the encoder.
#pragma once

#include <optional>

#include "image/codec.h"

namespace image {

bool SniffJpeg(Bytes data);  // starts with FF D8

// The upright size (after the EXIF orientation); nothing when the bytes are not a JPEG this reads
// or the size is beyond `limits`, and then `why`, when not null, says which.
std::optional<PictureHeader> ReadJpegHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why = nullptr);

// The upright picture, or nothing when the file is damaged, of a kind not read, or too large.
std::optional<Picture> DecodeJpeg(Bytes data, const DecodeOptions& options = {});

// Reads the header, asks `choose`, and either decodes the whole picture (nothing chosen) or
// decodes at a reduced DCT scale (ReducedDctScale) and area-averages it, row by row, to the chosen
// size of the upright picture, so the full-size picture is never held. Nothing when the file does
// not load, its data turn out damaged on the way, or the size cannot be made.
std::optional<Picture> DecodeJpegShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options = {});
// DecodeJpegShrunk, or without `choose` DecodeJpeg, reading the file from `in` as the decode goes:
// a large progressive photo is then never held whole beside its coefficients.
std::optional<Picture> DecodeJpegStreamed(const ByteStream& in, const ShrinkChoice* choose,
                                          const DecodeOptions& options = {});
// The denominator n of the DCT scale 1/n (1, 2, 4 or 8) at which a JPEG of width x height is
// decoded when it is to be averaged down to targetWidth x targetHeight.
int ReducedDctScale(int width, int height, int targetWidth, int targetHeight);

// libjpeg defaults, quality 10 x step (step clamped to 0..10), baseline not forced. False when the
// sink failed or the picture is empty; then the sink holds a partial stream that the caller
// discards.
bool EncodeJpeg(const Picture& picture, int qualityStep, ByteSink sink);

// libjpeg-turbo as its headers name it: the library has no call that says its version.
LibraryVersion JpegLibraryVersion();

}  // namespace image
