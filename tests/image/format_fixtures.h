// Pictures of the read-only formats made on the spot by their own libraries (libwebp, libtiff,
// libheif), and colour profiles made with lcms2, for the decoder, colour and job tests.
#pragma once

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/picture.h"

namespace formattest {

using Icc = std::vector<std::uint8_t>;

// ---- colour profiles ----

inline Icc SaveProfile(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    Icc out;
    if (p && cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
        out.resize(size);
        if (!cmsSaveProfileToMem(p, out.data(), &size))
            out.clear();
    }
    if (p)
        cmsCloseProfile(p);
    return out;
}

// Display P3: the P3 primaries with the D65 white point and sRGB's curve, as phones write it.
inline Icc DisplayP3Profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgb[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return SaveProfile(p);
}

inline Icc SrgbProfile() {
    return SaveProfile(cmsCreate_sRGBProfile());
}

// Converts 8-bit RGB pixels in place between two RGB profiles (relative colorimetric).
inline bool ConvertPixels(std::uint8_t* rgb, std::size_t count, const Icc& from, const Icc& to) {
    cmsHPROFILE a = cmsOpenProfileFromMem(from.data(), static_cast<cmsUInt32Number>(from.size()));
    cmsHPROFILE b = cmsOpenProfileFromMem(to.data(), static_cast<cmsUInt32Number>(to.size()));
    cmsHTRANSFORM t = a && b ? cmsCreateTransform(a, TYPE_RGB_8, b, TYPE_RGB_8,
                                                  INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                             : nullptr;
    if (t) {
        cmsDoTransform(t, rgb, rgb, static_cast<cmsUInt32Number>(count));
        cmsDeleteTransform(t);
    }
    if (a)
        cmsCloseProfile(a);
    if (b)
        cmsCloseProfile(b);
    return t != nullptr;
}

// A known sRGB picture turned into Display P3 numbers.
inline Picture ToDisplayP3(const Picture& srgb) {
    auto p = Picture::Make(srgb.width(), srgb.height());
    std::memcpy(p->data(), srgb.data(), srgb.byteSize());
    EXPECT_TRUE(ConvertPixels(p->data(), p->byteSize() / 3, SrgbProfile(), DisplayP3Profile()));
    return std::move(*p);
}

// Saturated flat colours, where sRGB and P3 numbers differ most.
inline Picture ColourPatches(int w, int h) {
    static const std::uint8_t Colours[][3] = {{220, 40, 40},  {40, 200, 60},   {30, 60, 210},
                                              {240, 200, 30}, {128, 128, 128}, {20, 180, 200}};
    auto p = Picture::Make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(p->row(y) + 3 * x, Colours[(x * 3 / w + 3 * (y * 2 / h)) % 6], 3);
    return std::move(*p);
}

// A CMYK print profile (Lab PCS through a table) whose colours differ clearly from the plain
// formula R = (1 - C)(1 - K): the inks are weaker and the paper a little warm.
inline Icc CmykProfile() {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double k = in[3] / 65535.0;
            double rgb[3];
            const double paper[3] = {1.0, 0.97, 0.92};
            for (int c = 0; c < 3; ++c)
                rgb[c] = paper[c] * (1 - 0.8 * in[c] / 65535.0) * (1 - 0.9 * k);
            cmsCIELab labValue;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &labValue, 1);
            cmsFloat2LabEncoded(out, &labValue);
            return TRUE;
        },
        toLab, 0);
    // A curves, table, B curves: the shape an AToB0 tag is written in.
    cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipe, cmsAT_END, clut);
    cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(p, cmsSigAToB0Tag, pipe);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipe);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return SaveProfile(p);
}

