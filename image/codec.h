// What every picture format shares: bytes, limits, load outcomes, headers, decode options and
// byte sinks, with the calls that pick a format by content. Each format's own functions are in
// its header beside its file (bmp.h, jpeg.h, png.h, heif.h, webp.h, tiff.h); the scalers are in
// scale.h, EXIF orientation in exif.h. All of them are safe to run on several threads at once.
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

// What a header tells before any pixel is decoded. For a JPEG or a TIFF the size is the upright
// one, after its orientation (EXIF's, or the TIFF Orientation tag).
struct PictureHeader {
    Codec codec = Codec::None;
    int width = 0;
    int height = 0;
    int orientation = 1;  // a JPEG's or a TIFF's Orientation 1..8; 1 = as stored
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
    // Asked by a decoder once its header is read and before it takes any pixel memory: `bytes`
    // its buffers will take at the size it really decodes (the bytes of the file it holds, the
    // decoded picture or the band of rows it streams, the library's own buffers), and the upright
    // size of the picture it will hand back. False refuses the picture; the call may wait until
    // the memory is free. Empty: nothing is asked.
    std::function<bool(std::uint64_t bytes, int width, int height)> reserve = {};
};

// options.reserve asked, or true when there is none to ask.
bool ReserveDecode(const DecodeOptions& options, std::uint64_t bytes, int width, int height);
// Bytes of an 8-bit RGB picture of width x height.
std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height);

// The header of any format read (picked by SniffCodec): nothing when the bytes are no picture
// read here or the size is beyond `limits`; then `why`, when not null, says which.
std::optional<PictureHeader> ReadHeader(Bytes data, const PixelLimits& limits,
                                        LoadOutcome* why = nullptr);

// The upright 8-bit RGB picture of any format read (the decoder picked by SniffCodec), or
// nothing when the file is damaged, of a kind not read, or too large. The caller owns the
// returned picture; `data` is only read.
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

// Decodes and area-averages to width x height (of the upright picture) in one go, through the
// format's shrinking decoder, or else a whole decode and ScaleSmooth.
std::optional<Picture> DecodeShrunk(Bytes data, int width, int height,
                                    const DecodeOptions& options = {});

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

// Encodes into a temporary file beside `path` that is moved to `path` only when complete; on
// any failure no file is left under `path` (an existing one stays as it was), and `why`, when
// not null, says what the file system refused.
bool EncodeFile(const Picture& picture, PictureFormat format, int qualityStep,
                const std::string& path, platform::WriteError* why = nullptr);

// A library that reads or writes pictures, with the version the program runs with.
struct LibraryVersion {
    std::string name;
    std::string version;
};
// Every picture library the program uses, each asked for its version where it has a call for it;
// the order is the formats' (codec_table.cpp).
std::vector<LibraryVersion> LibraryVersions();

}  // namespace image
