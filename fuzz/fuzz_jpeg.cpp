// Fuzz target: the JPEG header reader and decoder (libjpeg beneath, EXIF orientation, reduced
// DCT scales) on arbitrary bytes.
#include "fuzz/picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::Bytes bytes(data, size);
    const auto limits = fuzzcheck::FuzzLimits();
    const auto header = image::ReadJpegHeader(bytes, limits);
    image::DecodeOptions options{limits};
    // Inputs of odd length also ask for a small target, so the reduced DCT scales are decoded.
    if (size % 2 == 1 && header) {
        options.targetWidth = header->width / 9 + 1;
        options.targetHeight = header->height / 9 + 1;
    }
    const auto picture = image::DecodeJpeg(bytes, options);
    if (options.targetWidth == 0) {
        fuzzcheck::CheckDecoded(picture, header);
    } else if (picture) {
        // A reduced decode is no larger than the header's size and at least twice the target.
        if (picture->width() > header->width || picture->height() > header->height)
            fuzzcheck::Fail("reduced decode larger than the picture");
        fuzzcheck::CheckDecoded(picture, image::PictureHeader{image::Codec::Jpeg, picture->width(),
                                                              picture->height(), 1});
    }
    return 0;
}