// What `cmyk` (4 bytes a pixel; `inverted`: 0 = full ink, as Adobe stores it in JPEGs) shows as
// in sRGB through `profile`.
inline std::vector<std::uint8_t> CmykThroughProfile(const std::vector<std::uint8_t>& cmyk,
                                                    const Icc& profile, bool inverted = true) {
    std::vector<std::uint8_t> rgb(cmyk.size() / 4 * 3);
    cmsHPROFILE a =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE b = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(a, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, b, TYPE_RGB_8,
                           INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr);
    if (t) {
        cmsDoTransform(t, cmyk.data(), rgb.data(), static_cast<cmsUInt32Number>(cmyk.size() / 4));
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    return rgb;
}

// ---- profiles in JPEG and PNG files ----

// The JPEG with the profile in APP2 "ICC_PROFILE" markers right after its SOI, in pieces of
// `piece` bytes.
inline std::string JpegWithIcc(const std::string& jpeg, const Icc& icc, std::size_t piece = 65519) {
    const std::size_t count = (icc.size() + piece - 1) / piece;
    std::string markers;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = std::min(piece, icc.size() - i * piece);
        const std::size_t length = 2 + 12 + 2 + n;
        markers += "\xFF\xE2";
        markers += static_cast<char>(length >> 8);
        markers += static_cast<char>(length & 0xFF);
        markers += std::string("ICC_PROFILE\0", 12);
        markers += static_cast<char>(i + 1);
        markers += static_cast<char>(count);
        markers.append(reinterpret_cast<const char*>(icc.data()) + i * piece, n);
    }
    return jpeg.substr(0, 2) + markers + jpeg.substr(2);
}

// The PNG with an iCCP chunk after its IHDR.
inline std::string PngWithIcc(const std::string& png, const Icc& icc) {
    uLongf size = compressBound(static_cast<uLong>(icc.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, icc.data(),
              static_cast<uLong>(icc.size()), 9);
    packed.resize(size);
    const std::string body = std::string("iCCPDisplay P3\0\0", 16) + packed;
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
                           static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
    };
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    const std::size_t afterIhdr = 8 + 8 + 13 + 4;
    return png.substr(0, afterIhdr) + be32(static_cast<std::uint32_t>(body.size() - 4)) + body +
           be32(crc) + png.substr(afterIhdr);
}

// ---- WebP ----

inline std::string WebpLossless(const Picture& p) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGB(p.data(), p.width(), p.height(), static_cast<int>(p.stride()), &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

inline std::string WebpLossy(const Picture& p, float quality = 95) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeRGB(p.data(), p.width(), p.height(), static_cast<int>(p.stride()), quality, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

// Lossless RGBA whose alpha is `alpha` everywhere, colours as in `p`.
inline std::string WebpWithAlpha(const Picture& p, std::uint8_t alpha) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(p.width()) * p.height() * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        std::memcpy(&rgba[4 * i], p.data() + 3 * i, 3);
        rgba[4 * i + 3] = alpha;
    }
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;  // keep the colours under the alpha as they are
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = p.width();
    pic.height = p.height();
    WebPPictureImportRGBA(&pic, rgba.data(), p.width() * 4);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    std::string bytes =
        ok ? std::string(reinterpret_cast<const char*>(writer.mem), writer.size) : std::string();
    WebPMemoryWriterClear(&writer);
    return bytes;
}

