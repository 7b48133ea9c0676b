// The picture slots' operations that only tests, benchmarks and fuzzers use: the size of the
// picture last loaded or scaled, scaling in a slot and saving from one. Not used by the program.
#pragma once

#include <string>

#include "image/image.h"

constexpr int ImageWork = 0;

// Each returns 1 on success and 0 on failure, as LoadPicture does.
int PictureWidth();  // of the picture last loaded or scaled
int PictureHeight();
int ScalePicture(int slot, int width, int height, int mode);  // mode 0 smooth, 1 raw
int SavePicture(int slot, const std::string& path, PictureFormat format, int qualityStep);
