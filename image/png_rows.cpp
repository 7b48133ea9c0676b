// The streamed row decoder for plain PNG files: the IDAT chunks inflated with zlib and each row
// unfiltered with SSE2, handed to the area average one row at a time.
#include "image/png_rows.h"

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

namespace image {

namespace {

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

    enum class Got { All, Ended, Damaged };

    // Fills `out` completely; Ended when the data end first (the compressed stream, the IDAT
    // chunks or the file), Damaged when they fail a CRC or do not inflate.
    Got Read(std::uint8_t* out, std::size_t size) {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(size);
        while (z_.avail_out > 0) {
            if (ended_)
                return Got::Ended;
            if (z_.avail_in == 0) {
                const Next next = NextChunk();
                if (next != Next::Data)
                    return next == Next::End ? Got::Ended : Got::Damaged;
            }
            const int ret = inflate(&z_, Z_NO_FLUSH);
            ended_ = ret == Z_STREAM_END;
            if (ret != Z_OK && !ended_)
                return Got::Damaged;
        }
        return Got::All;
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
        return data_.size() - at_ >= 8 && std::memcmp(data_.data() + at_ + 4, "IDAT", 4) == 0;
    }

    enum class Next { Data, End, Bad };

    // Steps to the next IDAT chunk with data, checking its CRC first. A chunk that the file's end
    // cuts is read as far as it goes, with no CRC to check, as libpng reads it; then the data end.
    Next NextChunk() {
        while (!cut_ && NextIdatFollows()) {
            const std::size_t length = GetBe32(data_.data() + at_);
            if (length > 0x7FFFFFFF)
                return Next::Bad;
            const std::uint8_t* type = data_.data() + at_ + 4;
            const std::size_t held = data_.size() - at_ - 8;  // after the length and type
            if (held < length + 4) {
                cut_ = true;
                if (held == 0)
                    return Next::End;
                z_.next_in = const_cast<Bytef*>(type + 4);  // zlib only reads it
                z_.avail_in = static_cast<uInt>(std::min(held, length));
                return Next::Data;
            }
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
    bool cut_ = false;    // the last chunk was cut by the file's end
};

// Streams the rows of a non-interlaced 8-bit RGB (Bpp 3) or RGBA (Bpp 4) picture into `scaler`.
// When the data end early, grey rows stand in for the rest.
template <int Bpp>
RowStream StreamRows(IdatStream& idat, std::uint32_t width, std::uint32_t height,
                     AreaScaler& scaler) {
    const std::size_t n = std::size_t{width} * Bpp;
    // Two rows, each with its filter byte in front and room for a pixel read past its end.
    const auto rows = Buffer(2 * (n + 8));
    const auto rgb = Buffer(std::size_t{width} * 3 + 1);
    if (!rows || !rgb)
        return RowStream::Failed;
    std::memset(rows.get(), 0, 2 * (n + 8));
    std::uint8_t* current = rows.get();
    std::uint8_t* prior = rows.get() + n + 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        const IdatStream::Got got = idat.Read(current, n + 1);
        if (got == IdatStream::Got::Ended) {
            std::memset(rgb.get(), Picture::Grey, std::size_t{width} * 3);
            for (; y < height; ++y)
                scaler.PushRow(rgb.get());
            return RowStream::CutShort;
        }
        if (got != IdatStream::Got::All || !Unfilter<Bpp>(current[0], current + 1, prior + 1, n))
            return RowStream::Failed;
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
    return idat.Finish() ? RowStream::Done : RowStream::Failed;
}

}  // namespace

RowStream StreamPlainRows(Bytes data, std::size_t idatAt, int bytesPerPixel, std::uint32_t width,
                          std::uint32_t height, AreaScaler& scaler) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return RowStream::NotStreamed;
    IdatStream idat(data, idatAt);
    if (!idat.Open())
        return RowStream::NotStreamed;
    return bytesPerPixel == 3 ? StreamRows<3>(idat, width, height, scaler)
                              : StreamRows<4>(idat, width, height, scaler);
}

}  // namespace image
