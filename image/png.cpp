// PNG through libpng: decoding from a buffer to 8-bit RGB (palette and grey expanded, 16 bits
// reduced, alpha and transparency dropped without blending, every interlace pass read) and
// encoding 8-bit RGB with filter None at zlib level 9 and no chunks beyond IHDR, IDAT and IEND.
// Plain files on the shrinking path have their rows streamed by png_rows.cpp instead. The iCCP
// profile is read apart from libpng and handed out.
//
// libpng's errors end in png_longjmp; each setjmp sits in a small member function with plain
// locals, while the wrappers that own libpng's structs live in the callers' frames.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "image/codec.h"
#include "image/png.h"
#include "image/png_rows.h"
#include "image/scale.h"

namespace image {

namespace {

struct Source {
    Bytes data;
    std::size_t at = 0;
};

// libpng's words when the file, or the compressed pixel data in it, end before the last row.
constexpr char FileEnded[] = "the file ends early";
constexpr char DataEnded[] = "Not enough image data";

// The reader's note of why libpng gave up (its error pointer).
struct Stop {
    bool ended = false;  // the data ran out
};

[[noreturn]] void Fail(png_structp png, png_const_charp message) {
    if (auto* stop = static_cast<Stop*>(png_get_error_ptr(png));
        stop && message && (std::strstr(message, FileEnded) || std::strstr(message, DataEnded)))
        stop->ended = true;
    png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

void ReadFromSource(png_structp png, png_bytep out, png_size_t size) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (size > s->data.size() - s->at)
        png_error(png, FileEnded);
    std::memcpy(out, s->data.data() + s->at, size);
    s->at += size;
}

void WriteToSink(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<ByteSink*>(png_get_io_ptr(png));
    if (!sink->Put(data, size))
        png_error(png, "write failed");
}

void NoFlush(png_structp) {}

// Sizes up to the PNG maximum pass libpng's own check; ours (FitsLimits) decides.
constexpr png_uint_32 Largest = 0x7FFFFFFF;

// Bytes in the IDAT chunks of a PNG file, as far as the file holds them.
std::uint64_t PixelDataBytes(Bytes data) {
    std::uint64_t total = 0;
    std::uint64_t at = 8;
    while (at + 8 <= data.size()) {
        const std::uint64_t length = std::uint64_t{data[at]} << 24 |
                                     std::uint64_t{data[at + 1]} << 16 |
                                     std::uint64_t{data[at + 2]} << 8 | data[at + 3];
        if (std::memcmp(data.data() + at + 4, "IDAT", 4) == 0)
            total += std::min<std::uint64_t>(length, data.size() - at - 8);
        at += length + 12;
    }
    return total;
}

// Deflate gives at most 1032 bytes for one it stores (a 258-byte match in two bits); a file
// whose pixel data are fewer than its rows need by that measure could only fail, after taking
// the picture's memory. Refusing it first keeps a tiny file from claiming a gigabyte.
bool PixelDataCanHold(Bytes data, png_uint_32 width, png_uint_32 height, int bitsPerPixel) {
    const std::uint64_t rowBits = std::uint64_t{width} * static_cast<unsigned>(bitsPerPixel);
    const std::uint64_t bytes = (rowBits + 7) / 8 * height;
    return PixelDataBytes(data) * 1032 + 1024 >= bytes;
}

class Reader {
  public:
    Reader() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &stop_, Fail, Ignore);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~Reader() {
        if (png_)
            png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the chunks up to the pixel data and reports the size.
    bool ReadInfo(Source* source, png_uint_32* width, png_uint_32* height) {
        if (!png_ || !info_)
            return false;
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_set_read_fn(png_, source, ReadFromSource);
        png_set_user_limits(png_, Largest, Largest);
        // No ancillary chunk but tRNS changes what we deliver. libpng would buffer (and clear)
        // each of these whole before looking at it, a gigabyte for a hostile 60-byte file;
        // skipped, they cost nothing.
        static const png_byte Skipped[] =
            "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
            "sRGB\0sTER\0tEXt\0tIME\0zTXt";
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, Skipped,
                                    static_cast<int>(sizeof Skipped / 5));
        png_read_info(png_, info_);
        *width = png_get_image_width(png_, info_);
        *height = png_get_image_height(png_, info_);
        return true;
    }

