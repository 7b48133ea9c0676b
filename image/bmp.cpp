// Windows BMP files: our own reader for the common variants (palettes, RLE4/RLE8, bit fields,
// OS/2 and V4/V5 headers, top-down rows) and the writer of 24-bit uncompressed copies.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "image/bmp.h"
#include "image/codec.h"

namespace image {

namespace {

enum : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

std::uint32_t U16(Bytes d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8;
}
std::uint32_t U32(Bytes d, std::size_t at) {
    return U16(d, at) | U16(d, at + 2) << 16;
}

// One channel of a bit-field pixel: where it sits and how its values widen to 8 bits.
struct Channel {
    int shift = 0;
    std::uint32_t max = 0;  // largest value after shifting; 0 for an absent channel
    std::array<std::uint8_t, 256> widen{};

    // False for masks whose bits are not contiguous.
    bool Set(std::uint32_t mask) {
        if (mask == 0)
            return true;
        shift = std::countr_zero(mask);
        int bits = std::popcount(mask);
        if ((mask >> shift) != (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1))
            return false;
        if (bits > 8) {  // keep the top 8 bits
            shift += bits - 8;
            bits = 8;
        }
        max = (1u << bits) - 1;
        for (std::uint32_t v = 0; v <= max; ++v)
            widen[v] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
        return true;
    }
    std::uint8_t Of(std::uint32_t pixel) const { return max ? widen[(pixel >> shift) & max] : 0; }
};

struct BmpLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = Rgb;
    std::size_t dataOffset = 0;
    std::uint32_t masks[3] = {0, 0, 0};                // red, green, blue
    std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
};

std::nullopt_t Refuse(LoadOutcome* why, LoadOutcome outcome) {
    if (why)
        *why = outcome;
    return std::nullopt;
}

// What the info header says beyond the layout: the signed height, the palette's size and form,
// and where the palette starts.
struct InfoHeader {
    std::int64_t height = 0;
    std::uint32_t colorsUsed = 0;
    std::size_t paletteEntry = 4;
    std::size_t afterHeader = 0;
};

// Reads the info header of any size read (and the bit-field masks behind a 40-byte one) into `b`
// and `h`; Loaded, or why the file is refused.
LoadOutcome ReadInfoHeader(Bytes d, BmpLayout& b, InfoHeader& h) {
    const std::uint32_t headerSize = U32(d, 14);
    h.afterHeader = 14 + static_cast<std::size_t>(headerSize);
    if (headerSize == 12) {  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
        if (d.size() < 26)
            return LoadOutcome::Damaged;
        b.width = static_cast<int>(U16(d, 18));
        h.height = U16(d, 20);
        b.bitsPerPixel = static_cast<int>(U16(d, 24));
        h.paletteEntry = 3;
    } else if (headerSize >= 16 && headerSize <= 1024 && d.size() >= h.afterHeader) {
        // Windows 3.x, OS/2 2.x and V2..V5: the fields a shorter header lacks are 0.
        b.width = static_cast<std::int32_t>(U32(d, 18));
        h.height = static_cast<std::int32_t>(U32(d, 22));
        b.bitsPerPixel = static_cast<int>(U16(d, 28));
        b.compression = headerSize >= 20 ? U32(d, 30) : Rgb;
        h.colorsUsed = headerSize >= 36 ? U32(d, 46) : 0;
        // OS/2 2.x uses compression 3 and 4 for Huffman and RLE24, which we do not read.
        if (headerSize == 64 && b.compression > Rle4)
            return LoadOutcome::KindNotRead;
        if (b.compression == BitFields || b.compression == AlphaBitFields) {
            if (headerSize >= 52) {
                for (int i = 0; i < 3; ++i)
                    b.masks[i] = U32(d, 54 + 4 * i);
            } else if (headerSize == 40) {
                const std::size_t extra = b.compression == BitFields ? 12 : 16;
                if (d.size() < h.afterHeader + extra)
                    return LoadOutcome::Damaged;
                for (int i = 0; i < 3; ++i)
                    b.masks[i] = U32(d, h.afterHeader + 4 * i);
                h.afterHeader += extra;
            } else {
                return LoadOutcome::KindNotRead;
            }
        }
    } else {
        // A header of a known size cut short is damaged; one of another size is a kind not read.
        const bool known = headerSize >= 16 && headerSize <= 1024;
        return known ? LoadOutcome::Damaged : LoadOutcome::KindNotRead;
    }
    return LoadOutcome::Loaded;
}

// Whether the depth and the compression go together, with the default masks of plain 16- and
// 32-bit pixels set; Loaded, or why the file is refused.
LoadOutcome CheckPixelFormat(BmpLayout& b) {
    switch (b.compression) {
        case Rgb:
            if (b.bitsPerPixel != 1 && b.bitsPerPixel != 2 && b.bitsPerPixel != 4 &&
                b.bitsPerPixel != 8 && b.bitsPerPixel != 16 && b.bitsPerPixel != 24 &&
                b.bitsPerPixel != 32)
                return LoadOutcome::KindNotRead;
            if (b.bitsPerPixel == 16) {
                b.masks[0] = 0x7C00;
                b.masks[1] = 0x03E0;
                b.masks[2] = 0x001F;
            } else if (b.bitsPerPixel == 32) {
                b.masks[0] = 0xFF0000;
                b.masks[1] = 0x00FF00;
                b.masks[2] = 0x0000FF;
            }
            return LoadOutcome::Loaded;
        case Rle8:
        case Rle4:
            // Run-length data are always stored bottom-up.
            if (b.bitsPerPixel != (b.compression == Rle8 ? 8 : 4) || b.topDown)
                return LoadOutcome::Damaged;
            return LoadOutcome::Loaded;
        case BitFields:
        case AlphaBitFields:
            if (b.bitsPerPixel != 16 && b.bitsPerPixel != 32)
                return LoadOutcome::KindNotRead;
            if (b.bitsPerPixel == 16)
                for (std::uint32_t m : b.masks)
                    if (m > 0xFFFF)
                        return LoadOutcome::Damaged;
            return LoadOutcome::Loaded;
        default:
            return LoadOutcome::KindNotRead;
    }
}

// Whether the pixel data can cover the picture, asked before any pixel memory is taken.
bool DataCanCover(Bytes d, const BmpLayout& b) {
    // Uncompressed rows that the file cannot hold make it a damaged file; saying so here keeps a
    // few hundred bytes from claiming a gigabyte. The last row may lack its padding.
    if (b.compression != Rle8 && b.compression != Rle4) {
        const std::uint64_t bits =
            static_cast<std::uint64_t>(b.width) * static_cast<unsigned>(b.bitsPerPixel);
        const std::uint64_t rowBytes = (bits + 31) / 32 * 4;
        return b.dataOffset + rowBytes * static_cast<std::uint64_t>(b.height - 1) +
                   (bits + 7) / 8 <=
               d.size();
    }
    // Run-length data may leave pixels unset (row ends, moves, an early end), so a 60-byte file
    // could claim a quarter of a gigapixel of nothing. Encoders write every pixel as part of a
    // run, at most 255 pixels per two bytes; data that could not cover the picture that way are
    // refused like any other bomb.
    const std::uint64_t runs = (d.size() - b.dataOffset + 1) / 2;
    return static_cast<std::uint64_t>(b.width) * static_cast<std::uint64_t>(b.height) <= runs * 255;
}

// The palette of a picture of up to 8 bits a pixel.
void ReadPalette(Bytes d, const InfoHeader& h, BmpLayout& b) {
    const std::size_t most = std::size_t{1} << b.bitsPerPixel;
    std::size_t count = h.colorsUsed == 0 || h.colorsUsed > most ? most : h.colorsUsed;
    // Entries that would run into the pixel data are missing; their pixels come out black.
    count = std::min(count, (b.dataOffset - h.afterHeader) / h.paletteEntry);
    b.palette.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = h.afterHeader + i * h.paletteEntry;
        b.palette[i] = {d[at + 2], d[at + 1], d[at]};
    }
}