inline std::string WebpWithIcc(const std::string& webp, const Icc& icc) {
    const WebPData image{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    const WebPData profile{icc.data(), icc.size()};
    WebPData out{};
    std::string bytes;
    if (mux && WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK &&
        WebPMuxAssemble(mux, &out) == WEBP_MUX_OK)
        bytes.assign(reinterpret_cast<const char*>(out.bytes), out.size);
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return bytes;
}

// An animation of the pictures (all of one size), 100 ms each, lossless.
inline std::string WebpAnimation(const std::vector<const Picture*>& frames) {
    const int w = frames[0]->width();
    const int h = frames[0]->height();
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const Picture* f : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.use_argb = 1;
        pic.width = w;
        pic.height = h;
        WebPPictureImportRGB(&pic, f->data(), static_cast<int>(f->stride()));
        WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
    WebPData out{};
    std::string bytes;
    if (WebPAnimEncoderAssemble(enc, &out))
        bytes.assign(reinterpret_cast<const char*>(out.bytes), out.size);
    WebPDataClear(&out);
    WebPAnimEncoderDelete(enc);
    return bytes;
}

// ---- TIFF ----

struct TiffRecipe {
    int photometric = PHOTOMETRIC_RGB;
    int samples = 3;  // per pixel, with any extra ones
    int bits = 8;
    int extra = -1;  // the first extra sample's kind (EXTRASAMPLE_*), -1 none
    bool tiled = false;
    bool separate = false;  // one plane per sample
    int compression = COMPRESSION_NONE;
    int orientation = 1;
    int rowsPerStrip = 5;
    Icc icc = {};
};

// Writes `p` (RGB; grey takes the red channel; CMYK is made from RGB by the plain formula with
// no black; extra samples hold 77) through libtiff into `path`.
inline bool WriteTiff(const std::string& path, const Picture& p, const TiffRecipe& r) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    const int w = p.width();
    const int h = p.height();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, r.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, r.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, r.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, r.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, r.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, r.orientation);
    if (r.extra >= 0) {
        const std::uint16_t kinds[1] = {static_cast<std::uint16_t>(r.extra)};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    if (!r.icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(r.icc.size()), r.icc.data());
    std::vector<std::uint16_t> map[3];
    if (r.photometric == PHOTOMETRIC_PALETTE) {
        // Entry i is the colour of the picture's pixel number i (the fixture has few pixels).
        for (auto& m : map)
            m.assign(std::size_t{1} << r.bits, 0);
        for (int i = 0; i < w * h && i < (1 << r.bits); ++i)
            for (int c = 0; c < 3; ++c)
                map[c][i] = static_cast<std::uint16_t>(p.data()[3 * i + c] * 257);
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // One sample of pixel (x, y), channel s, at the recipe's depth.
    auto sample = [&](int x, int y, int s) -> unsigned {
        const std::uint8_t* px = p.row(y) + 3 * x;
        unsigned v8 = 77;
        if (r.photometric == PHOTOMETRIC_PALETTE)
            return static_cast<unsigned>(y * w + x);
        if (r.photometric == PHOTOMETRIC_MINISBLACK)
            v8 = s == 0 ? px[0] : 77;
        else if (r.photometric == PHOTOMETRIC_SEPARATED)
            v8 = s < 3 ? 255u - px[s] : s == 3 ? 0 : 77;
        else
            v8 = s < 3 ? px[s] : 77;
        return r.bits == 16 ? v8 * 257 : v8;
    };
    const int bytesPerSample = r.bits / 8;
    auto fill = [&](std::uint8_t* out, int x0, int y0, int cw, int ch, int plane) {
        const int perPixel = r.separate ? 1 : r.samples;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                for (int s = 0; s < perPixel; ++s) {
                    const int px = std::min(x0 + x, w - 1);
                    const int py = std::min(y0 + y, h - 1);
                    const unsigned v = sample(px, py, r.separate ? plane : s);
                    std::uint8_t* at =
                        out + ((std::size_t(y) * cw + x) * perPixel + s) * bytesPerSample;
                    if (bytesPerSample == 2) {
                        const std::uint16_t v16 = static_cast<std::uint16_t>(v);
                        std::memcpy(at, &v16, 2);
                    } else {
                        *at = static_cast<std::uint8_t>(v);
                    }
                }
    };
    const int planes = r.separate ? r.samples : 1;
    bool ok = true;
    if (r.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(t)));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < h; y += 16)
                for (int x = 0; x < w; x += 16) {
                    fill(tile.data(), x, y, 16, 16, plane);
                    ok = ok && TIFFWriteTile(t, tile.data(), x, y, 0, plane) >= 0;
                }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, r.rowsPerStrip);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(t)));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < h; ++y) {
                fill(row.data(), 0, y, w, 1, plane);
                ok = ok && TIFFWriteScanline(t, row.data(), y, plane) >= 0;
            }
    }
    TIFFClose(t);
    return ok;
}

