// Test fixtures of the job's tests: small picture files written with the codecs, a look at a
// file's size and first bytes, and the shared temporary folder.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/codec.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_folder.h"

namespace jobtest {

using testsupport::GradientPicture;
using testsupport::NamesIn;
using testsupport::NativePath;
using testsupport::ReadFile;
using testsupport::TempFolder;

// Writes a picture file of the given format (whatever the name says).
inline void WritePicture(const std::filesystem::path& path, PictureFormat format, int width,
                         int height) {
    if (!image::EncodeFile(GradientPicture(width, height), format, 8, path.string()))
        throw std::runtime_error("cannot write " + path.string());
}

// The size a picture file holds, or 0 x 0 when it is no picture.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
inline PixelSize PictureSizeOf(const std::filesystem::path& path) {
    const std::string bytes = ReadFile(path);
    const auto header = image::ReadHeader(
        image::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        image::DefaultLimits());
    if (!header)
        return {};
    return {header->width, header->height};
}

enum class Magic { Bmp, Jpeg, Png, Other };

// The format a file is by its first bytes.
inline Magic MagicOf(const std::filesystem::path& path) {
    const std::string head = ReadFile(path).substr(0, 8);
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M')
        return Magic::Bmp;
    if (head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
        static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF)
        return Magic::Jpeg;
    if (head == std::string("\x89PNG\r\n\x1a\n", 8))
        return Magic::Png;
    return Magic::Other;
}

}  // namespace jobtest
