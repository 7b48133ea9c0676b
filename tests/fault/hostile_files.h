// Files of at most a kilobyte that declare huge pictures, one of each kind the readers meet: made
// here for the tests and for the benchmark that times them.
#pragma once

#include <string>
#include <vector>

#include "tests/fault/fault_support.h"
#include "tests/image/format_fixtures.h"
#include "tests/image/support.h"

namespace faulttest {

// Filtered rows of a width x height picture, filter None.
inline std::string Rows(int width, int height, int bytesPerPixel) {
    std::string raw;
    for (int y = 0; y < height; ++y)
        raw += '\0' + std::string(static_cast<std::size_t>(width * bytesPerPixel), '\x55');
    return raw;
}

// The one-strip TIFF of TiffClaiming with its compression tag set to `compression`.
inline std::string TiffCompressedClaiming(std::uint32_t width, std::uint32_t height,
                                          int compression) {
    std::string file = formattest::TiffClaiming(width, height);
    const std::string plain("\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10);
    const std::size_t at = file.find(plain);
    if (at == std::string::npos)
        return {};
    file[at + 8] = static_cast<char>(compression & 0xFF);
    file[at + 9] = static_cast<char>(compression >> 8);
    return file;
}

// A HEIC of one small picture whose container declares it width x height. libheif writes a
// picture whose size its codec cannot code exactly as a grid of one tile cropped to that size;
// here the grid's output size and its ispe are made to say width x height instead.
inline std::string HeifGridClaiming(std::uint16_t width, std::uint16_t height) {
    std::string file = formattest::EncodeHeif(imagetest::BlockPicture(9, 9, 3), {.quality = 10});
    const std::string ispe("ispe\0\0\0\0\0\0\0\x09\0\0\0\x09", 16);
    const std::size_t size = file.find(ispe);
    const std::string grid("idat\0\0\0\0\0\x09\0\x09", 12);  // version, flags, 1 x 1, 9 x 9
    const std::size_t output = file.find(grid);
    if (size == std::string::npos || output == std::string::npos)
        return {};
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        file[at] = static_cast<char>(v >> 8);
        file[at + 1] = static_cast<char>(v & 0xFF);
    };
    put16(size + 10, width);
    put16(size + 14, height);
    put16(output + 8, width);
    put16(output + 10, height);
    return file;
}

struct Hostile {
    const char* what;
    const char* name;  // a file name for it, with the extension a run takes it by
    std::string file;
    bool copied;  // else refused
};

inline std::vector<Hostile> HostileFiles() {
    const Picture frame = imagetest::BlockPicture(16, 16, 4);
    const Picture other = imagetest::BlockPicture(16, 16, 8);
    const std::string animation = formattest::WebpAnimation({&frame, &other});
    return {
        {"animated WebP on a canvas of 16000 x 16000", "webp-anim-16000.webp",
         formattest::WebpCanvas(animation, 16000, 16000), true},
        {"animated WebP on a canvas of 16383 x 16383", "webp-anim-16383.webp",
         formattest::WebpCanvas(animation, 16383, 16383), true},
        {"HEIC grid of one tile declaring 16000 x 16000", "heic-grid-16000.heic",
         HeifGridClaiming(16000, 16000), false},
        {"TIFF deflate 16000 x 16000", "tiff-deflate-16000.tif",
         TiffCompressedClaiming(16000, 16000, 8), false},
        {"TIFF LZW 16000 x 16000", "tiff-lzw-16000.tif", TiffCompressedClaiming(16000, 16000, 5),
         false},
        {"TIFF PackBits 16000 x 16000", "tiff-packbits-16000.tif",
         TiffCompressedClaiming(16000, 16000, 32773), false},
        {"TIFF 16000 x 16000 uncompressed", "tiff-16000.tif",
         formattest::TiffClaiming(16000, 16000), false},
        {"PNG 16000 x 16000, one row of data", "png-16000-one-row.png",
         Png(16000, 16000, 2, Rows(16000, 1, 3)), false},
        {"BMP 16000 x 16000, 12 pixel bytes", "bmp-16000-12-bytes.bmp",
         Bmp(16000, 16000, 24, 0, {}, std::string(12, 'x')), false},
        {"BMP RLE8 16000 x 16000, the end mark", "bmp-rle8-16000.bmp",
         Bmp(16000, 16000, 8, 1, {0}, std::string("\0\1", 2)), false},
        {"JPEG 16000 x 16000", "jpeg-16000.jpg", JpegClaiming(16000, 16000), false},
    };
}

}  // namespace faulttest
