// The preview: the copy of the folder's first picture under the current options, shown in a
// window whose title gives the copy's size in kilobytes.
#pragma once

#include <cstdint>

// Main thread; returns when the preview window was clicked away or a message was confirmed.
void ShowPreview();

// Whole kilobytes of a file of `bytes` bytes, as the title shows them (the quotient passes
// through a single-precision float).
std::int32_t KByteValue(std::int64_t bytes);
// The preview window's client width for a copy `pictureWidth` pixels wide (at least 300).
int PreviewWindowWidth(int pictureWidth);

// The size a copy of width x height is shown at in a room of roomWidth x roomHeight: as it is
// when it fits, else scaled down with its proportions kept (each side at least 1).
struct ShownSize {
    int width = 0;
    int height = 0;
};
ShownSize PreviewShownSize(int width, int height, int roomWidth, int roomHeight);
