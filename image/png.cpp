// PNG through libpng: decoding from a buffer to 8-bit RGB (palette and grey expanded, 16 bits
// reduced, alpha and transparency dropped without blending, every interlace pass read) and
// encoding 8-bit RGB with filter None at zlib level 9 and no chunks beyond IHDR, IDAT and IEND.
//
// libpng's errors end in png_longjmp; each setjmp sits in a small member function with plain
// locals, while the wrappers that own libpng's structs live in the callers' frames.
#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "image/codec.h"

namespace image {

namespace {

struct Source {
    Bytes data;
    std::size_t at = 0;
};

[[noreturn]] void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

void ReadFromSource(png_structp png, png_bytep out, png_size_t size) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (size > s->data.size() - s->at)
        png_error(png, "truncated");
    std::memcpy(out, s->data.data() + s->at, size);
    s->at += size;
}

void WriteToSink(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<ByteSink*>(png_get_io_ptr(png));
    if (!sink->write(sink->context, data, size))
        png_error(png, "write failed");
}

void NoFlush(png_structp) {}

// Sizes up to the PNG maximum pass libpng's own check; ours (FitsLimits) decides.
constexpr png_uint_32 kLargest = 0x7FFFFFFF;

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
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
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
        if (!png_ || !info_ || setjmp(png_jmpbuf(png_)))
            return false;
        png_set_read_fn(png_, source, ReadFromSource);
        png_set_user_limits(png_, kLargest, kLargest);
        // No ancillary chunk but tRNS changes what we deliver. libpng would buffer (and clear)
        // each of these whole before looking at it, a gigabyte for a hostile 60-byte file;
        // skipped, they cost nothing.
        static const png_byte kSkipped[] =
            "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
            "sRGB\0sTER\0tEXt\0tIME\0zTXt";
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kSkipped,
                                    static_cast<int>(sizeof kSkipped / 5));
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

    bool ReadImage(png_bytepp rows) {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_read_image(png_, rows);
        return true;
    }

    // Reads a non-interlaced picture one row at a time into `row`, handing each on to `scaler`.
    bool ReadRows(png_bytep row, png_uint_32 height, AreaScaler* scaler) {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png_, row, nullptr);
            scaler->PushRow(row);
        }
        return true;
    }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Row buffers as large as a hostile header asks for: nothing, rather than an exception, when the
// memory cannot be had.
std::unique_ptr<std::uint8_t[]> Buffer(std::size_t bytes) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

// Rows of 8-bit RGB and RGBA files without interlacing, the kind nearly every photograph is
// saved as, skip libpng's row machinery on the shrinking path: the chunks after the header are
// read here (each chunk's CRC checked as libpng does), inflated with zlib and unfiltered a pixel
// at a time with SSE2, whose byte-wise loop in libpng took half of the decode.
std::uint32_t GetBe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

#if defined(__SSE2__)
// Always four bytes, also for three-byte pixels: the rows have room after their end, and the
// fourth lane is never stored. (Assembling three bytes through memory stalls every pixel.)
__m128i LoadPixel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <int Bpp>
void StorePixel(std::uint8_t* p, __m128i v) {
    const auto x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    if constexpr (Bpp == 4) {
        std::memcpy(p, &x, 4);
    } else {
        const auto low = static_cast<std::uint16_t>(x);
        std::memcpy(p, &low, 2);
        p[2] = static_cast<std::uint8_t>(x >> 16);
    }
}
#endif

// Undoes one row's filter; `prior` is the row above, unfiltered (zeros for the first row).
template <int Bpp>
bool Unfilter(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
    switch (type) {
        case 0:
            return true;
        case 1:  // Sub
            for (std::size_t i = Bpp; i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - Bpp]);
            return true;
        case 2:  // Up
            for (std::size_t i = 0; i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
            return true;
        case 3: {  // Average
#if defined(__SSE2__)
            __m128i a = _mm_setzero_si128();
            const __m128i one = _mm_set1_epi8(1);
            for (std::size_t i = 0; i < n; i += Bpp) {
                const __m128i b = LoadPixel(prior + i);
                // pavgb rounds up; the filter's mean rounds down.
                const __m128i mean =
                    _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
                a = _mm_add_epi8(LoadPixel(row + i), mean);
                StorePixel<Bpp>(row + i, a);
            }
#else
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned a = i >= Bpp ? row[i - Bpp] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] + ((a + prior[i]) >> 1));
            }
