// The streamed row decoder for plain PNG files (8-bit RGB or RGBA, not interlaced), the kind
// nearly every photograph is saved as; it skips libpng's row machinery on the shrinking path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/codec.h"
#include "image/scale.h"

namespace image {

enum class RowStream {
    NotStreamed,  // not a kind this decoder reads; nothing was pushed, libpng must read the rows
    Done,         // every row was pushed into the scaler
    CutShort,     // the data ended early: the rows they hold, then grey rows, were pushed
    Failed,       // the data are damaged, or a row buffer could not be had
};

// Feeds the `height` rows of a picture with `bytesPerPixel` (3 for RGB, 4 for RGBA, others are
// not streamed) into `scaler`, reading the IDAT chunks of `data` from `idatAt` on: just past the
// first IDAT chunk's length and type, where libpng stopped reading the header. `data` is only
// read; the caller owns the scaler.
RowStream StreamPlainRows(Bytes data, std::size_t idatAt, int bytesPerPixel, std::uint32_t width,
                          std::uint32_t height, AreaScaler& scaler);

}  // namespace image
