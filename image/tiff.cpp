// TIFF through libtiff, from a buffer: the first page, in strips or tiles, fed band by band into
// the streamed average when it shrinks. RGB, grey and CMYK of 8 or 16 bits are read as stored;
// every other kind (palette, separate planes, YCbCr, bilevel) through libtiff's RGBA reader. The
// Orientation tag is applied as EXIF's is for JPEG. libtiff's messages are printed nowhere; those
// it gives while it reads the pixels mark the picture as cut short, and the rows it did not write
// stay grey.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "image/colour.h"
#include "image/exif.h"
#include "image/scale.h"
#include "image/tiff.h"

namespace image {

namespace {

struct Source {
    Bytes data;
    std::uint64_t at = 0;
};

tmsize_t ReadProc(thandle_t h, void* out, tmsize_t size) {
    auto* s = static_cast<Source*>(h);
    if (size <= 0 || s->at >= s->data.size())
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), s->data.size() - s->at);
    std::memcpy(out, s->data.data() + s->at, n);
    s->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<Source*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->at;
    else if (whence == SEEK_END)
        base = s->data.size();
    // Offsets beyond the file are kept; reads there give nothing.
    s->at = base + offset;
    return s->at;
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t h) {
    return static_cast<Source*>(h)->data.size();
}

int NoMap(thandle_t, void**, toff_t*) {
    return 0;
}

void NoUnmap(thandle_t, void*, toff_t) {}

// What libtiff said while it read the pixels. It reports a strip or tile it could not read, and
// one whose JPEG data hold fewer rows than the strip, with a message, leaving the rest of our
// buffer as it was: both leave rows it did not write.
struct Messages {
    bool readingPixels = false;
    bool missed = false;
};

// Warnings about data that are read whole all the same: an unusual but readable JPEG strip,
// LZW or PackBits data that end without their end code once every row is there (a row that is
// not there comes as an error of its own), surplus data thrown away.
bool Harmless(const char* format) {
    static const char* const Known[] = {
        "The JPEG strip/tile is encoded with progressive mode",
        "JPEG strip size exceeds expected dimensions",
        "Old-style LZW codes",
        "not terminated with EOI code",
        "Terminating PackBitsDecode due to lack of data",
        "bytes to avoid buffer overrun",
    };
    for (const char* known : Known) {
        if (format && std::strstr(format, known))
            return true;
    }
    return false;
}

// Handled: libtiff prints nothing and calls no process-wide handler.
int NoteError(TIFF*, void* user, const char*, const char*, va_list) {
    auto* messages = static_cast<Messages*>(user);
    if (messages && messages->readingPixels)
        messages->missed = true;
    return 1;
}

int NoteWarning(TIFF*, void* user, const char*, const char* format, va_list) {
    auto* messages = static_cast<Messages*>(user);
    if (messages && messages->readingPixels && !Harmless(format))
        messages->missed = true;
    return 1;
}

// Marks the pixel reads while it lives.
struct ReadingPixels {
    Messages& messages;
    explicit ReadingPixels(Messages& m) : messages(m) { messages.readingPixels = true; }
    ~ReadingPixels() { messages.readingPixels = false; }
    ReadingPixels(const ReadingPixels&) = delete;
    ReadingPixels& operator=(const ReadingPixels&) = delete;
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// `messages`, when not null, hears what libtiff says about this file, on whatever thread it reads.
TiffPtr Open(Source& source, const PixelLimits& limits, Messages* messages = nullptr) {
    if (!SniffTiff(source.data))
        return nullptr;
    const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), NoteError, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), NoteWarning, messages);
    // No single block of libtiff's own beyond what a picture of the limits could need.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options.get(),
        static_cast<tmsize_t>(std::min<std::uint64_t>(limits.maxBytes / 3 * 8, INT64_MAX / 2)));
    // "m": read through the procedures above, never into a mapping of the caller's bytes.
    return TiffPtr(TIFFClientOpenExt("picture", "rm", &source, ReadProc, WriteProc, SeekProc,
                                     CloseProc, SizeProc, NoMap, NoUnmap, options.get()));
}

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int orientation = 1;
};

