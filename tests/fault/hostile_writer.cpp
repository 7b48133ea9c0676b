// Writes the benchmark's pictures for the memory budget: "hostile_writer hostile DIR" the files of
// at most a kilobyte that declare huge pictures; "hostile_writer large DIR N WIDTH HEIGHT" N HEIC
// photos of WIDTH x HEIGHT (one encoded, the others copies of it under other names: each needs a
// whole decode all the same); "hostile_writer jpeg|png FILE WIDTH HEIGHT" a JPEG or PNG photo.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/jpeg.h"
#include "image/png.h"
#include "tests/fault/hostile_files.h"

using namespace faulttest;

namespace {

// A photograph's kind of content: smooth light with fine detail, so the encoder has work.
Picture PhotoLike(int width, int height) {
    auto p = Picture::Make(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p->row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned detail = (static_cast<unsigned>(x * 7 + y * 13) * 2654435761u) >> 28;
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<std::uint8_t>(128 + detail * 4);
        }
    }
    return std::move(*p);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[1] : "";
    if (what == "hostile") {
        const fs::path dir = argv[2];
        fs::create_directories(dir);
        for (const Hostile& h : HostileFiles()) {
            if (h.file.empty()) {
                std::fprintf(stderr, "not made: %s\n", h.what);
                return 1;
            }
            WriteFile(dir / h.name, h.file);
            std::printf("%s\t%zu\t%s\n", h.name, h.file.size(), h.what);
        }
        return 0;
    }
    if (what == "large" && argc == 6) {
        const fs::path dir = argv[2];
        fs::create_directories(dir);
        const int count = std::atoi(argv[3]);
        const std::string heic = formattest::EncodeHeif(
            PhotoLike(std::atoi(argv[4]), std::atoi(argv[5])), {.quality = 80});
        if (heic.empty())
            return 1;
        for (int i = 0; i < count; ++i)
            WriteFile(dir / ("foto-" + std::to_string(i + 1) + ".heic"), heic);
        return 0;
    }
    if ((what == "jpeg" || what == "png") && argc == 5) {
        const Picture photo = PhotoLike(std::atoi(argv[3]), std::atoi(argv[4]));
        std::string bytes;
        if (!(what == "png" ? image::EncodePng(photo, image::StringSink(bytes))
                            : image::EncodeJpeg(photo, 8, image::StringSink(bytes))))
            return 1;
        WriteFile(argv[2], bytes);
        return 0;
    }
    std::fprintf(
        stderr,
        "hostile_writer hostile DIR | large DIR N WIDTH HEIGHT | jpeg|png FILE WIDTH HEIGHT\n");
    return 2;
}