// A JPEG-compressed TIFF of `p` (YCbCr, as scanners and cameras write it) in one strip, or in
// tiles of 64 x 64, written to `path`; its bytes, or empty when libtiff could not write it.
inline std::string JpegTiff(const std::string& path, const Picture& p, bool tiled) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return {};
    const int w = p.width();
    const int h = p.height();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // handed RGB, stores YCbCr
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 92);
    bool ok = true;
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 64);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 64);
        std::vector<std::uint8_t> tile(64 * 64 * 3);
        for (int y = 0; y < h; y += 64)
            for (int x = 0; x < w; x += 64) {
                for (int r = 0; r < 64; ++r)
                    for (int c = 0; c < 64; ++c)
                        std::memcpy(&tile[(r * 64 + c) * 3],
                                    p.row(std::min(y + r, h - 1)) + 3 * std::min(x + c, w - 1), 3);
                ok = ok && TIFFWriteTile(t, tile.data(), x, y, 0, 0) >= 0;
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
        for (int y = 0; y < h; ++y) {
            std::memcpy(row.data(), p.row(y), row.size());
            ok = ok && TIFFWriteScanline(t, row.data(), y, 0) >= 0;
        }
    }
    TIFFClose(t);
    if (!ok)
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the JPEG header of strip or tile number `index` say `rows` rows instead of the full
// height: one byte changed, where the height's low byte differs. False when there is no such
// header.
inline bool ShortenJpegStrip(std::string& tiff, std::size_t index, int rows) {
    // libtiff writes each strip as a start of image followed by its frame header.
    static const std::string Start("\xFF\xD8\xFF\xC0", 4);
    std::size_t at = tiff.find(Start);
    for (std::size_t i = 0; i < index && at != std::string::npos; ++i)
        at = tiff.find(Start, at + 4);
    if (at == std::string::npos || at + 9 > tiff.size())
        return false;
    tiff[at + 7] = static_cast<char>(rows >> 8);
    tiff[at + 8] = static_cast<char>(rows & 0xFF);
    return true;
}

// Points `count` strips from number `first` on past the file's end, as in a file cut short whose
// directory came first; little-endian, as libtiff writes on this machine. False when the file
// has no strip offsets of that kind.
inline bool StripsPastTheEnd(std::string& tiff, std::size_t first, std::size_t count = SIZE_MAX) {
    auto get = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(tiff[at + i]);
        return v;
    };
    if (tiff.size() < 8 || tiff.compare(0, 4, std::string("II*\0", 4)) != 0)
        return false;
    const std::uint32_t ifd = get(4, 4);
    if (ifd + 2 > tiff.size())
        return false;
    const std::uint32_t entries = get(ifd, 2);
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::size_t entry = ifd + 2 + 12 * std::size_t{e};
        if (entry + 12 > tiff.size() || get(entry, 2) != TIFFTAG_STRIPOFFSETS)
            continue;
        const std::uint32_t type = get(entry + 2, 2);
        const std::uint32_t strips = get(entry + 4, 4);
        const int bytes = type == 3 ? 2 : 4;
        const std::size_t values = strips * bytes <= 4 ? entry + 8 : get(entry + 8, 4);
        const auto beyond = static_cast<std::uint32_t>(tiff.size() + 4096);
        const std::size_t end =
            first + std::min<std::size_t>(count, strips - std::min<std::size_t>(first, strips));
        for (std::size_t i = first; i < end && values + (i + 1) * bytes <= tiff.size(); ++i)
            for (int b = 0; b < bytes; ++b)
                tiff[values + i * bytes + b] = static_cast<char>(beyond >> (8 * b) & 0xFF);
        return first < strips;
    }
    return false;
}

// ---- HEIF and AVIF ----

struct HeifRecipe {
    heif_compression_format format = heif_compression_HEVC;
    int quality = 95;
    heif_orientation orientation = heif_orientation_normal;
    Icc icc = {};           // written as a "prof" colour profile when not empty
    int nclxPrimaries = 0;  // written as nclx with sRGB transfer when not 0
    int slices = 0;         // HEVC: the picture coded in this many slices (bands of rows)
};

