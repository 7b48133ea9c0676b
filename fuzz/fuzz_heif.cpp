// Fuzz target: the HEIF/AVIF (libheif: the box walk before it, the primary image, the colour
// description) header reader, decoder and shrinking decoder on arbitrary bytes.
#include <algorithm>
#include <vector>

#include "fuzz/picture_check.h"
#include "image/heif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::Bytes bytes(data, size);
    const auto limits = fuzzcheck::FuzzLimits();
    const auto header = image::ReadHeifHeader(bytes, limits);
    std::vector<std::uint8_t> icc;
    image::DecodeOptions options{limits};
    options.iccProfile = &icc;
    fuzzcheck::CheckDecoded(image::DecodeHeif(bytes, options), header);
    if (header && header->width >= 2 && header->height >= 2) {
        const int width = std::max(1, header->width / 3);
        const int height = std::max(1, header->height / 3);
        const auto shrunk = image::DecodeHeifShrunk(bytes, image::ShrinkTo(width, height), options);
        if (shrunk && (shrunk->width() != width || shrunk->height() != height))
            fuzzcheck::Fail("shrunk to another size than asked");
    }
    return 0;
}
