// Picture slots and the operations the resize job and the preview use on them:
// load by content, ask the size, scale smoothly or raw, save as BMP, JPEG or PNG.
#pragma once

#include <string>

#include "image/picture.h"

constexpr int ImageWork = 0;
constexpr int ImagePreview = 9;

// Each returns 1 on success and 0 on failure, as the callers expect.
int LoadPicture(int slot, const std::string& path);
int PictureWidth();  // of the picture last loaded or scaled
int PictureHeight();
int ScalePicture(int slot, int width, int height, int mode);  // mode 0 smooth, 1 raw
int SavePicture(int slot, const std::string& path, PictureFormat format, int qualityStep);

// The slot's picture, or nullptr when the slot is empty. The slot keeps ownership; the pointer
// is valid until the next load or scale into that slot.
const Picture* SlotPicture(int slot);
