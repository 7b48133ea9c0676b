// Limits, format sniffing, dispatch to the per-format decoders and the file writer shared by all
// encoders.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "image/codec.h"
#include "platform/files.h"

namespace image {

PixelLimits DefaultLimits() {
    static const PixelLimits limits = [] {
        PixelLimits l;
        l.maxPixels = std::uint64_t{1} << 28;
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        // Without an answer from the system, the pixel limit alone bounds the memory.
        l.maxBytes = (pages > 0 && pageSize > 0) ? static_cast<std::uint64_t>(pages) *
                                                       static_cast<std::uint64_t>(pageSize) / 4
                                                 : l.maxPixels * 3;
        return l;
    }();
    return limits;
}

bool FitsLimits(std::int64_t width, std::int64_t height, const PixelLimits& limits) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels <= limits.maxPixels && pixels * 3 <= limits.maxBytes;
}

std::size_t MaxFileBytes() {
    // A file larger than the largest picture it could hold, even as a 32-bit BMP, is no picture
    // of ours.
    const PixelLimits l = DefaultLimits();
    return static_cast<std::size_t>(std::min(l.maxBytes, l.maxPixels * 4 + (1u << 20)));
}

Codec SniffCodec(Bytes data) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return Codec::Bmp;
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return Codec::Jpeg;
    if (data.size() >= 8 && std::memcmp(data.data(), kPng, 8) == 0)
        return Codec::Png;
    return Codec::None;
}

std::optional<PictureHeader> ReadHeader(Bytes data, const PixelLimits& limits) {
    switch (SniffCodec(data)) {
        case Codec::Bmp:
            return ReadBmpHeader(data, limits);
        case Codec::Jpeg:
            return ReadJpegHeader(data, limits);
        case Codec::Png:
            return ReadPngHeader(data, limits);
        case Codec::None:
            break;
    }
    return std::nullopt;
}

std::optional<Picture> DecodePicture(Bytes data, const DecodeOptions& options) {
    switch (SniffCodec(data)) {
        case Codec::Bmp:
            return DecodeBmp(data, options);
        case Codec::Jpeg:
            return DecodeJpeg(data, options);
        case Codec::Png:
            return DecodePng(data, options);
        case Codec::None:
            break;
    }
    return std::nullopt;
}

std::optional<Picture> DecodeShrunk(Bytes data, int width, int height,
                                    const DecodeOptions& options) {
    switch (SniffCodec(data)) {
        case Codec::Jpeg:
            return DecodeJpegShrunk(data, width, height, options);
        case Codec::Png:
            return DecodePngShrunk(data, width, height, options);
        case Codec::Bmp:
        case Codec::None:
            break;
    }
    if (!FitsLimits(width, height, options.limits))
        return std::nullopt;
    auto whole = DecodePicture(data, options);
    if (!whole)
        return std::nullopt;
    if (whole->width() == width && whole->height() == height)
        return whole;
    return ScaleSmooth(*whole, width, height, options.limits);
}

ByteSink StringSink(std::string& out) {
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
    platform::AtomicFile& file;
    std::string buffer;

    bool Write(const void* data, std::size_t size) {
        constexpr std::size_t kBlock = 1 << 16;
        if (buffer.size() + size > kBlock && !Flush())
            return false;
        if (size >= kBlock)
            return file.Write(data, size);
        buffer.append(static_cast<const char*>(data), size);
        return true;
    }
    bool Flush() {
        const bool ok = buffer.empty() || file.Write(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
};

}  // namespace

bool EncodeFile(const Picture& picture, PictureFormat format, int qualityStep,
                const std::string& path) {
    if (picture.empty() || path.empty())
        return false;
    auto file = platform::AtomicFile::Create(path);
    if (!file)
        return false;
    BufferedFile out{*file, {}};
    const ByteSink sink{&out, [](void* context, const void* data, std::size_t size) {
                            return static_cast<BufferedFile*>(context)->Write(data, size);
                        }};
    bool ok = false;
    switch (format) {
        case PictureFormat::Bmp:
            ok = EncodeBmp(picture, sink);
            break;
        case PictureFormat::Jpeg:
            ok = EncodeJpeg(picture, qualityStep, sink);
            break;
        case PictureFormat::Png:
            ok = EncodePng(picture, sink);
            break;
    }
    return ok && out.Flush() && file->Commit();
}

}  // namespace image