    // Asks libpng for 8-bit RGB rows; false unless rows come out as exactly 3 bytes a pixel.
    bool SetTransforms(png_uint_32 width) {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        const int type = png_get_color_type(png_, info_);
        const int depth = png_get_bit_depth(png_, info_);
        // The palette's transparency (tRNS) becomes an alpha channel here, which is then
        // stripped with every other alpha channel: colours stay as stored, nothing is blended.
        if (type == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png_);
        if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png_);
        if (depth == 16)
            png_set_scale_16(png_);
        if ((type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS))
            png_set_strip_alpha(png_);
        if (!(type & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png_);
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        return png_get_rowbytes(png_, info_) == std::size_t{width} * 3 &&
               png_get_channels(png_, info_) == 3 && png_get_bit_depth(png_, info_) == 8;
    }

    // Bits of one pixel as stored, before any transform.
    int StoredBitsPerPixel() const {
        return png_get_bit_depth(png_, info_) * png_get_channels(png_, info_);
    }

    bool Interlaced() const { return png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE; }

    // 3 or 4 for 8-bit RGB or RGBA, whose stored samples are what we deliver (alpha dropped, a
    // tRNS colour ignored); 0 for every other kind.
    int PlainBytesPerPixel() const {
        if (png_get_bit_depth(png_, info_) != 8)
            return 0;
        switch (png_get_color_type(png_, info_)) {
            case PNG_COLOR_TYPE_RGB:
                return 3;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                return 4;
            default:
                return 0;
        }
    }

    // True when the data ran out before libpng gave up, as against being damaged.
    bool Ended() const { return stop_.ended; }

    // Reads every row into `rows`, which hold grey: where the data end early, what they did not
    // reach stays grey (of an interlaced picture, the pixels of the passes not read).
    bool ReadImage(png_bytepp rows) {
        if (setjmp(png_jmpbuf(png_)))
            return stop_.ended;
        png_read_image(png_, rows);
        return true;
    }

    // Reads a non-interlaced picture one row at a time into `row`, handing each on to `scaler`;
    // RowsRead() tells how far it got when the data ended early.
    bool ReadRows(png_bytep row, png_uint_32 height, AreaScaler* scaler) {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        for (rowsRead_ = 0; rowsRead_ < height; ++rowsRead_) {
            png_read_row(png_, row, nullptr);
            scaler->PushRow(row);
        }
        return true;
    }

    png_uint_32 RowsRead() const { return rowsRead_; }

    // Whether the last row of the last pass is in: libpng reads the rest of the compressed data
    // only after it, so data that end there have given every row.
    bool AllRowsIn() const {
        return png_get_current_pass_number(png_) >= 7 ||
               (!Interlaced() &&
                png_get_current_row_number(png_) >= png_get_image_height(png_, info_));
    }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    Stop stop_;
    png_uint_32 rowsRead_ = 0;  // a member, so that it holds its value across libpng's longjmp
};

// Row buffers as large as a hostile header asks for: nothing, rather than an exception, when the
// memory cannot be had.
std::unique_ptr<std::uint8_t[]> Buffer(std::size_t bytes) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

class Writer {
  public:
    Writer() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~Writer() {
        if (png_)
            png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Write(const Picture& picture, ByteSink* sink) {
        if (!png_ || !info_)
            return false;
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_set_write_fn(png_, sink, WriteToSink, NoFlush);
        png_set_user_limits(png_, Largest, Largest);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png_, 9);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(picture.width()),
                     static_cast<png_uint_32>(picture.height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png_, info_);
        for (int y = 0; y < picture.height(); ++y)
            png_write_row(png_, picture.row(y));
        png_write_end(png_, nullptr);
        return true;
    }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The whole picture, once `r` has read the header of `data` and found its size within limits.
// A picture whose data end early loads with the rest grey, and `cutShort` is set when not null.
std::optional<Picture> DecodeRead(Reader& r, Bytes data, png_uint_32 width, png_uint_32 height,
                                  bool* cutShort) {
    if (!PixelDataCanHold(data, width, height, r.StoredBitsPerPixel()) || !r.SetTransforms(width))
        return std::nullopt;
    auto pic = Picture::Make(static_cast<int>(width), static_cast<int>(height));
    if (!pic)
        return std::nullopt;
    const std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[height]);
    if (!rows)
        return std::nullopt;
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pic->row(static_cast<int>(y));
    if (!r.ReadImage(rows.get()))
        return std::nullopt;
    if (r.Ended() && !r.AllRowsIn() && cutShort)
        *cutShort = true;
    return pic;
}

}  // namespace

