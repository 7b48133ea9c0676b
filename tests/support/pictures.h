// Test support: pictures made on the spot, each with the kind of content a test needs.
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "image/picture.h"

namespace testsupport {

// An uninitialised picture; throws (failing the test) when it cannot be had.
inline Picture MakePicture(int width, int height) {
    auto p = Picture::Make(width, height);
    if (!p)
        throw std::runtime_error("no picture of " + std::to_string(width) + " x " +
                                 std::to_string(height));
    return std::move(*p);
}

// Random pixels: every scaler fault shows on noise, and encoders find nothing to spare.
inline Picture NoisePicture(int width, int height, unsigned seed) {
    Picture p = MakePicture(width, height);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < p.byteSize(); ++i)
        p.data()[i] = static_cast<std::uint8_t>(rng());
    return p;
}

// Blocks of flat colour, which survive JPEG compression closely.
inline Picture BlockPicture(int width, int height, int block) {
    Picture p = MakePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = p.row(y) + 3 * x;
            const int bx = x / block, by = y / block;
            px[0] = static_cast<std::uint8_t>(bx * 70 % 256);
            px[1] = static_cast<std::uint8_t>(by * 90 % 256);
            px[2] = static_cast<std::uint8_t>((bx + by) % 2 ? 220 : 30);
        }
    return p;
}

// A gradient across and down with some texture, so encoders have work to do.
inline Picture GradientPicture(int width, int height) {
    Picture p = MakePicture(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.row(y);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            row[x * 3 + 1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            row[x * 3 + 2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xff);
        }
    }
    return p;
}

}  // namespace testsupport
