// The picture slots' operations that only tests, benchmarks and fuzzers use: scaling in a slot and
// saving from one, over the slots of image/image.h.
#pragma once

#include <string>

#include "image/image.h"

constexpr int ImageWork = 0;

// Each returns 1 on success and 0 on failure, as LoadPicture does. A failure leaves the slot's
// picture as it was. One thread at a time works on a slot: the picture is scaled or saved outside
// the slot's lock.
int ScalePicture(int slot, int width, int height, int mode);  // mode 0 smooth, 1 raw
int SavePicture(int slot, const std::string& path, PictureFormat format, int qualityStep);
