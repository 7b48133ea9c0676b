// Picture slots and what the preview does with them: load a picture by content into a slot and
// look at it.
#pragma once

#include <string>

#include "image/picture.h"

constexpr int ImagePreview = 9;

// 1 on success and 0 on failure, as the callers expect. A failure leaves the slot empty.
int LoadPicture(int slot, const std::string& path);

// Puts `picture` into the slot in place of what it held (an empty picture empties it); false for
// a slot that does not exist.
bool StorePicture(int slot, Picture picture);

// The slot's picture, or nullptr when the slot is empty. The slot keeps ownership; the pointer
// is valid until the next load or scale into that slot.
const Picture* SlotPicture(int slot);