bool ReadLayout(TIFF* tif, const PixelLimits& limits, Layout* layout, LoadOutcome* why = nullptr) {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint16_t orientation = 1;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) {
        if (why)
            *why = LoadOutcome::Damaged;
        return false;
    }
    if (!FitsLimits(w, h, limits)) {
        if (why)
            *why = LoadOutcome::TooLarge;
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    layout->width = w;
    layout->height = h;
    layout->orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    return true;
}

std::unique_ptr<std::uint8_t[]> Buffer(std::uint64_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX)
        return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow)
                                               std::uint8_t[static_cast<std::size_t>(bytes)]);
}

// Where the rows go: a whole picture, or the streamed average.
struct RowSink {
    Picture* picture = nullptr;
    AreaScaler* scaler = nullptr;
    std::uint32_t next = 0;

    void Push(const std::uint8_t* rgb, std::uint32_t width) {
        if (picture)
            std::memcpy(picture->row(static_cast<int>(next)), rgb, std::size_t{width} * 3);
        else
            scaler->PushRow(rgb);
        ++next;
    }
};

// The kinds read as stored, 8 or 16 bits a sample.
enum class Plain { No, Rgb, Grey, Cmyk };

Plain PlainKind(TIFF* tif) {
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || (bits != 8 && bits != 16) ||
        planar != PLANARCONFIG_CONTIG)
        return Plain::No;
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && samples == 3 &&
        bits == 8) {
        // libjpeg turns JPEG-compressed YCbCr into RGB on the way.
        if (TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            return Plain::Rgb;
        return Plain::No;
    }
    if (photometric == PHOTOMETRIC_RGB && samples >= 3)
        return Plain::Rgb;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples >= 1)
        return Plain::Grey;
    std::uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    if (photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && samples >= 4)
        return Plain::Cmyk;
    return Plain::No;
}

// One stored row of `samples` bytes a pixel to RGB.
void ToRgb(Plain kind, const std::uint8_t* in, int samples, std::uint32_t width,
           const CmykToSrgb* cmykProfile, std::uint8_t* cmykScratch, std::uint8_t* out) {
    switch (kind) {
        case Plain::Rgb:
            for (std::uint32_t x = 0; x < width; ++x, in += samples, out += 3)
                std::memcpy(out, in, 3);
            break;
        case Plain::Grey:
            for (std::uint32_t x = 0; x < width; ++x, in += samples, out += 3)
                out[0] = out[1] = out[2] = in[0];
            break;
        case Plain::Cmyk:
            if (cmykProfile) {
                const std::uint8_t* from = in;
                if (samples != 4) {
                    for (std::uint32_t x = 0; x < width; ++x)
                        std::memcpy(cmykScratch + 4 * std::size_t{x}, in + samples * std::size_t{x},
                                    4);
                    from = cmykScratch;
                }
                cmykProfile->Convert(from, out, width);
                break;
            }
            // Without a profile: the plain formula, 0 meaning no ink.
            for (std::uint32_t x = 0; x < width; ++x, in += samples, out += 3) {
                const unsigned k = 255u - in[3];
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<std::uint8_t>((255u - in[c]) * k / 255u);
            }
            break;
        case Plain::No:
            break;
    }
}

std::vector<std::uint8_t> IccOf(TIFF* tif) {
    std::uint32_t size = 0;
    void* bytes = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &bytes) || !bytes || size == 0)
        return {};
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return std::vector<std::uint8_t>(p, p + size);
}

