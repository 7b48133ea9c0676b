// Fuzz target: the BMP header reader and decoder on arbitrary bytes.
#include "fuzz/picture_check.h"
#include "image/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::Bytes bytes(data, size);
    const auto limits = fuzzcheck::FuzzLimits();
    const auto header = image::ReadBmpHeader(bytes, limits);
    fuzzcheck::CheckDecoded(image::DecodeBmp(bytes, {limits}), header);
    return 0;
}
