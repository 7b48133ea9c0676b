// Scaling in a slot and saving from one, for the tests, the benchmarks and the fuzzers.
#include "tests/support/picture_slots.h"

#include <utility>

#include "image/codec.h"
#include "image/scale.h"

// Any mode other than 1 takes the smooth scaler; the result is 1 or 0, never another value.
int ScalePicture(int slot, int width, int height, int mode) {
    const Picture* picture = SlotPicture(slot);
    if (!picture)
        return 0;
    // When the size already matches, nothing is scaled or stored, and the call still counts as
    // success.
    if (width == picture->width() && height == picture->height())
        return 1;
    auto scaled = mode == 1 ? image::ScaleRaw(*picture, width, height)
                            : image::ScaleSmooth(*picture, width, height);
    if (!scaled)
        return 0;
    // The slot is written only after scaling succeeded, so an earlier return leaves the slot's
    // picture as it was.
    return StorePicture(slot, std::move(*scaled)) ? 1 : 0;
}

int SavePicture(int slot, const std::string& path, PictureFormat format, int qualityStep) {
    const Picture* picture = SlotPicture(slot);
    if (!picture)
        return 0;
    return image::EncodeFile(*picture, format, qualityStep, path) ? 1 : 0;
}