// Fills `pixels` stored pixels of `samples` samples each (8 or 16 bits, in the machine's order)
// with what reads as mid-grey: 128 in every channel, for CMYK no colour ink and half the black.
void FillGrey(std::uint8_t* out, std::uint64_t pixels, Plain kind, int samples, int sampleBytes) {
    std::vector<std::uint8_t> pixel(static_cast<std::size_t>(samples) * sampleBytes);
    for (int s = 0; s < samples; ++s) {
        const unsigned v8 = kind != Plain::Cmyk ? 128 : s == 3 ? 127 : 0;
        if (sampleBytes == 2) {
            const auto v16 = static_cast<std::uint16_t>(v8 * 257);
            std::memcpy(pixel.data() + 2 * s, &v16, 2);
        } else {
            pixel[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(v8);
        }
    }
    for (std::uint64_t i = 0; i < pixels; ++i, out += pixel.size())
        std::memcpy(out, pixel.data(), pixel.size());
}

// Reads every stored row of a picture of a plain kind into `sink`, in bands of one strip or one
// row of tiles. A strip or tile that libtiff cannot read, or reads only in part, leaves its rows
// grey and is noted in `messages`; false only when not one of them could be read.
// A plain picture's stored rows, read by strip or by tile, turned to RGB and handed to the sink.
// What libtiff cannot deliver comes out grey.
struct PlainRows {
    TIFF* tif;
    Plain kind;
    const Layout& layout;
    const CmykToSrgb* cmykProfile;
    RowSink& sink;
    Messages& messages;
    std::uint16_t samples = 1;
    std::uint64_t sampleBytes = 1;
    std::uint64_t rowBytes = 0;
    std::unique_ptr<std::uint8_t[]> rgb{};
    std::unique_ptr<std::uint8_t[]> scratch{};
    std::unique_ptr<std::uint8_t[]> narrow{};
    bool anyRead = false;

    // One stored row to RGB; 16-bit samples (in the machine's order, as libtiff delivers them)
    // are rounded to 8 bits first.
    void Convert(const std::uint8_t* row) {
        if (sampleBytes == 2) {
            for (std::uint64_t i = 0; i < std::uint64_t{layout.width} * samples; ++i) {
                std::uint16_t v;
                std::memcpy(&v, row + 2 * i, 2);
                narrow[i] = static_cast<std::uint8_t>((v + 128u) / 257u);
            }
            row = narrow.get();
        }
        ToRgb(kind, row, samples, layout.width, cmykProfile, scratch.get(), rgb.get());
        sink.Push(rgb.get(), layout.width);
    }

    void Grey(std::uint8_t* buffer, std::uint64_t bytes) const {
        FillGrey(buffer, bytes / (samples * sampleBytes), kind, samples,
                 static_cast<int>(sampleBytes));
    }

    // Notes what libtiff gave of a strip or tile of `bytes` bytes. Newer libtiff clears the whole
    // buffer when it cannot read a strip or tile at all, and may have written less than asked:
    // whatever it did not deliver is made grey again.
    void Delivered(std::uint8_t* buffer, tmsize_t got, std::uint64_t bytes) {
        if (got >= static_cast<tmsize_t>(bytes)) {
            anyRead = true;
            return;
        }
        messages.missed = true;
        const std::uint64_t pixelBytes = samples * sampleBytes;
        const std::uint64_t from = got > 0 ? std::uint64_t(got) / pixelBytes * pixelBytes : 0;
        if (from < bytes)
            Grey(buffer + from, bytes - from);
    }

    bool ReadTiles(const PixelLimits& limits) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth == 0 ||
            tileHeight == 0)
            return false;
        const std::uint64_t tileRowBytes = std::uint64_t{tileWidth} * samples * sampleBytes;
        const std::uint64_t tileBytes = tileRowBytes * tileHeight;
        const std::uint64_t bandBytes = rowBytes * tileHeight;
        if (tileBytes > limits.maxBytes || bandBytes > limits.maxBytes ||
            TIFFTileSize64(tif) != tileBytes)
            return false;
        const auto tile = Buffer(tileBytes);
        const auto band = Buffer(bandBytes);
        if (!tile || !band)
            return false;
        for (std::uint32_t y = 0; y < layout.height; y += tileHeight) {
            const std::uint32_t rows = std::min(tileHeight, layout.height - y);
            for (std::uint32_t x = 0; x < layout.width; x += tileWidth) {
                Grey(tile.get(), tileBytes);
                const tmsize_t got = TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0),
                                                         tile.get(), tmsize_t(tileBytes));
                Delivered(tile.get(), got, tileBytes);
                const std::uint64_t columns = std::min(tileWidth, layout.width - x);
                const std::uint64_t pixelBytes = samples * sampleBytes;
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(band.get() + r * rowBytes + x * pixelBytes,
                                tile.get() + r * tileRowBytes, columns * pixelBytes);
            }
            for (std::uint32_t r = 0; r < rows; ++r)
                Convert(band.get() + r * rowBytes);
        }
        return anyRead;
    }

    bool ReadStrips(const PixelLimits& limits) {
        std::uint32_t rowsPerStrip = layout.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height);
        const std::uint64_t stripBytes = rowBytes * rowsPerStrip;
        if (stripBytes > limits.maxBytes || TIFFScanlineSize64(tif) != rowBytes)
            return false;
        const auto strip = Buffer(stripBytes);
        if (!strip)
            return false;
        for (std::uint32_t y = 0; y < layout.height; y += rowsPerStrip) {
            const std::uint32_t rows = std::min(rowsPerStrip, layout.height - y);
            const tmsize_t want = static_cast<tmsize_t>(rowBytes * rows);
            Grey(strip.get(), static_cast<std::uint64_t>(want));
            const tmsize_t got =
                TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.get(), want);
            Delivered(strip.get(), got, static_cast<std::uint64_t>(want));
            for (std::uint32_t r = 0; r < rows; ++r)
                Convert(strip.get() + r * rowBytes);
        }
        return anyRead;
    }
};