#endif
            return true;
        }
        case 4: {  // Paeth
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            __m128i a = zero;
            __m128i c = zero;
            for (std::size_t i = 0; i < n; i += Bpp) {
                const __m128i b = _mm_unpacklo_epi8(LoadPixel(prior + i), zero);
                const __m128i x = _mm_unpacklo_epi8(LoadPixel(row + i), zero);
                const __m128i bc = _mm_sub_epi16(b, c);
                const __m128i ac = _mm_sub_epi16(a, c);
                const __m128i sum = _mm_add_epi16(bc, ac);
                const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
                const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
                const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
                const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                const __m128i useC = _mm_cmpgt_epi16(pb, pc);
                const __m128i bOrC =
                    _mm_or_si128(_mm_and_si128(useC, c), _mm_andnot_si128(useC, b));
                const __m128i pred =
                    _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
                const __m128i out = _mm_and_si128(_mm_add_epi16(x, pred), _mm_set1_epi16(0xFF));
                StorePixel<Bpp>(row + i, _mm_packus_epi16(out, out));
                a = out;
                c = b;
            }
#else
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= Bpp ? row[i - Bpp] : 0;
                const int b = prior[i];
                const int c = i >= Bpp ? prior[i - Bpp] : 0;
                const int pa = std::abs(b - c);
                const int pb = std::abs(a - c);
                const int pc = std::abs(a + b - 2 * c);
                const int pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
                row[i] = static_cast<std::uint8_t>(row[i] + pred);
            }
#endif
            return true;
        }
        default:
            return false;
    }
}

// The IDAT chunks of a file held in memory, from the first one's data on, fed to zlib.
class IdatStream {
  public:
    IdatStream(Bytes data, std::size_t at) : data_(data), at_(at) {}
    ~IdatStream() {
        if (open_)
            inflateEnd(&z_);
    }
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;

    // `at` must follow the first IDAT chunk's length and type.
    bool Open() {
        if (at_ < 8 || std::memcmp(data_.data() + at_ - 4, "IDAT", 4) != 0)
            return false;
        at_ -= 8;
        open_ = inflateInit(&z_) == Z_OK;
        return open_;
    }

    // Fills `out` completely; false when the data end, are damaged or fail a CRC.
    bool Read(std::uint8_t* out, std::size_t size) {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(size);
        while (z_.avail_out > 0) {
            if (ended_ || (z_.avail_in == 0 && NextChunk() != Next::Data))
                return false;
            const int ret = inflate(&z_, Z_NO_FLUSH);
            ended_ = ret == Z_STREAM_END;
            if (ret != Z_OK && !ended_)
                return false;
        }
        return true;
    }

    // After the last row: the rest of the stream is read as libpng reads it, so a CRC error in
    // the chunks it still covers fails the load; surplus or damaged data past the rows do not.
    bool Finish() {
        std::uint8_t spare[64];
        while (!ended_) {
            z_.next_out = spare;
            z_.avail_out = sizeof spare;
            if (z_.avail_in == 0) {
                const Next next = NextChunk();
                if (next != Next::Data)
                    return next == Next::End;
            }
            const int ret = inflate(&z_, Z_NO_FLUSH);
            if (ret != Z_OK || z_.avail_out != sizeof spare)
                return true;
        }
        return true;
    }

  private:
    bool NextIdatFollows() const {
        return data_.size() - at_ >= 12 && std::memcmp(data_.data() + at_ + 4, "IDAT", 4) == 0;
    }

    enum class Next { Data, End, Bad };

    // Steps to the next IDAT chunk with data, checking its CRC first.
    Next NextChunk() {
        while (NextIdatFollows()) {
            const std::size_t length = GetBe32(data_.data() + at_);
            if (length > 0x7FFFFFFF || data_.size() - at_ - 12 < length)
                return Next::Bad;
            const std::uint8_t* type = data_.data() + at_ + 4;
            const uLong crc = crc32(0, type, static_cast<uInt>(length + 4));
            if (crc != GetBe32(type + 4 + length))
                return Next::Bad;
            at_ += 12 + length;
            if (length > 0) {
                z_.next_in = const_cast<Bytef*>(type + 4);  // zlib only reads it
                z_.avail_in = static_cast<uInt>(length);
                return Next::Data;
            }
        }
        return Next::End;
    }

    Bytes data_;
    std::size_t at_;
    z_stream z_{};
    bool open_ = false;
    bool ended_ = false;  // zlib saw the end of the stream
};