bool SniffPng(Bytes data) {
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data.size() >= 8 && std::memcmp(data.data(), Signature, 8) == 0;
}

std::optional<PictureHeader> ReadPngHeader(Bytes data, const PixelLimits& limits,
                                           LoadOutcome* why) {
    Reader r;
    Source source{data};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!r.ReadInfo(&source, &width, &height)) {
        if (why)
            *why = LoadOutcome::Damaged;
        return std::nullopt;
    }
    if (!FitsLimits(width, height, limits)) {
        if (why)
            *why = LoadOutcome::TooLarge;
        return std::nullopt;
    }
    return PictureHeader{Codec::Png, static_cast<int>(width), static_cast<int>(height), 1};
}

namespace {

// libpng's and zlib's own buffers: two stored rows, the inflate window, a chunk's worth.
std::uint64_t ReaderBytes(png_uint_32 width, int bitsPerPixel) {
    const std::uint64_t rowBytes =
        (std::uint64_t{width} * static_cast<unsigned>(bitsPerPixel) + 7) / 8 + 1;
    return 2 * rowBytes + std::uint64_t{width} * 8 + (std::uint64_t{256} << 10);
}

std::optional<Picture> DecodeWhole(Bytes data, const DecodeOptions& options) {
    Reader r;
    Source source{data};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!r.ReadInfo(&source, &width, &height) || !FitsLimits(width, height, options.limits) ||
        !PixelDataCanHold(data, width, height, r.StoredBitsPerPixel()) ||
        !ReserveDecode(options, PictureBytes(width, height) + ReaderBytes(width, 64),
                       static_cast<int>(width), static_cast<int>(height)))
        return std::nullopt;
    return DecodeRead(r, data, width, height, options.cutShort);
}

std::optional<Picture> DecodeAveraged(Bytes data, const ShrinkChoice& choose,
                                      const DecodeOptions& options) {
    Reader r;
    Source source{data};
    png_uint_32 sourceWidth = 0;
    png_uint_32 sourceHeight = 0;
    if (!r.ReadInfo(&source, &sourceWidth, &sourceHeight) ||
        !FitsLimits(sourceWidth, sourceHeight, options.limits))
        return std::nullopt;
    // Asked of the data before any memory is reserved: a tiny file claiming a huge picture is
    // damaged, not too large for this run.
    if (!PixelDataCanHold(data, sourceWidth, sourceHeight, r.StoredBitsPerPixel()))
        return std::nullopt;
    const std::optional<Size> shrink =
        choose(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight));
    const std::uint64_t reader = ReaderBytes(sourceWidth, 64);
    if (!shrink) {
        if (!ReserveDecode(options, PictureBytes(sourceWidth, sourceHeight) + reader,
                           static_cast<int>(sourceWidth), static_cast<int>(sourceHeight)))
            return std::nullopt;
        return DecodeRead(r, data, sourceWidth, sourceHeight, options.cutShort);
    }
    const int width = shrink->width;
    const int height = shrink->height;
    if (!FitsLimits(width, height, options.limits))
        return std::nullopt;
    // Interlaced rows are complete only at the end, so the whole picture is held; the others
    // stream a band of one row into the average.
    const std::uint64_t cost =
        AreaScaler::Cost(static_cast<int>(sourceWidth), width, height) + reader +
        (r.Interlaced() ? PictureBytes(sourceWidth, sourceHeight) : std::uint64_t{sourceWidth} * 3);
    if (!ReserveDecode(options, cost, width, height))
        return std::nullopt;
    if (r.Interlaced()) {
        // The passes fill the rows in seven sweeps, so every row is only complete at the end.
        auto whole = DecodeRead(r, data, sourceWidth, sourceHeight, options.cutShort);
        if (!whole)
            return std::nullopt;
        return ScaleSmooth(*whole, width, height, options.limits);
    }
    auto scaler = AreaScaler::Make(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight),
                                   width, height, options.limits);
    if (!scaler)
        return std::nullopt;
    switch (StreamPlainRows(data, source.at, r.PlainBytesPerPixel(), sourceWidth, sourceHeight,
                            *scaler)) {
        case RowStream::Done:
            return scaler->Finish();
        case RowStream::CutShort:
            if (options.cutShort)
                *options.cutShort = true;
            return scaler->Finish();
        case RowStream::Failed:
            return std::nullopt;
        case RowStream::NotStreamed:
            break;  // libpng reads the rows
    }
    if (!r.SetTransforms(sourceWidth))
        return std::nullopt;
    const auto row = Buffer(std::size_t{sourceWidth} * 3);
    if (!row)
        return std::nullopt;
    if (!r.ReadRows(row.get(), sourceHeight, &*scaler)) {
        if (!r.Ended())
            return std::nullopt;
        if (r.AllRowsIn()) {
            // The data ended after the last row was made, before it was handed on.
            scaler->PushRow(row.get());
        } else {
            // Rows the data did not reach are grey, as in a whole decode; a row libpng had
            // begun is not handed on.
            std::memset(row.get(), Picture::Grey, std::size_t{sourceWidth} * 3);
            for (png_uint_32 y = r.RowsRead(); y < sourceHeight; ++y)
                scaler->PushRow(row.get());
            if (options.cutShort)
                *options.cutShort = true;
        }
    }
    return scaler->Finish();
}