// The file's bytes, or empty when no encoder for the format is present.
inline std::string EncodeHeif(const Picture& p, const HeifRecipe& r) {
    if (!heif_have_encoder_for_format(r.format))
        return {};
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    std::string bytes;
    if (heif_context_get_encoder_for_format(ctx, r.format, &encoder).code == heif_error_Ok &&
        heif_image_create(p.width(), p.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, p.width(), p.height(), 8).code ==
            heif_error_Ok) {
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < p.height(); ++y)
            std::memcpy(plane + static_cast<std::size_t>(stride) * y, p.row(y), p.stride());
        if (!r.icc.empty())
            heif_image_set_raw_color_profile(image, "prof", r.icc.data(), r.icc.size());
        heif_color_profile_nclx* nclx = nullptr;
        if (r.nclxPrimaries != 0) {
            nclx = heif_nclx_color_profile_alloc();
            heif_nclx_color_profile_set_color_primaries(
                nclx, static_cast<std::uint16_t>(r.nclxPrimaries));
            heif_nclx_color_profile_set_transfer_characteristics(nclx, 13);
            heif_nclx_color_profile_set_matrix_coefficients(nclx, 6);
            nclx->full_range_flag = 1;
            heif_image_set_nclx_color_profile(image, nclx);
        }
        heif_encoder_set_lossy_quality(encoder, r.quality);
        if (r.slices > 0)
            heif_encoder_set_parameter_string(encoder, "x265:slices",
                                              std::to_string(r.slices).c_str());
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = r.orientation;
        options->output_nclx_profile = nclx;
        // Two colr boxes only when both are asked for.
        options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
        if (heif_context_encode_image(ctx, image, encoder, options, nullptr).code ==
            heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
                static_cast<std::string*>(userdata)->append(static_cast<const char*>(data), size);
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(ctx, &writer, &bytes);
        }
        heif_encoding_options_free(options);
        if (nclx)
            heif_nclx_color_profile_free(nclx);
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(ctx);
    return bytes;
}

// The NAL units of the HEIC's media data (each after its 4-byte length), in order: where each
// one's bytes begin.
inline std::vector<std::size_t> HeifNalUnits(const std::string& heic) {
    std::vector<std::size_t> units;
    const std::size_t mdat = heic.find("mdat");
    if (mdat == std::string::npos || mdat < 4)
        return units;
    std::size_t end = 0;
    for (int i = 0; i < 4; ++i)
        end = end << 8 | static_cast<std::uint8_t>(heic[mdat - 4 + i]);
    end = std::min(end + mdat - 4, heic.size());
    for (std::size_t at = mdat + 4; at + 4 < end;) {
        std::size_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<std::uint8_t>(heic[at + i]);
        units.push_back(at + 4);
        at += 4 + length;
    }
    return units;
}

// Damages the slices of the HEIC from slice number `first` on as one flipped bit each would: in
// an intra slice's header, the bit that makes its picture parameter set the first one, so that it
// names one the file does not have. The number damaged.
inline int DamageHeifSlices(std::string& heic, int first) {
    int slice = 0;
    int damaged = 0;
    for (const std::size_t at : HeifNalUnits(heic)) {
        const int type = static_cast<std::uint8_t>(heic[at]) >> 1 & 0x3F;
        if (type >= 32)
            continue;
        // After the two bytes of the unit's header: "begins the picture", "no output of prior
        // pictures" (intra pictures only), then the set's number, 0 coded as a single 1.
        if (slice++ >= first && type >= 16 && type <= 23 && at + 2 < heic.size() &&
            (heic[at + 2] & 0x60) == 0x20) {
            heic[at + 2] = static_cast<char>(heic[at + 2] ^ 0x20);
            ++damaged;
        }
    }
    return damaged;
}

// ---- hostile headers, written byte by byte ----

inline std::string BigEndian(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s += static_cast<char>(i < 8 ? v >> (8 * i) & 0xFF : 0);
    return s;
}

inline std::string IsoBox(const char* type, const std::string& payload) {
    return BigEndian(payload.size() + 8, 4) + std::string(type, 4) + payload;
}

