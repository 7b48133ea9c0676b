// Limits, the load outcomes' texts, dispatch through the codec table, and the file writer shared
// by all encoders.
#include <algorithm>

#include "image/codec.h"
#include "image/codec_table.h"
#include "image/scale.h"
#include "platform/files.h"
#include "platform/system.h"

namespace image {

// The limits are built once, on the first call, and each later call returns a copy of them.
// maxPixels is 2^28 = 268,435,456. With 16 GiB of physical memory, maxBytes is 4 GiB. When the
// system reports 0, maxBytes is 2^28 x 3 = 805,306,368, so the byte check then refuses nothing
// more than the pixel check does.
PixelLimits DefaultLimits() {
    static const PixelLimits limits = [] {
        PixelLimits l;
        l.maxPixels = std::uint64_t{1} << 28;
        const std::uint64_t memory = platform::PhysicalMemoryBytes();
        // Without an answer from the system, the pixel limit alone bounds the memory.
        l.maxBytes = memory > 0 ? memory / 4 : l.maxPixels * 3;
        return l;
    }();
    return limits;
}

// Sides are capped at INT32_MAX so they fit an int, and then width x height x 3 stays below 2^64.
// Example: 20000 x 15000 = 300,000,000 pixels, which exceeds 268,435,456, so the picture is
// refused.
bool FitsLimits(std::int64_t width, std::int64_t height, const PixelLimits& limits) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels <= limits.maxPixels && pixels * 3 <= limits.maxBytes;
}

// An empty reserve function is never called, and the decode goes ahead.
bool ReserveDecode(const DecodeOptions& options, std::uint64_t bytes, int width, int height) {
    return !options.reserve || options.reserve(bytes, width, height);
}

// Nothing checks for overflow here; sides that pass FitsLimits keep the product within 64 bits.
std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height) {
    return width * height * 3;
}

std::size_t MaxFileBytes() {
    // A file larger than the largest picture it could hold, even as a 32-bit BMP, is no picture
    // of ours.
    const PixelLimits l = DefaultLimits();
    // With defaults, 2^28 x 4 + 1 MiB = 1,074,790,400 bytes. When the system gives no memory size,
    // maxBytes (805,306,368) is smaller and wins.
    return static_cast<std::size_t>(std::min(l.maxBytes, l.maxPixels * 4 + (1u << 20)));
}

Codec SniffCodec(Bytes data) {
    const CodecRow* row = FindCodec(data);
    return row ? row->codec : Codec::None;
}

// Bytes that no row sniffs report NotPicture; otherwise the format's own header reader sets `why`.
std::optional<PictureHeader> ReadHeader(Bytes data, const PixelLimits& limits, LoadOutcome* why) {
    if (const CodecRow* row = FindCodec(data))
        return row->header(data, limits, why);
    if (why)
        *why = LoadOutcome::NotPicture;
    return std::nullopt;
}

std::optional<Picture> DecodePicture(Bytes data, const DecodeOptions& options) {
    const CodecRow* row = FindCodec(data);
    return row ? row->decode(data, options) : std::nullopt;
}

ShrinkChoice ShrinkTo(int width, int height) {
    // The size passed in by the decoder is ignored, so the chosen size is the same whatever the
    // header says.
    return [width, height](int, int) { return std::optional<Size>(Size{width, height}); };
}

std::optional<Picture> DecodeShrunk(Bytes data, int width, int height,
                                    const DecodeOptions& options) {
    const CodecRow* row = FindCodec(data);
    if (!row)
        return std::nullopt;
    // A shrinking decoder gets the options and checks the limits itself, so only non-positive
    // sizes are refused here.
    if (row->decodeShrunk) {
        if (width <= 0 || height <= 0)
            return std::nullopt;
        return row->decodeShrunk(data, ShrinkTo(width, height), options);
    }
    // The target size is checked before the whole decode, so an oversized target fails without
    // decoding anything.
    if (!FitsLimits(width, height, options.limits))
        return std::nullopt;
    auto whole = row->decode(data, options);
    if (!whole)
        return std::nullopt;
    // A picture already at the target size is returned without scaling.
    if (whole->width() == width && whole->height() == height)
        return whole;
    return ScaleSmooth(*whole, width, height, options.limits);
}

ByteSink StringSink(std::string& out) {
    // Appending always reports success; an exception from append, such as running out of memory,
    // becomes false through ByteSink::Put.
    return ByteSink{&out, [](void* context, const void* data, std::size_t size) {
                        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                                   size);
                        return true;
                    }};
}

namespace {

// Gathers the encoders' many small writes (libpng writes chunk headers of a few bytes) into
// large writes to the file.
struct BufferedFile {
    // This is a reference, so the buffer must not outlive the AtomicFile it writes to.
    platform::AtomicFile& file;
    std::string buffer;

    bool Write(const void* data, std::size_t size) {
        constexpr std::size_t Block = 1 << 16;
        // The buffer is flushed before the new bytes go out, which keeps the file's byte order.
        // Example: 60 KiB buffered plus a 10 KiB write flushes the 60 KiB and then buffers the 10
        // KiB. A 70 KiB write flushes the buffer and is written directly, without a copy.
        if (buffer.size() + size > Block && !Flush())
            return false;
        if (size >= Block)
            return file.Write(data, size);
        buffer.append(static_cast<const char*>(data), size);
        return true;
    }
    bool Flush() {
        // The buffer is cleared even when the write fails, so the failure is reported only through
        // the return value.
        const bool ok = buffer.empty() || file.Write(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
};

}  // namespace

bool EncodeFile(const Picture& picture, PictureFormat format, int qualityStep,
                const std::string& path, platform::WriteError* why) {
    platform::WriteError ignored = platform::WriteError::None;
    // `error` names either the caller's variable or a local one, so the assignments below need no
    // null checks.
    platform::WriteError& error = why ? *why : ignored;
    error = platform::WriteError::Other;
    if (picture.empty() || path.empty())
        return false;
    auto file = platform::AtomicFile::Create(path, &error);
    if (!file)
        return false;
    // Create was handed the same variable, so it is set back to Other until the write has fully
    // succeeded.
    error = platform::WriteError::Other;
    BufferedFile out{*file, {}};
    const ByteSink sink{&out, [](void* context, const void* data, std::size_t size) {
                            return static_cast<BufferedFile*>(context)->Write(data, size);
                        }};
    const bool ok = CodecRowOf(format).encode(picture, qualityStep, sink);
    // Short-circuiting keeps the order: Commit runs only after the encoder and the last flush have
    // succeeded.
    if (ok && out.Flush() && file->Commit()) {
        error = platform::WriteError::None;
        return true;
    }
    // A failed write of the file names its reason; an encoder that gave up leaves Other.
    if (file->error() != platform::WriteError::None)
        error = file->error();
    return false;
}

}  // namespace image
