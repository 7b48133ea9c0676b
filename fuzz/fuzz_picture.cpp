// Fuzz target: a picture file loaded as the resize job loads it (LoadPicture: read from disk,
// format by content, default limits), then scaled both ways and encoded in all three formats.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/picture_check.h"
#include "image/bmp.h"
#include "image/image.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/scale.h"
#include "tests/support/picture_slots.h"

namespace {

// The input lives in a memory file, so each run costs no disk write.
const std::string& InputPath() {
    static const std::string path = [] {
        const int fd = memfd_create("fuzz-picture", 0);
        if (fd < 0)
            fuzzcheck::Fail("memfd_create");
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(InputPath().c_str(), "wb");  // truncates the memory file
    if (!f)
        fuzzcheck::Fail("cannot write the input");
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        fuzzcheck::Fail("short write of the input");
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(data, size);
    const image::Bytes bytes(data, size);
    const auto header = image::ReadHeader(bytes, image::DefaultLimits());
    if (!LoadPicture(ImageWork, InputPath())) {
        if (SlotPicture(ImageWork))
            fuzzcheck::Fail("a failed load left a picture in the slot");
        return 0;
    }
    const Picture* picture = SlotPicture(ImageWork);
    if (!picture || !header || picture->width() != header->width ||
        picture->height() != header->height)
        fuzzcheck::Fail("loaded picture disagrees with its header");
    // Raw and smooth scaling to sizes that stretch one side and shrink the other.
    const int w = picture->width() % 61 + 1;
    const int h = picture->height() * 2 % 67 + 1;
    const auto raw = image::ScaleRaw(*picture, w, h);
    const auto smooth = image::ScaleSmooth(*picture, w, h);
    if (!raw || !smooth || raw->width() != w || smooth->height() != h)
        fuzzcheck::Fail("scaling a loaded picture failed");
    for (auto encode :
         {+[](const Picture&p, image::ByteSink s) { return image::EncodeBmp(p, s); },
          +[](const Picture&p, image::ByteSink s) { return image::EncodePng(p, s); },
          +[](const Picture&p, image::ByteSink s) { return image::EncodeJpeg(p, 7, s); }}) {
        std::string out;
        if (!encode(*smooth, image::StringSink(out)))
            fuzzcheck::Fail("encoding a scaled picture failed");
        const auto back = image::DecodePicture(
            image::Bytes(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
        if (!back || back->width() != w || back->height() != h)
            fuzzcheck::Fail("an encoded copy does not decode to its size");
    }
    return 0;
}
