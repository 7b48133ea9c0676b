// Fuzz target: the PNG header reader, decoder and streamed shrink on arbitrary bytes. Mutated
// chunks almost never keep a valid CRC, and libpng stops at a bad CRC before it looks inside; so
// each input is also decoded with every chunk's CRC made right, which lets the mutations reach
// the chunk contents, the inflater and the row transforms.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "fuzz/picture_check.h"
#include "image/png.h"

namespace {

void Decode(image::Bytes bytes) {
    const auto limits = fuzzcheck::FuzzLimits();
    const auto header = image::ReadPngHeader(bytes, limits);
    fuzzcheck::CheckDecoded(image::DecodePng(bytes, {limits}), header);
    // The streamed shrink has its own row reader for plain RGB and RGBA pictures.
    if (header && header->width >= 2 && header->height >= 2) {
        const int width = std::max(1, header->width / 3);
        const int height = std::max(1, header->height / 3);
        const auto shrunk = image::DecodePngShrunk(bytes, image::ShrinkTo(width, height), {limits});
        if (shrunk && (shrunk->width() != width || shrunk->height() != height))
            __builtin_trap();
    }
}

// The bytes with the CRC of every complete chunk recomputed; false when nothing changed.
bool FixCrcs(std::vector<std::uint8_t>& png) {
    bool changed = false;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint64_t length = std::uint64_t{png[at]} << 24 |
                                     std::uint64_t{png[at + 1]} << 16 |
                                     std::uint64_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - at - 12)
            break;
        const std::size_t end = at + 8 + static_cast<std::size_t>(length);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4)));
        const std::uint8_t want[4] = {
            static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
        for (int i = 0; i < 4; ++i) {
            changed |= png[end + i] != want[i];
            png[end + i] = want[i];
        }
        at = end + 4;
    }
    return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Decode(image::Bytes(data, size));
    std::vector<std::uint8_t> fixed(data, data + size);
    if (FixCrcs(fixed))
        Decode(image::Bytes(fixed.data(), fixed.size()));
    return 0;
}
