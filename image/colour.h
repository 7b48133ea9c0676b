// Colour management over lcms2: pictures that describe their colours (an ICC profile, or the
// primaries and transfer of a HEIF/AVIF file) are converted to sRGB, the space every viewer
// assumes for a copy that carries no profile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "image/codec.h"

namespace image {

// How a picture's RGB numbers are to be read, in the terms of ISO/IEC 23091-2 (the "nclx" of
// HEIF and AVIF).
struct CodedColour {
    int primaries = 2;  // 1 BT.709 (as sRGB), 2 unspecified, 9 BT.2020, 12 Display P3, ...
    int transfer = 2;   // 13 sRGB, 8 linear, 4 gamma 2.2, 5 gamma 2.8, ...
    // The primaries' and white point's CIE xy, in the order red, green, blue, white.
    double xy[8] = {};
};

// An ICC profile for `coded`, or empty when it is sRGB already (BT.709 or unspecified
// primaries with a transfer that viewers take as sRGB's) or cannot be made.
std::vector<std::uint8_t> ProfileForCodedColour(const CodedColour& coded);

// Converts an RGB picture whose numbers are in the space of the ICC profile `icc` to sRGB, in
// place. RGB and grey profiles are used; a profile of another kind (CMYK, whose pixels were
// converted while decoding), an empty one or one that cannot be read leaves the picture as it is.
// True when the pixels were converted.
bool ConvertToSrgb(Picture& picture, Bytes icc);

// Turns rows of CMYK samples into sRGB through a CMYK profile.
class CmykToSrgb {
  public:
    // Nothing when `icc` is not a readable CMYK profile. `inverted`: 0 means full ink, as Adobe
    // writes CMYK JPEGs.
    static std::optional<CmykToSrgb> Make(Bytes icc, bool inverted);
    CmykToSrgb(CmykToSrgb&&) noexcept;
    CmykToSrgb& operator=(CmykToSrgb&&) noexcept;
    ~CmykToSrgb();
    // `count` pixels, 4 bytes each in, 3 out.
    void Convert(const std::uint8_t* cmyk, std::uint8_t* rgb, unsigned count) const;

  private:
    explicit CmykToSrgb(void* transform) : transform_(transform) {}
    void* transform_ = nullptr;
};

// True when `icc` reads as a CMYK profile.
bool IsCmykProfile(Bytes icc);

// lcms2 as it says.
LibraryVersion ColourLibraryVersion();

}  // namespace image
