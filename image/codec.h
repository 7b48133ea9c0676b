// The picture engine beneath the slots: decoders per format from a byte buffer, scalers and
// encoders as plain functions on Picture values, safe to run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/picture.h"
#include "platform/files.h"

namespace image {

using Bytes = std::span<const std::uint8_t>;

// A file's bytes handed over piece by piece, front to back, to a decoder that need not hold the
// whole file. `read` fills at most `size` bytes at `into` and says how many; 0 is the end.
struct ByteStream {
    std::function<std::size_t(std::uint8_t* into, std::size_t size)> read;
    std::uint64_t size = 0;  // the whole file's, as far as it is known
};

// How large a decoded picture may be. Every decoder checks the size it reads from the header
// against these before it takes any pixel memory.
struct PixelLimits {
    std::uint64_t maxPixels = 0;  // width x height
    std::uint64_t maxBytes = 0;   // width x height x 3
};

// 2^28 pixels and a quarter of the machine's physical memory.
PixelLimits DefaultLimits();
// True when both sides are positive and the picture fits the limits.
bool FitsLimits(std::int64_t width, std::int64_t height, const PixelLimits& limits);
// The largest file the decoders are asked to read.
std::size_t MaxFileBytes();

// The formats read; each has one row in the codec table (codec_table.h).
enum class Codec {
    None,  // none of ours: the load fails
    Bmp,   // starts with "BM"
    Jpeg,  // starts with FF D8
    Png,   // starts with the 8-byte PNG signature
    Heif,  // an ISO "ftyp" box naming a HEIF or AVIF brand (read only)
    Webp,  // "RIFF", a size, "WEBP" (read only)
    Tiff,  // "II*\0" or "MM\0*" (read only)
};

// Why a picture did or did not load. 0 is success, as the decoders' callers test.
enum class LoadOutcome {
    Loaded = 0,   // the picture loaded
    Unreadable,   // the file could not be read (gone, no permission, an I/O error)
    NotPicture,   // the bytes are no picture format at all
    KindNotRead,  // a picture, but of a format or variant not read here
    TooLarge,     // beyond the size limits, or more than the memory to be had
    Damaged,      // the header or the data are broken or cut short
};

// Tells the format by the first bytes only.
Codec SniffCodec(Bytes data);
bool SniffBmp(Bytes data);
bool SniffJpeg(Bytes data);
bool SniffPng(Bytes data);

// What a header tells before any pixel is decoded. For a JPEG the size is the upright one,
// after its EXIF orientation.
struct PictureHeader {
    Codec codec = Codec::None;
    int width = 0;
    int height = 0;
    int orientation = 1;  // EXIF Orientation 1..8 (JPEG only; 1 = as stored)
};

// What a decoder may use besides the bytes.
struct DecodeOptions {
    PixelLimits limits = DefaultLimits();
    // The size the caller will scale the upright picture to, when it shrinks smoothly; 0 means
    // "deliver full size". A JPEG decoder may then decode at a reduced DCT scale to a picture
    // no smaller than twice this size; the caller area-averages the rest.
    int targetWidth = 0;
    int targetHeight = 0;
    // When not null, a decoder that finds an embedded ICC profile copies it here (the caller
    // owns the vector; it is left as it was when the picture has none).
    std::vector<std::uint8_t>* iccProfile = nullptr;
    // When not null, a decoder that delivers a picture whose data ended early (the rest filled
    // in) sets it to true; it is left as it was otherwise.
    bool* cutShort = nullptr;
};

// Header readers: nothing when the bytes are not a picture of that format or the size is
// beyond `limits`; then `why`, when not null, says which.
std::optional<PictureHeader> ReadBmpHeader(Bytes data, const PixelLimits& limits,
                                           LoadOutcome* why = nullptr);
std::optional<PictureHeader> ReadJpegHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why = nullptr);
std::optional<PictureHeader> ReadPngHeader(Bytes data, const PixelLimits& limits,
                                           LoadOutcome* why = nullptr);
std::optional<PictureHeader> ReadHeader(Bytes data, const PixelLimits& limits,
                                        LoadOutcome* why = nullptr);

// Decoders: an upright 8-bit RGB picture, or nothing when the file is damaged, of a kind not
// read, or too large. The caller owns the returned picture; `data` is only read.
std::optional<Picture> DecodeBmp(Bytes data, const DecodeOptions& options = {});
std::optional<Picture> DecodeJpeg(Bytes data, const DecodeOptions& options = {});
std::optional<Picture> DecodePng(Bytes data, const DecodeOptions& options = {});
// Picks the decoder by SniffCodec.
std::optional<Picture> DecodePicture(Bytes data, const DecodeOptions& options = {});

// The size to average a picture down to while it is decoded, or nothing for the whole picture.
struct Size {
    int width = 0;
    int height = 0;
};
// Asked by a shrinking decoder once, with the upright size its header gives.
using ShrinkChoice = std::function<std::optional<Size>(int width, int height)>;
// A choice that always asks for width x height.
ShrinkChoice ShrinkTo(int width, int height);

