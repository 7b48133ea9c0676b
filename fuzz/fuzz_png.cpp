// Fuzz target: the PNG header reader and decoder (libpng beneath) on arbitrary bytes.
#include "fuzz/picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::Bytes bytes(data, size);
    const auto limits = fuzzcheck::FuzzLimits();
    const auto header = image::ReadPngHeader(bytes, limits);
    fuzzcheck::CheckDecoded(image::DecodePng(bytes, {limits}), header);
    return 0;
}