// The ICC profile of the iCCP chunk before the pixel data, inflated here (libpng is told to skip
// the chunk, so that a hostile one costs it nothing); empty when there is none, its CRC is wrong
// or it does not inflate within a bound no real profile comes near.
std::vector<std::uint8_t> IccpProfile(Bytes data) {
    constexpr std::size_t LargestProfile = 16u << 20;
    std::size_t at = 8;
    while (data.size() >= 12 && at <= data.size() - 12) {
        const std::uint8_t* chunk = data.data() + at;
        const std::uint64_t length = std::uint64_t{chunk[0]} << 24 | std::uint64_t{chunk[1]} << 16 |
                                     std::uint64_t{chunk[2]} << 8 | chunk[3];
        if (length > data.size() - at - 12 || std::memcmp(chunk + 4, "IDAT", 4) == 0)
            return {};
        if (std::memcmp(chunk + 4, "iCCP", 4) != 0) {
            at += 12 + length;
            continue;
        }
        const std::uint8_t* body = chunk + 8;
        const std::uint64_t crc = std::uint64_t{body[length]} << 24 |
                                  std::uint64_t{body[length + 1]} << 16 |
                                  std::uint64_t{body[length + 2]} << 8 | body[length + 3];
        if (crc32(0, chunk + 4, static_cast<uInt>(length + 4)) != crc)
            return {};
        // A name of 1 to 79 bytes, its zero, the compression method (0), then zlib data.
        const auto* nameEnd = static_cast<const std::uint8_t*>(std::memchr(body, 0, length));
        if (!nameEnd || nameEnd == body || nameEnd + 2 > body + length || nameEnd[1] != 0)
            return {};
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return {};
        z.next_in = const_cast<Bytef*>(nameEnd + 2);  // zlib only reads it
        z.avail_in = static_cast<uInt>(body + length - (nameEnd + 2));
        std::vector<std::uint8_t> icc;
        int ret = Z_OK;
        while (ret == Z_OK && icc.size() < LargestProfile) {
            const std::size_t had = icc.size();
            icc.resize(had + 65536);
            z.next_out = icc.data() + had;
            z.avail_out = 65536;
            ret = inflate(&z, Z_NO_FLUSH);
            icc.resize(had + 65536 - z.avail_out);
            if (ret == Z_BUF_ERROR && z.avail_in == 0)
                break;
        }
        inflateEnd(&z);
        if (ret != Z_STREAM_END)
            return {};
        return icc;
    }
    return {};
}

std::optional<Picture> WithProfile(std::optional<Picture> picture, Bytes data,
                                   const DecodeOptions& options) {
    if (picture && options.iccProfile) {
        std::vector<std::uint8_t> icc = IccpProfile(data);
        if (!icc.empty())
            *options.iccProfile = std::move(icc);
    }
    return picture;
}

}  // namespace

std::optional<Picture> DecodePng(Bytes data, const DecodeOptions& options) {
    return WithProfile(DecodeWhole(data, options), data, options);
}

std::optional<Picture> DecodePngShrunk(Bytes data, const ShrinkChoice& choose,
                                       const DecodeOptions& options) {
    return WithProfile(DecodeAveraged(data, choose, options), data, options);
}

bool EncodePng(const Picture& picture, ByteSink sink) {
    if (picture.empty())
        return false;
    Writer w;
    return w.Write(picture, &sink);
}

std::vector<LibraryVersion> PngLibraryVersions() {
    return {{"libpng", png_get_libpng_ver(nullptr)}, {"zlib", zlibVersion()}};
}

}  // namespace image