// A HEIC whose primary item is a grid over `tiles` tiles (the tiles themselves are left out:
// their count alone must refuse it).
inline std::string HeifGridOfTiles(int tiles) {
    std::string refs = BigEndian(1, 2) + BigEndian(static_cast<std::uint64_t>(tiles), 2);
    for (int i = 0; i < tiles; ++i)
        refs += BigEndian(static_cast<std::uint64_t>(2 + i), 2);
    const std::string iref = IsoBox("iref", BigEndian(0, 4) + IsoBox("dimg", refs));
    const std::string infe =
        IsoBox("infe", BigEndian(2u << 24, 4) + BigEndian(1, 2) + BigEndian(0, 2) + "grid" + '\0');
    const std::string meta =
        IsoBox("meta", BigEndian(0, 4) +
                           IsoBox("hdlr", BigEndian(0, 8) + "pict" + BigEndian(0, 12) + '\0') +
                           IsoBox("pitm", BigEndian(0, 4) + BigEndian(1, 2)) +
                           IsoBox("iinf", BigEndian(0, 4) + BigEndian(1, 2) + infe) + iref);
    return IsoBox("ftyp", std::string("heic") + BigEndian(0, 4) + "mif1heic") + meta;
}

// A grid HEIC, as phones write their photos: `tiles` (single-picture HEICs from EncodeHeif, row
// by row) placed `columns` to a row on a picture of width x height, each declared (ispe) as
// tileWidth x tileHeight. Empty when a tile has no hvcC or media data.
inline std::string HeifGrid(const std::vector<std::string>& tiles, int columns, int width,
                            int height, int tileWidth, int tileHeight) {
    const int count = static_cast<int>(tiles.size());
    const int rows = (count + columns - 1) / columns;
    std::vector<std::string> configs, data;
    for (const std::string& t : tiles) {
        const std::size_t hvcc = t.find("hvcC");
        const std::size_t mdat = t.find("mdat");
        if (hvcc == std::string::npos || mdat == std::string::npos || hvcc < 4 || mdat < 4)
            return {};
        std::size_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 8 | static_cast<std::uint8_t>(t[hvcc - 4 + i]);
        configs.push_back(t.substr(hvcc - 4, size));
        std::size_t mdatSize = 0;
        for (int i = 0; i < 4; ++i)
            mdatSize = mdatSize << 8 | static_cast<std::uint8_t>(t[mdat - 4 + i]);
        data.push_back(t.substr(mdat + 4, mdatSize - 8));
    }
    const std::string ftyp = IsoBox("ftyp", std::string("heic") + BigEndian(0, 4) + "mif1heic");
    // Item 1 is the grid, items 2... the tiles; every tile's data lie in the media data, after
    // the meta box, at offsets known once its size is.
    auto meta = [&](std::uint64_t mediaStart) {
        std::string infes;
        for (int i = 0; i <= count; ++i)
            infes += IsoBox("infe", BigEndian(i == 0 ? 2u << 24 : (2u << 24) | 1u, 4) +
                                        BigEndian(static_cast<std::uint64_t>(i + 1), 2) +
                                        BigEndian(0, 2) + (i == 0 ? "grid" : "hvc1") + '\0');
        std::string refs = BigEndian(1, 2) + BigEndian(static_cast<std::uint64_t>(count), 2);
        for (int i = 0; i < count; ++i)
            refs += BigEndian(static_cast<std::uint64_t>(i + 2), 2);
        std::string ipco;
        for (const std::string& c : configs)
            ipco += c;
        auto ispe = [](int w, int h) {
            return IsoBox("ispe", BigEndian(0, 4) + BigEndian(static_cast<std::uint64_t>(w), 4) +
                                      BigEndian(static_cast<std::uint64_t>(h), 4));
        };
        ipco += ispe(tileWidth, tileHeight) + ispe(width, height);
        const int tileIspe = count + 1;  // 1-based property indices
        const int gridIspe = count + 2;
        std::string ipma = BigEndian(0, 4) + BigEndian(static_cast<std::uint64_t>(count + 1), 4) +
                           BigEndian(1, 2) + '\x01' + static_cast<char>(gridIspe);
        for (int i = 0; i < count; ++i)
            ipma += BigEndian(static_cast<std::uint64_t>(i + 2), 2) + '\x02' +
                    static_cast<char>(0x80 | (i + 1)) + static_cast<char>(tileIspe);
        // Version 1: the grid's 8 bytes in the idat box (construction method 1), the tiles'
        // in the file (method 0); offsets and lengths of 4 bytes.
        std::string iloc = BigEndian(1u << 24, 4) + '\x44' + '\x00' +
                           BigEndian(static_cast<std::uint64_t>(count + 1), 2) + BigEndian(1, 2) +
                           BigEndian(1, 2) + BigEndian(0, 2) + BigEndian(1, 2) + BigEndian(0, 4) +
                           BigEndian(8, 4);
        std::uint64_t at = mediaStart;
        for (int i = 0; i < count; ++i) {
            iloc += BigEndian(static_cast<std::uint64_t>(i + 2), 2) + BigEndian(0, 2) +
                    BigEndian(0, 2) + BigEndian(1, 2) + BigEndian(at, 4) +
                    BigEndian(data[i].size(), 4);
            at += data[i].size();
        }
        const std::string grid = std::string("\0\0", 2) + static_cast<char>(rows - 1) +
                                 static_cast<char>(columns - 1) +
                                 BigEndian(static_cast<std::uint64_t>(width), 2) +
                                 BigEndian(static_cast<std::uint64_t>(height), 2);
        return IsoBox(
            "meta",
            BigEndian(0, 4) + IsoBox("hdlr", BigEndian(0, 8) + "pict" + BigEndian(0, 12) + '\0') +
                IsoBox("pitm", BigEndian(0, 4) + BigEndian(1, 2)) +
                IsoBox("iinf", BigEndian(0, 4) +
                                   BigEndian(static_cast<std::uint64_t>(count + 1), 2) + infes) +
                IsoBox("iref", BigEndian(0, 4) + IsoBox("dimg", refs)) +
                IsoBox("iprp", IsoBox("ipco", ipco) + IsoBox("ipma", ipma)) + IsoBox("iloc", iloc) +
                IsoBox("idat", grid));
    };
    const std::size_t metaSize = meta(0).size();
    std::string media;
    for (const std::string& d : data)
        media += d;
    return ftyp + meta(ftyp.size() + metaSize + 8) + IsoBox("mdat", media);
}

