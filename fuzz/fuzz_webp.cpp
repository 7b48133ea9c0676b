// Fuzz target: the WebP (libwebp: still pictures scaled while decoding, the first frame of
// animations, the ICCP chunk) header reader, decoder and shrinking decoder on arbitrary bytes.
#include <algorithm>
#include <vector>

#include "fuzz/picture_check.h"
#include "image/webp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::Bytes bytes(data, size);
    const auto limits = fuzzcheck::FuzzLimits();
    const auto header = image::ReadWebpHeader(bytes, limits);
    std::vector<std::uint8_t> icc;
    image::DecodeOptions options{limits};
    options.iccProfile = &icc;
    fuzzcheck::CheckDecoded(image::DecodeWebp(bytes, options), header);
    if (header && header->width >= 2 && header->height >= 2) {
        const int width = std::max(1, header->width / 3);
        const int height = std::max(1, header->height / 3);
        const auto shrunk = image::DecodeWebpShrunk(bytes, image::ShrinkTo(width, height), options);
        if (shrunk && (shrunk->width() != width || shrunk->height() != height))
            fuzzcheck::Fail("shrunk to another size than asked");
    }
    return 0;
}
