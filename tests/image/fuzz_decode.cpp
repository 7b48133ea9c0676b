// libFuzzer target over every decoder: any bytes must give a picture or a clean refusal, never
// a crash, a leak or undefined behaviour. Given files instead of a corpus folder, it replays them.
#include <cstddef>
#include <cstdint>

#include "image/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::Bytes bytes(data, size);
    // Small limits keep each run fast; the size checks themselves are what is exercised.
    image::DecodeOptions options;
    options.limits.maxPixels = 1u << 22;
    options.limits.maxBytes = 3u << 22;
    const auto header = image::ReadHeader(bytes, options.limits);
    auto picture = image::DecodePicture(bytes, options);
    if (picture && header && image::SniffCodec(bytes) != image::Codec::Jpeg) {
        // Outside JPEG (whose damaged scans may still read) a picture has its header's size.
        if (picture->width() != header->width || picture->height() != header->height)
            __builtin_trap();
    }
    if (picture) {
        options.targetWidth = picture->width() / 3 + 1;
        options.targetHeight = picture->height() / 3 + 1;
        (void)image::ScaleSmooth(*picture, options.targetWidth, options.targetHeight);
        (void)image::ScaleRaw(*picture, options.targetWidth, options.targetHeight);
        (void)image::DecodeShrunk(bytes, options.targetWidth, options.targetHeight, options);
    }
    return 0;
}