// Shrinking decoders: they read the header, ask `choose`, and either decode the whole picture
// (nothing chosen) or area-average it to the chosen size of the upright picture while decoding.
// A JPEG is decoded at a reduced DCT scale (ReducedDctScale) and a non-interlaced PNG at full
// size, each fed row by row into the averaging, so the full-size picture is never held. Nothing
// when the file does not load, its data turn out damaged on the way, or the size cannot be made.
std::optional<Picture> DecodeJpegShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options = {});
std::optional<Picture> DecodePngShrunk(Bytes data, const ShrinkChoice& choose,
                                       const DecodeOptions& options = {});
// DecodeJpegShrunk, or without `choose` DecodeJpeg, reading the file from `in` as the decode goes:
// a large progressive photo is then never held whole beside its coefficients.
std::optional<Picture> DecodeJpegStreamed(const ByteStream& in, const ShrinkChoice* choose,
                                          const DecodeOptions& options = {});
// Decodes and area-averages to width x height (of the upright picture) in one go, through the
// format's shrinking decoder, or else a whole decode and ScaleSmooth.
std::optional<Picture> DecodeShrunk(Bytes data, int width, int height,
                                    const DecodeOptions& options = {});
// The denominator n of the DCT scale 1/n (1, 2, 4 or 8) at which a JPEG of width x height is
// decoded when it is to be averaged down to targetWidth x targetHeight.
int ReducedDctScale(int width, int height, int targetWidth, int targetHeight);

// EXIF Orientation of a JPEG's APP1 "Exif" payload (starting with "Exif\0\0"); 1 when absent
// or unreadable.
int ExifOrientation(Bytes app1);
// Turns a picture stored with EXIF orientation `orientation` upright. Nothing when the new
// picture cannot be made (orientations 5..8 need a second buffer).
std::optional<Picture> OrientUpright(Picture picture, int orientation);

// Scalers. Both give nothing for sizes of 0 or less or beyond `limits`, or when the memory
// cannot be had; the source is only read.
// Area average: each target pixel is the mean of the source area it covers, edge pixels
// weighted by the fraction covered.
std::optional<Picture> ScaleSmooth(const Picture& source, int width, int height,
                                   const PixelLimits& limits = DefaultLimits());
// Nearest: each target pixel copies the source pixel under its centre.
std::optional<Picture> ScaleRaw(const Picture& source, int width, int height,
                                const PixelLimits& limits = DefaultLimits());

// Area averaging fed one source row at a time (top first), so that a decoder can stream its
// scanlines into it without holding the whole source picture. Call Make, PushRow exactly
// sourceHeight times, then Finish.
class AreaScaler {
  public:
    static std::optional<AreaScaler> Make(int sourceWidth, int sourceHeight, int width, int height,
                                          const PixelLimits& limits);
    AreaScaler(AreaScaler&&) noexcept;
    AreaScaler& operator=(AreaScaler&&) noexcept;
    ~AreaScaler();
    void PushRow(const std::uint8_t* rgb);
    // The finished picture; nothing when fewer rows were pushed than the source has.
    std::optional<Picture> Finish();

  private:
    struct State;
    explicit AreaScaler(State* state) : state_(state) {}
    State* state_ = nullptr;
};

// Where encoders put their bytes: `write` returns false on any failure, which fails the encode.
// The encoders call it inside libjpeg's and libpng's frames, where an exception must not pass:
// Put() turns one into a failure.
struct ByteSink {
    void* context = nullptr;
    bool (*write)(void* context, const void* data, std::size_t size) = nullptr;

    bool Put(const void* data, std::size_t size) const noexcept {
        try {
            return write(context, data, size);
        } catch (...) {
            return false;
        }
    }
};
// A sink that appends to a string the caller owns.
ByteSink StringSink(std::string& out);

// Encoders. False when the sink failed or the picture is empty; then the sink holds a partial
// stream that the caller discards.
// BMP: 24-bit, bottom-up, uncompressed, rows padded to 4 bytes, 54-byte headers.
bool EncodeBmp(const Picture& picture, ByteSink sink);
// JPEG: libjpeg defaults, quality 10 x step (step clamped to 0..10), baseline not forced.
bool EncodeJpeg(const Picture& picture, int qualityStep, ByteSink sink);
// PNG: 8-bit RGB, not interlaced, filter None, zlib level 9, only IHDR, IDAT and IEND.
bool EncodePng(const Picture& picture, ByteSink sink);

// Encodes into a temporary file beside `path` that is moved to `path` only when complete; on
// any failure no file is left under `path` (an existing one stays as it was), and `why`, when
// not null, says what the file system refused.
bool EncodeFile(const Picture& picture, PictureFormat format, int qualityStep,
                const std::string& path, platform::WriteError* why = nullptr);

}  // namespace image