bool ReadPlain(TIFF* tif, Plain kind, const Layout& layout, const PixelLimits& limits,
               const CmykToSrgb* cmykProfile, RowSink& sink, Messages& messages) {
    std::uint16_t samples = 1;
    std::uint16_t bits = 8;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    PlainRows plain{tif, kind, layout, cmykProfile, sink, messages};
    const std::uint64_t width = layout.width;
    plain.samples = samples;
    plain.sampleBytes = bits / 8;
    plain.rowBytes = width * samples * plain.sampleBytes;
    plain.rgb = Buffer(width * 3);
    plain.scratch = Buffer(kind == Plain::Cmyk ? width * 4 : 1);
    plain.narrow = Buffer(plain.sampleBytes == 2 ? width * samples : 1);
    if (!plain.rgb || !plain.scratch || !plain.narrow)
        return false;
    const ReadingPixels reading(messages);
    return TIFFIsTiled(tif) ? plain.ReadTiles(limits) : plain.ReadStrips(limits);
}

struct RgbaImage {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaImage() {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

// Every other kind through libtiff's RGBA reader, band by band, rows in stored order. A band that
// libtiff cannot read whole keeps grey where it wrote nothing and is noted in `messages`; false
// only when not one band could be read.
bool ReadRgba(TIFF* tif, const Layout& layout, const PixelLimits& limits, RowSink& sink,
              Messages& messages) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return false;
    // Unassociated alpha would be multiplied into the colours; declared associated, the colours
    // come out as stored and the alpha is dropped below, as for PNG.
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra &&
        extra[0] == EXTRASAMPLE_UNASSALPHA) {
        std::vector<std::uint16_t> changed(extra, extra + extraCount);
        changed[0] = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extraCount, changed.data());
    }
    RgbaImage rgba;
    if (!TIFFRGBAImageBegin(&rgba.image, tif, 1, message))
        return false;
    rgba.begun = true;
    // Rows as stored: the Orientation tag is applied after the shrinking, as for JPEG.
    rgba.image.req_orientation = rgba.image.orientation;
    std::uint32_t band = 64;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    band = std::clamp<std::uint32_t>(band, 1, layout.height);
    const std::uint64_t width = layout.width;
    if (width * band * 4 > limits.maxBytes)
        return false;
    const auto raster = Buffer(width * band * 4);
    const auto rgb = Buffer(width * 3);
    if (!raster || !rgb)
        return false;
    const ReadingPixels reading(messages);
    bool anyRead = false;
    for (std::uint32_t y = 0; y < layout.height; y += band) {
        const std::uint32_t rows = std::min(band, layout.height - y);
        rgba.image.row_offset = static_cast<int>(y);
        rgba.image.col_offset = 0;
        auto* pixels = reinterpret_cast<std::uint32_t*>(raster.get());
        // Opaque mid-grey, packed as libtiff packs its pixels.
        std::fill(pixels, pixels + width * rows, 0xFF808080u);
        if (TIFFRGBAImageGet(&rgba.image, pixels, layout.width, rows))
            anyRead = true;
        else
            messages.missed = true;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t* in = pixels + std::uint64_t{r} * width;
            std::uint8_t* out = rgb.get();
            for (std::uint32_t x = 0; x < layout.width; ++x, out += 3) {
                out[0] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
                out[1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
                out[2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
            }
            sink.Push(rgb.get(), layout.width);
        }
    }
    return anyRead;
}

// The most decoded bytes one stored byte gives, per compression: deflate's 1032, LZW's codes of
// at most 12 bits for strings of at most 4096 bytes (reached only after thousands of codes),
// PackBits' 128 from 2, JPEG's blocks of at least a few bits; fax codes, zstd and the others
// get a bound far beyond anything real files reach.
std::uint64_t MostExpansion(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;
        case COMPRESSION_LZW:
            return 2048;
        case COMPRESSION_PACKBITS:
            return 64;
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return 1024;
        default:
            return std::uint64_t{1} << 16;
    }
}

