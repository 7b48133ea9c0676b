// The table of picture formats: one row per format, naming its functions. Everything that picks
// a format by content or by the format of a copy goes through it, so a new format is one file
// with its functions and one row in codec_table.cpp.
#pragma once

#include <span>

#include "image/codec.h"

namespace image {

struct CodecRow {
    Codec codec = Codec::None;
    // True when the first bytes are this format's. Reads only `data`.
    bool (*sniff)(Bytes data) = nullptr;
    // The upright size without decoding a pixel; nothing (and `why`, when not null) for files
    // it does not read or beyond `limits`. Reads only `data`.
    std::optional<PictureHeader> (*header)(Bytes data, const PixelLimits& limits,
                                           LoadOutcome* why) = nullptr;
    // The whole upright picture, which the caller owns; `data` is only read.
    std::optional<Picture> (*decode)(Bytes data, const DecodeOptions& options) = nullptr;
    // May be null. Asks `choose` once after the header and then decodes the whole picture or
    // averages it down to the chosen size while decoding; the caller owns the picture.
    std::optional<Picture> (*decodeShrunk)(Bytes data, const ShrinkChoice& choose,
                                           const DecodeOptions& options) = nullptr;
    // May be null. decodeShrunk, or without `choose` decode, for bytes read from `in` front to
    // back as the decode goes, so the file is never held whole.
    std::optional<Picture> (*decodeStreamed)(const ByteStream& in, const ShrinkChoice* choose,
                                             const DecodeOptions& options) = nullptr;
    // May be null (a format only read). Writes `picture` to `sink`, which the caller owns; false
    // when the sink failed. `qualityStep` (0..10) is used by lossy formats only.
    bool (*encode)(const Picture& picture, int qualityStep, ByteSink sink) = nullptr;
};

// Every row, in the order sniffing tries them.
std::span<const CodecRow> CodecRows();
// The row whose sniff accepts `data`, or null.
const CodecRow* FindCodec(Bytes data);
// The row of `codec`, or null for Codec::None.
const CodecRow* CodecRowOf(Codec codec);
// The row that writes copies in `format`.
const CodecRow& CodecRowOf(PictureFormat format);

}  // namespace image
