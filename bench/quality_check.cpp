// Smooth-mode quality: for each picture, the shrinking decode the batch engine uses
// (DecodeShrunk: reduced DCT scale for JPEG, rows streamed into the average) against the exact
// area average of the picture decoded whole at full size with libjpeg's default settings.
//
//   quality_check WIDTH HEIGHT FILE...
//
// Prints one table row per file (size, DCT scale, PSNR) and exits with 1 when any picture is
// below 40 dB or does not load, 2 on bad usage.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/codec.h"
#include "image/jpeg.h"
#include "image/scale.h"
#include "platform/files.h"

namespace {

constexpr double LeastPsnr = 40.0;

// Over all three channels; infinite for equal pictures.
double Psnr(const Picture& a, const Picture& b) {
    double sum = 0;
    const std::size_t n = a.byteSize();
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a.data()[i]) - static_cast<double>(b.data()[i]);
        sum += d * d;
    }
    if (sum == 0)
        return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

bool Side(const char* text, int& out) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out > 0;
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    if (argc < 4 || !Side(argv[1], width) || !Side(argv[2], height)) {
        std::fprintf(stderr, "usage: quality_check WIDTH HEIGHT FILE...\n");
        return 2;
    }
    std::printf("| picture | size | DCT scale | PSNR dB |\n|---|---|---:|---:|\n");
    bool allGood = true;
    double worst = INFINITY;
    for (int i = 3; i < argc; ++i) {
        const char* name = BaseName(argv[i]);
        const auto file = platform::ReadWholeFile(argv[i], image::MaxFileBytes());
        const image::Bytes data =
            file ? image::Bytes(reinterpret_cast<const std::uint8_t*>(file->data()), file->size())
                 : image::Bytes();
        const auto header = image::ReadHeader(data, image::DefaultLimits());
        const auto whole = image::DecodePicture(data);
        if (!header || !whole) {
            std::printf("| %s | does not load | | |\n", name);
            allGood = false;
            continue;
        }
        // The engine takes the shrinking decode only when neither side grows; otherwise it
        // decodes whole and averages exactly as the reference does.
        if (width > header->width || height > header->height) {
            std::printf("| %s | %d x %d | decoded whole (not shrunk) | exact |\n", name,
                        header->width, header->height);
            continue;
        }
        const auto exact = image::ScaleSmooth(*whole, width, height);
        const auto fast = image::DecodeShrunk(data, width, height);
        if (!exact || !fast || fast->width() != width || fast->height() != height) {
            std::printf("| %s | %d x %d | shrinking decode failed | |\n", name, header->width,
                        header->height);
            allGood = false;
            continue;
        }
        const int denom = header->codec == image::Codec::Jpeg
                              ? image::ReducedDctScale(header->width, header->height, width, height)
                              : 1;
        const double psnr = Psnr(*fast, *exact);
        worst = std::fmin(worst, psnr);
        allGood = allGood && psnr >= LeastPsnr;
        const std::string scale = header->codec == image::Codec::Jpeg
                                      ? "1/" + std::to_string(denom)
                                      : std::string("full (streamed)");
        if (std::isinf(psnr))
            std::printf("| %s | %d x %d | %s | exact |\n", name, header->width, header->height,
                        scale.c_str());
        else
            std::printf("| %s | %d x %d | %s | %.1f |\n", name, header->width, header->height,
                        scale.c_str(), psnr);
    }
    if (std::isinf(worst))
        std::printf("\nLowest PSNR: exact");
    else
        std::printf("\nLowest PSNR: %.1f dB", worst);
    std::printf("; every picture at least %.0f dB: %s\n", LeastPsnr, allGood ? "yes" : "NO");
    return allGood ? 0 : 1;
}
