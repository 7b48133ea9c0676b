// Test fixtures of the job's tests: a temporary folder that removes itself, small pictures
// written with the codecs, and a look at a file's first bytes.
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

namespace jobtest {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pq-job-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as the folder tree gives it: with a trailing '/'.
    std::string folder() const { return path_.string() + "/"; }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out << bytes;
    }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A width x height picture with a gradient and some texture, so encoders have work to do.
inline Picture TestPicture(int width, int height) {
    Picture picture = *Picture::Make(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            row[x * 3 + 1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            row[x * 3 + 2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xff);
        }
    }
    return picture;
}

// Writes a picture file of the given format (whatever the name says).
inline void WritePicture(const std::filesystem::path& path, PictureFormat format, int width,
                         int height) {
    if (!image::EncodeFile(TestPicture(width, height), format, 8, path.string()))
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

// The names in a folder, sorted; hidden temporary names included.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
