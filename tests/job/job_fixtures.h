// Test fixtures of the job's tests: a temporary folder that removes itself, small pictures made
// by hand, and a look at a file's first bytes.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// A 24-bit bottom-up BMP of width x height whose pixels follow a simple gradient.
inline std::string BmpBytes(int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes * height);
    std::string b;
    auto u16 = [&b](std::uint32_t v) {
        b += static_cast<char>(v & 0xff);
        b += static_cast<char>((v >> 8) & 0xff);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    b += "BM";
    u32(54 + imageBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(imageBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<std::size_t>(rowBytes), '\0');
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x * 3 + 0)] = static_cast<char>((x * 255) / (width > 1 ? width - 1 : 1));
            row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<char>((y * 255) / (height > 1 ? height - 1 : 1));
            row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<char>(128);
        }
        b += row;
    }
    return b;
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