std::optional<BmpLayout> ParseLayout(Bytes d, const PixelLimits& limits, LoadOutcome* why) {
    if (d.size() < 18 || d[0] != 'B' || d[1] != 'M')
        return Refuse(why, LoadOutcome::Damaged);
    BmpLayout b;
    InfoHeader h;
    if (const LoadOutcome header = ReadInfoHeader(d, b, h); header != LoadOutcome::Loaded)
        return Refuse(why, header);
    if (h.height < 0) {
        b.topDown = true;
        h.height = -h.height;
    }
    if (b.width <= 0 || h.height == 0)
        return Refuse(why, LoadOutcome::Damaged);
    if (!FitsLimits(b.width, h.height, limits))
        return Refuse(why, LoadOutcome::TooLarge);
    b.height = static_cast<int>(h.height);
    if (const LoadOutcome format = CheckPixelFormat(b); format != LoadOutcome::Loaded)
        return Refuse(why, format);
    b.dataOffset = U32(d, 10);
    if (b.dataOffset < h.afterHeader || b.dataOffset >= d.size() || !DataCanCover(d, b))
        return Refuse(why, LoadOutcome::Damaged);
    if (b.bitsPerPixel <= 8)
        ReadPalette(d, h, b);
    return b;
}

// Palette lookup; an index beyond the palette gives black.
void PutIndex(const BmpLayout& b, std::uint8_t* px, unsigned index) {
    if (index < b.palette.size()) {
        std::memcpy(px, b.palette[index].data(), 3);
    } else {
        px[0] = px[1] = px[2] = 0;
    }
}