// A little-endian RGB TIFF of one strip claiming width x height, with three bytes of pixels.
inline std::string TiffClaiming(std::uint32_t width, std::uint32_t height) {
    auto le = [](std::uint64_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>(v >> (8 * i) & 0xFF);
        return s;
    };
    auto entry = [&](int tag, int type, std::uint32_t value) {
        return le(tag, 2) + le(type, 2) + le(1, 4) +
               (type == 3 ? le(value, 2) + le(0, 2) : le(value, 4));
    };
    const std::uint32_t pixels = 8 + 2 + 9 * 12 + 4;
    return std::string("II*\0", 4) + le(8, 4) + le(9, 2) + entry(256, 4, width) +
           entry(257, 4, height) + entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 2) +
           entry(273, 4, pixels) + entry(277, 3, 3) + entry(278, 4, height) + entry(279, 4, 3) +
           le(0, 4) + "abc";
}

// An animated WebP whose VP8X canvas says width x height (at most 2^24 each), around a 16 x 16
// first frame.
inline std::string WebpCanvas(const std::string& animation, std::uint32_t width,
                              std::uint32_t height) {
    std::string huge = animation;
    if (huge.size() < 30 || huge.compare(12, 4, "VP8X") != 0)
        return {};
    for (int i = 0; i < 3; ++i) {
        huge[24 + i] = static_cast<char>((width - 1) >> (8 * i) & 0xFF);
        huge[27 + i] = static_cast<char>((height - 1) >> (8 * i) & 0xFF);
    }
    return huge;
}

inline const char* HeifFormatName(heif_compression_format f) {
    return f == heif_compression_AV1 ? "AVIF (AV1)" : "HEIC (HEVC)";
}

}  // namespace formattest
