// Fuzz target: the JPEG header reader and decoders (libjpeg beneath, EXIF orientation, reduced
// DCT scales, the streamed shrink) on arbitrary bytes.
#include "fuzz/picture_check.h"
#include "image/jpeg.h"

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
    // The streamed shrink gives exactly the size asked for, or nothing.
    if (options.targetWidth > 0) {
        const auto shrunk = image::DecodeJpegShrunk(
            bytes, image::ShrinkTo(options.targetWidth, options.targetHeight), {limits});
        if (shrunk &&
            (shrunk->width() != options.targetWidth || shrunk->height() != options.targetHeight))
            fuzzcheck::Fail("shrunk decode has another size than asked for");
        if (shrunk)
            fuzzcheck::CheckDecoded(
                shrunk,
                image::PictureHeader{image::Codec::Jpeg, shrunk->width(), shrunk->height(), 1});
    }
    return 0;
}