bool DecodeRows(Bytes d, const BmpLayout& b, Picture& pic) {
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(b.width) * static_cast<unsigned>(b.bitsPerPixel) + 31) / 32 * 4;
    // ParseLayout has made sure that the file holds every row.
    Channel ch[3];
    if (b.bitsPerPixel >= 16 && b.bitsPerPixel != 24)
        for (int i = 0; i < 3; ++i)
            if (!ch[i].Set(b.masks[i]))
                return false;
    const unsigned bpp = static_cast<unsigned>(b.bitsPerPixel);
    for (int r = 0; r < b.height; ++r) {
        const std::uint8_t* src =
            d.data() + b.dataOffset + rowBytes * static_cast<std::uint64_t>(r);
        std::uint8_t* out = pic.row(b.topDown ? r : b.height - 1 - r);
        switch (bpp) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const unsigned perByte = 8 / bpp;
                const unsigned mask = (1u << bpp) - 1;
                for (int x = 0; x < b.width; ++x) {
                    const unsigned byte = src[static_cast<unsigned>(x) / perByte];
                    const unsigned shift = 8 - bpp * (static_cast<unsigned>(x) % perByte + 1);
                    PutIndex(b, out + 3 * x, (byte >> shift) & mask);
                }
                break;
            }
            case 16:
                for (int x = 0; x < b.width; ++x) {
                    const std::uint32_t v = src[2 * x] | static_cast<std::uint32_t>(src[2 * x + 1])
                                                             << 8;
                    out[3 * x] = ch[0].Of(v);
                    out[3 * x + 1] = ch[1].Of(v);
                    out[3 * x + 2] = ch[2].Of(v);
                }
                break;
            case 24:
                for (int x = 0; x < b.width; ++x) {
                    out[3 * x] = src[3 * x + 2];
                    out[3 * x + 1] = src[3 * x + 1];
                    out[3 * x + 2] = src[3 * x];
                }
                break;
            case 32:
                for (int x = 0; x < b.width; ++x) {
                    const std::uint8_t* q = src + 4 * x;
                    const std::uint32_t v = q[0] | static_cast<std::uint32_t>(q[1]) << 8 |
                                            static_cast<std::uint32_t>(q[2]) << 16 |
                                            static_cast<std::uint32_t>(q[3]) << 24;
                    out[3 * x] = ch[0].Of(v);
                    out[3 * x + 1] = ch[1].Of(v);
                    out[3 * x + 2] = ch[2].Of(v);
                }
                break;
        }
    }
    return true;
}