// The bytes of the strips or tiles as far as the file holds them, and the largest of them;
// nothing when there are more strips or tiles than the file has bytes (each takes at least one).
struct StoredBytes {
    std::uint64_t total = 0;
    std::uint64_t largest = 0;
};

std::optional<StoredBytes> StoredBytesOf(TIFF* tif, std::uint64_t fileSize) {
    const std::uint32_t striles =
        TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (striles == 0 || striles > fileSize)
        return std::nullopt;
    StoredBytes stored;
    for (std::uint32_t i = 0; i < striles; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, i);
        const std::uint64_t held = offset < fileSize ? std::min(count, fileSize - offset) : 0;
        stored.total += held;
        stored.largest = std::max(stored.largest, held);
    }
    return stored;
}

}  // namespace

bool SniffTiff(Bytes data) {
    return data.size() >= 4 &&
           ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
            (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
}

std::optional<PictureHeader> ReadTiffHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why) {
    Source source{data};
    const TiffPtr tif = Open(source, limits);
    Layout layout;
    LoadOutcome outcome = LoadOutcome::Loaded;
    if (!SniffTiff(data))
        outcome = LoadOutcome::NotPicture;
    else if (!tif)
        outcome = LoadOutcome::Damaged;
    else
        ReadLayout(tif.get(), limits, &layout, &outcome);
    if (outcome != LoadOutcome::Loaded) {
        if (why)
            *why = outcome;
        return std::nullopt;
    }
    const bool swap = SwapsSides(layout.orientation);
    return PictureHeader{Codec::Tiff, static_cast<int>(swap ? layout.height : layout.width),
                         static_cast<int>(swap ? layout.width : layout.height), layout.orientation};
}

