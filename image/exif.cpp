// EXIF Orientation: reading the tag from a JPEG's APP1 data and turning a picture upright, so
// that a photo taken upright comes out upright in a copy that carries no EXIF data.
#include <algorithm>
#include <cstring>
#include <utility>

#include "image/codec.h"
#include "image/exif.h"

namespace image {

int ExifOrientation(Bytes app1) {
    if (app1.size() < 6 || std::memcmp(app1.data(), "Exif\0\0", 6) != 0)
        return 1;
    const Bytes tiff = app1.subspan(6);
    if (tiff.size() < 8)
        return 1;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](std::size_t at) -> unsigned {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16
                      : static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    const std::size_t ifd = u32(4);
    if (ifd > tiff.size() - 2)
        return 1;
    const std::size_t entries = u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        if (e + 12 > tiff.size())
            break;
        // Orientation: one SHORT, stored in the first bytes of the value field.
        if (u16(e) == 0x0112 && u16(e + 2) == 3 && u32(e + 4) == 1) {
            const unsigned o = u16(e + 8);
            return o >= 1 && o <= 8 ? static_cast<int>(o) : 1;
        }
    }
    return 1;
}

bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

ShrinkTarget ChooseShrinkTarget(const ShrinkChoice* choose, Size upright, int orientation,
                                Size otherwise) {
    ShrinkTarget target;
    target.upright = choose ? (*choose)(upright.width, upright.height) : std::nullopt;
    target.stored = target.upright ? *target.upright : otherwise;
    if (SwapsSides(orientation))
        std::swap(target.stored.width, target.stored.height);
    return target;
}

std::optional<Picture> OrientUpright(Picture picture, int orientation) {
    if (picture.empty())
        return std::nullopt;
    const int w = picture.width();
    const int h = picture.height();
    auto swapPixels = [](std::uint8_t* a, std::uint8_t* b) {
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
        std::swap(a[2], b[2]);
    };
    auto mirrorRow = [&](std::uint8_t* row) {
        for (int x = 0; x < w / 2; ++x)
            swapPixels(row + 3 * x, row + 3 * (w - 1 - x));
    };
    auto mirrorRows = [&] {
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(picture.row(y), picture.row(y) + picture.stride(),
                             picture.row(h - 1 - y));
    };
    switch (orientation) {
        case 2:  // mirrored left to right
            for (int y = 0; y < h; ++y)
                mirrorRow(picture.row(y));
            return picture;
        case 3:  // turned by 180 degrees
            for (int y = 0; y < h; ++y)
                mirrorRow(picture.row(y));
            mirrorRows();
            return picture;
        case 4:  // mirrored top to bottom
            mirrorRows();
            return picture;
        case 5:
        case 6:
        case 7:
        case 8:
            break;
        default:
            return picture;
    }
    auto out = Picture::Make(h, w);
    if (!out)
        return std::nullopt;
    // Target pixel (x, y) of the h x w picture comes from source column sx, row sy. Tiles keep
    // both the reads and the writes within the cache.
    constexpr int Tile = 64;
    for (int ty = 0; ty < w; ty += Tile) {
        for (int tx = 0; tx < h; tx += Tile) {
            for (int y = ty; y < std::min(w, ty + Tile); ++y) {
                std::uint8_t* dst = out->row(y);
                for (int x = tx; x < std::min(h, tx + Tile); ++x) {
                    int sx = 0;
                    int sy = 0;
                    switch (orientation) {
                        case 5:  // transposed
                            sx = y;
                            sy = x;
                            break;
                        case 6:  // turn right by 90 degrees
                            sx = y;
                            sy = h - 1 - x;
                            break;
                        case 7:  // transposed across the other diagonal
                            sx = w - 1 - y;
                            sy = h - 1 - x;
                            break;
                        default:  // 8: turn left by 90 degrees
                            sx = w - 1 - y;
                            sy = x;
                            break;
                    }
                    std::memcpy(dst + 3 * x, picture.row(sy) + 3 * sx, 3);
                }
            }
        }
    }
    return out;
}

}  // namespace image