// Run-length data. Pixels the data never reach stay black; runs past a row's end are cut at
// the edge, and the data end where they would leave the picture or the file.
void DecodeRle(Bytes d, const BmpLayout& b, Picture& pic) {
    std::memset(pic.data(), 0, pic.byteSize());
    const bool four = b.compression == Rle4;
    int x = 0;
    int y = 0;  // counted from the bottom row
    auto put = [&](unsigned index) {
        if (x < b.width)
            PutIndex(b, pic.row(b.height - 1 - y) + 3 * x++, index);
    };
    std::size_t p = b.dataOffset;
    const std::size_t end = d.size();
    while (p + 1 < end && y < b.height) {
        const unsigned count = d[p];
        const unsigned value = d[p + 1];
        p += 2;
        if (count > 0) {
            const unsigned n = std::min<unsigned>(count, static_cast<unsigned>(b.width - x));
            for (unsigned i = 0; i < n; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) {  // end of row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // move right and up
            if (p + 1 >= end)
                break;
            x = std::min(b.width, x + static_cast<int>(d[p]));
            y += d[p + 1];
            p += 2;
        } else {  // literal run, padded to 16 bits
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t avail = std::min(bytes, end - p);
            const unsigned n =
                std::min<unsigned>({value, static_cast<unsigned>(four ? avail * 2 : avail),
                                    static_cast<unsigned>(b.width - x)});
            for (unsigned i = 0; i < n; ++i)
                put(four ? (i % 2 == 0 ? d[p + i / 2] >> 4 : d[p + i / 2] & 15) : d[p + i]);
            p += (bytes + 1) & ~std::size_t{1};
        }
    }
}

}  // namespace

bool SniffBmp(Bytes data) {
    return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

std::optional<PictureHeader> ReadBmpHeader(Bytes data, const PixelLimits& limits,
                                           LoadOutcome* why) {
    const auto b = ParseLayout(data, limits, why);
    if (!b)
        return std::nullopt;
    return PictureHeader{Codec::Bmp, b->width, b->height, 1};
}

std::optional<Picture> DecodeBmp(Bytes data, const DecodeOptions& options) {
    const auto b = ParseLayout(data, options.limits, nullptr);
    // The rows are read in place from the caller's bytes: the picture is all the memory taken.
    if (!b || !ReserveDecode(options, PictureBytes(b->width, b->height), b->width, b->height))
        return std::nullopt;
    auto pic = Picture::Make(b->width, b->height);
    if (!pic)
        return std::nullopt;
    if (b->compression == Rle8 || b->compression == Rle4) {
        DecodeRle(data, *b, *pic);
    } else if (!DecodeRows(data, *b, *pic)) {
        return std::nullopt;
    }
    return pic;
}

bool EncodeBmp(const Picture& picture, ByteSink sink) {
    if (picture.empty())
        return false;
    const std::uint64_t w = static_cast<std::uint64_t>(picture.width());
    const std::uint64_t rowSize = 3 * w + w % 4;
    const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(picture.height());
    if (54 + imageSize > 0xFFFFFFFFu)  // the header's 32-bit size fields could not say it
        return false;
    std::uint8_t h[54] = {};
    auto put16 = [&](int at, std::uint32_t v) {
        h[at] = static_cast<std::uint8_t>(v);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](int at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, static_cast<std::uint32_t>(54 + imageSize));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(picture.width()));
    put32(22, static_cast<std::uint32_t>(picture.height()));
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<std::uint32_t>(imageSize));
    if (!sink.Put(h, sizeof h))
        return false;
    std::vector<std::uint8_t> row(rowSize, 0);
    for (int y = picture.height() - 1; y >= 0; --y) {
        const std::uint8_t* src = picture.row(y);
        for (std::uint64_t x = 0; x < w; ++x) {
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
        if (!sink.Put(row.data(), row.size()))
            return false;
    }
    return true;
}

}  // namespace image