namespace {

// The stored strips or tiles when their sizes are plausible: uncompressed rows are stored as they
// are, so a file too short to hold them could only fail later, after taking the picture's memory;
// compressed ones are weighed by their declared byte counts before any is inflated, as data that
// could not give the rows even at the compression's best ratio.
std::optional<StoredBytes> StoredBytesIfPlausible(TIFF* tif, const Layout& layout,
                                                  std::uint64_t fileSize) {
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t rawBytes =
        TIFFScanlineSize64(tif) * layout.height * (planar == PLANARCONFIG_SEPARATE ? samples : 1u);
    if (compression == COMPRESSION_NONE && rawBytes > fileSize)
        return std::nullopt;
    const std::optional<StoredBytes> stored = StoredBytesOf(tif, fileSize);
    if (!stored || (compression != COMPRESSION_NONE &&
                    stored->total * MostExpansion(compression) + 4096 < rawBytes))
        return std::nullopt;
    return stored;
}

// What the decode holds beside the picture (or the average) and its upright turn: a band of
// stored rows (a strip, or a row of tiles and the tile; libtiff's RGBA reader takes four bytes a
// pixel), the row buffers, and the largest compressed strip as libtiff reads it.
std::uint64_t WorkingBytes(TIFF* tif, const Layout& layout, const StoredBytes& stored) {
    std::uint32_t bandRows = layout.height;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::clamp<std::uint32_t>(bandRows, 1, layout.height);
    const std::uint64_t storedRow =
        std::max<std::uint64_t>(TIFFScanlineSize64(tif), std::uint64_t{layout.width} * 8);
    return 2 * storedRow * bandRows + std::uint64_t{layout.width} * 16 + stored.largest +
           (std::uint64_t{1} << 20);
}

// The picture as stored, whole or averaged down to `storedTarget`, with its ICC profile in
// `profile`; nothing when its rows cannot be read.
std::optional<Picture> ReadStoredRows(TIFF* tif, const Layout& layout, const PixelLimits& limits,
                                      std::optional<Size> storedTarget,
                                      std::vector<std::uint8_t>& profile, Messages& messages) {
    std::optional<Picture> whole;
    std::optional<AreaScaler> scaler;
    RowSink sink;
    if (storedTarget) {
        scaler = AreaScaler::Make(static_cast<int>(layout.width), static_cast<int>(layout.height),
                                  storedTarget->width, storedTarget->height, limits);
        if (!scaler)
            return std::nullopt;
        sink.scaler = &*scaler;
    } else {
        whole = Picture::Make(static_cast<int>(layout.width), static_cast<int>(layout.height));
        if (!whole)
            return std::nullopt;
        sink.picture = &*whole;
    }
    profile = IccOf(tif);
    const Plain kind = PlainKind(tif);
    std::optional<CmykToSrgb> cmyk;
    if (kind == Plain::Cmyk && !profile.empty())
        cmyk = CmykToSrgb::Make(profile, false);
    const bool ok = kind != Plain::No ? ReadPlain(tif, kind, layout, limits,
                                                  cmyk ? &*cmyk : nullptr, sink, messages)
                                      : ReadRgba(tif, layout, limits, sink, messages);
    if (!ok || sink.next != layout.height)
        return std::nullopt;
    return storedTarget ? scaler->Finish() : std::move(whole);
}

std::optional<Picture> Decode(Bytes data, const ShrinkChoice* choose,
                              const DecodeOptions& options) {
    Source source{data};
    Messages messages;
    const TiffPtr tif = Open(source, options.limits, &messages);
    Layout layout;
    if (!tif || !ReadLayout(tif.get(), options.limits, &layout))
        return std::nullopt;
    const std::optional<StoredBytes> stored =
        StoredBytesIfPlausible(tif.get(), layout, data.size());
    if (!stored)
        return std::nullopt;
    const bool swap = SwapsSides(layout.orientation);
    const ShrinkTarget target =
        ChooseShrinkTarget(choose,
                           {static_cast<int>(swap ? layout.height : layout.width),
                            static_cast<int>(swap ? layout.width : layout.height)},
                           layout.orientation);
    const int targetWidth = target.upright ? target.upright->width : 0;
    const int targetHeight = target.upright ? target.upright->height : 0;
    // The target is upright; the rows are averaged as stored and turned afterwards.
    const int storedTargetWidth = target.stored.width;
    const int storedTargetHeight = target.stored.height;
    const bool shrink = targetWidth > 0 && targetHeight > 0 &&
                        (std::uint32_t(storedTargetWidth) != layout.width ||
                         std::uint32_t(storedTargetHeight) != layout.height);

    const int handedWidth =
        shrink ? targetWidth : static_cast<int>(swap ? layout.height : layout.width);
    const int handedHeight =
        shrink ? targetHeight : static_cast<int>(swap ? layout.width : layout.height);
    const std::uint64_t handed = PictureBytes(handedWidth, handedHeight);
    const std::uint64_t cost = (shrink ? AreaScaler::Cost(static_cast<int>(layout.width),
                                                          storedTargetWidth, storedTargetHeight)
                                       : handed) +
                               (layout.orientation != 1 ? handed : 0) +
                               WorkingBytes(tif.get(), layout, *stored);
    if (!ReserveDecode(options, cost, handedWidth, handedHeight))
        return std::nullopt;
    std::vector<std::uint8_t> profile;
    std::optional<Picture> picture = ReadStoredRows(
        tif.get(), layout, options.limits,
        shrink ? std::optional<Size>(Size{storedTargetWidth, storedTargetHeight}) : std::nullopt,
        profile, messages);
    if (!picture)
        return std::nullopt;
    if (layout.orientation != 1) {
        picture = OrientUpright(std::move(*picture), layout.orientation);
        if (!picture)
            return std::nullopt;
    }
    if (options.iccProfile && !profile.empty() && !IsCmykProfile(profile))
        *options.iccProfile = std::move(profile);
    if (messages.missed && options.cutShort)
        *options.cutShort = true;
    return picture;
}

}  // namespace

std::optional<Picture> DecodeTiff(Bytes data, const DecodeOptions& options) {
    return Decode(data, nullptr, options);
}

std::optional<Picture> DecodeTiffShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options) {
    return Decode(data, &choose, options);
}

LibraryVersion TiffLibraryVersion() {
    // "LIBTIFF, Version 4.5.0" and then the copyright lines.
    const std::string text = TIFFGetVersion();
    const std::string lead = "Version ";
    std::size_t at = text.find(lead);
    at = at == std::string::npos ? text.size() : at + lead.size();
    return {"libtiff", text.substr(at, text.find_first_of(" \n", at) - at)};
}

}  // namespace image
