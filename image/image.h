// Picture slots and what the preview does with them: load a picture by content into a slot and
// look at it. (image/testing.h has the rest of the slot operations, for tests and benchmarks.)
#pragma once

#include <string>

#include "image/picture.h"

constexpr int ImagePreview = 9;

// 1 on success and 0 on failure, as the callers expect.
int LoadPicture(int slot, const std::string& path);

// The slot's picture, or nullptr when the slot is empty. The slot keeps ownership; the pointer
// is valid until the next load or scale into that slot.
const Picture* SlotPicture(int slot);
