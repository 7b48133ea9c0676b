// The scalers: area average and nearest pixel on whole pictures, and the area average fed row by
// row for the shrinking decoders.
#pragma once

#include <cstdint>
#include <optional>

#include "image/codec.h"

namespace image {

// Scalers. Both give nothing for sizes of 0 or less or beyond `limits`, or when the memory
// cannot be had; the source is only read.
// Area average: each target pixel is the mean of the source area it covers, edge pixels
// weighted by the fraction covered.
std::optional<Picture> ScaleSmooth(const Picture& source, int width, int height,
                                   const PixelLimits& limits = DefaultLimits());
// Nearest: each target pixel copies the source pixel under its centre.
std::optional<Picture> ScaleRaw(const Picture& source, int width, int height,
                                const PixelLimits& limits = DefaultLimits());

// Area averaging fed one source row at a time (top first), so that a decoder can stream its
// scanlines into it without holding the whole source picture. Call Make, PushRow exactly
// sourceHeight times, then Finish.
class AreaScaler {
  public:
    // Bytes a scaler from a source width to width x height holds, its picture included.
    static std::uint64_t Cost(int sourceWidth, int width, int height);
    static std::optional<AreaScaler> Make(int sourceWidth, int sourceHeight, int width, int height,
                                          const PixelLimits& limits);
    AreaScaler(AreaScaler&&) noexcept;
    AreaScaler& operator=(AreaScaler&&) noexcept;
    ~AreaScaler();
    void PushRow(const std::uint8_t* rgb);
    // The finished picture; nothing when fewer rows were pushed than the source has.
    std::optional<Picture> Finish();

  private:
    struct State;
    explicit AreaScaler(State* state) : state_(state) {}
    State* state_ = nullptr;
};

}  // namespace image