// Streams the rows of a non-interlaced 8-bit RGB (Bpp 3) or RGBA (Bpp 4) picture into `scaler`.
template <int Bpp>
bool StreamRows(IdatStream& idat, std::uint32_t width, std::uint32_t height, AreaScaler& scaler) {
    const std::size_t n = std::size_t{width} * Bpp;
    // Two rows, each with its filter byte in front and room for a pixel read past its end.
    const auto rows = Buffer(2 * (n + 8));
    const auto rgb = Buffer(Bpp == 3 ? 1 : std::size_t{width} * 3 + 1);
    if (!rows || !rgb)
        return false;
    std::memset(rows.get(), 0, 2 * (n + 8));
    std::uint8_t* current = rows.get();
    std::uint8_t* prior = rows.get() + n + 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!idat.Read(current, n + 1) || !Unfilter<Bpp>(current[0], current + 1, prior + 1, n))
            return false;
        if (Bpp == 3) {
            scaler.PushRow(current + 1);
        } else {
            const std::uint8_t* in = current + 1;
            // Four bytes a pixel, the fourth overwritten by the next (the last by the spare).
            for (std::uint32_t x = 0; x < width; ++x, in += 4)
                std::memcpy(rgb.get() + 3 * std::size_t{x}, in, 4);
            scaler.PushRow(rgb.get());
        }
        std::swap(current, prior);
    }
    return idat.Finish();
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
        if (!png_ || !info_ || setjmp(png_jmpbuf(png_)))
            return false;
        png_set_write_fn(png_, sink, WriteToSink, NoFlush);
        png_set_user_limits(png_, kLargest, kLargest);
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

}  // namespace

std::optional<PictureHeader> ReadPngHeader(Bytes data, const PixelLimits& limits) {
    Reader r;
    Source source{data};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!r.ReadInfo(&source, &width, &height) || !FitsLimits(width, height, limits))
        return std::nullopt;
    return PictureHeader{Codec::Png, static_cast<int>(width), static_cast<int>(height), 1};
}

std::optional<Picture> DecodePng(Bytes data, const DecodeOptions& options) {
    Reader r;
    Source source{data};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!r.ReadInfo(&source, &width, &height) || !FitsLimits(width, height, options.limits) ||
        !PixelDataCanHold(data, width, height, r.StoredBitsPerPixel()) || !r.SetTransforms(width))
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
    return pic;
}

std::optional<Picture> DecodePngShrunk(Bytes data, int width, int height,
                                       const DecodeOptions& options) {
    if (!FitsLimits(width, height, options.limits))
        return std::nullopt;
    Reader r;
    Source source{data};
    png_uint_32 sourceWidth = 0;
    png_uint_32 sourceHeight = 0;
    if (!r.ReadInfo(&source, &sourceWidth, &sourceHeight) ||
        !FitsLimits(sourceWidth, sourceHeight, options.limits) ||
        !PixelDataCanHold(data, sourceWidth, sourceHeight, r.StoredBitsPerPixel()))
        return std::nullopt;
    if (r.Interlaced()) {
        // The passes fill the rows in seven sweeps, so every row is only complete at the end.
        auto whole = DecodePng(data, options);
        if (!whole)
            return std::nullopt;
        return ScaleSmooth(*whole, width, height, options.limits);
    }
    auto scaler = AreaScaler::Make(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight),
                                   width, height, options.limits);
    if (!scaler)
        return std::nullopt;
    const int bpp = r.PlainBytesPerPixel();
    if (bpp == 3 || bpp == 4) {
        IdatStream idat(data, source.at);
        if (idat.Open()) {
            if (!(bpp == 3 ? StreamRows<3>(idat, sourceWidth, sourceHeight, *scaler)
                           : StreamRows<4>(idat, sourceWidth, sourceHeight, *scaler)))
                return std::nullopt;
            return scaler->Finish();
        }
    }
    if (!r.SetTransforms(sourceWidth))
        return std::nullopt;
    const auto row = Buffer(std::size_t{sourceWidth} * 3);
    if (!row || !r.ReadRows(row.get(), sourceHeight, &*scaler))
        return std::nullopt;
    return scaler->Finish();
}

bool EncodePng(const Picture& picture, ByteSink sink) {
    if (picture.empty())
        return false;
    Writer w;
    return w.Write(picture, &sink);
}

}  // namespace image
