// Measures what a decompression bomb costs the loader: "bomb_probe write DIR" writes tiny files
// claiming huge pictures, "bomb_probe load FILE" loads one as the resize job does and prints
// the outcome, the time taken and the process's peak memory. One file per process, so each
// peak is its own.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "image/image.h"
#include "tests/fault/fault_support.h"
#include "tests/support/picture_slots.h"

using namespace faulttest;

namespace {

std::string Rows(int width, int height, int bytesPerPixel) {
    std::string raw;
    for (int y = 0; y < height; ++y)
        raw += '\0' + std::string(static_cast<std::size_t>(width * bytesPerPixel), '\x55');
    return raw;
}

int Write(const fs::path& dir) {
    fs::create_directories(dir);
    const struct {
        const char* name;
        std::string bytes;
    } bombs[] = {
        {"png-65535x65535.png", Png(65535, 65535, 2, Rows(1, 1, 3))},
        {"bmp-65535x65535.bmp", Bmp(65535, 65535, 24, 0, {}, std::string(12, 'x'))},
        {"bmp-rle8-65535x65535.bmp", Bmp(65535, 65535, 8, 1, {0xFFFFFF}, std::string("\0\1", 2))},
        {"jpeg-65535x65535.jpg", JpegClaiming(65535, 65535)},
        {"png-16384x16384-one-row.png", Png(16384, 16384, 2, Rows(16384, 1, 3))},
        {"bmp-16384x16384-12-bytes.bmp", Bmp(16384, 16384, 24, 0, {}, std::string(12, 'x'))},
        // Within the limits and readable: a black run-length picture and a JPEG cut after its
        // first blocks, which libjpeg fills with grey.
        {"bmp-rle8-16384x16384-black.bmp", Bmp(16384, 16384, 8, 1, {0}, std::string("\0\1", 2))},
        {"jpeg-16384x16384-cut.jpg", JpegClaiming(16384, 16384)},
    };
    for (const auto& b : bombs) {
        WriteFile(dir / b.name, b.bytes);
        std::printf("%s %zu bytes\n", b.name, b.bytes.size());
    }
    return 0;
}

int Load(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const int loaded = LoadPicture(ImageWork, path);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::string outcome = loaded
                                    ? "loaded " + std::to_string(SlotPicture(ImageWork)->width()) +
                                          "x" + std::to_string(SlotPicture(ImageWork)->height())
                                    : "refused";
    std::printf("| %s | %lld | %s | %.2f ms | %.1f MiB |\n", fs::path(path).filename().c_str(),
                static_cast<long long>(fs::file_size(path)), outcome.c_str(), ms,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "write")
        return Write(argv[2]);
    if (mode == "load")
        return Load(argv[2]);
    std::fprintf(stderr, "usage: %s write DIR | load FILE\n", argv[0]);
    return 2;
}
