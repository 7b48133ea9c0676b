// Conversion to sRGB with lcms2. Each call makes its own transforms, so threads never share
// one; lcms2's default context logs nothing, so a broken profile only fails quietly.
#include "image/colour.h"

#include <lcms2.h>

#include <memory>
#include <string>
#include <utility>

namespace image {

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct CurveDeleter {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;

Profile OpenProfile(Bytes icc) {
    if (icc.empty() || icc.size() > 0xFFFFFFFFu)
        return nullptr;
    return Profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

// Display classes only: a device link or an abstract profile describes no picture's colours.
bool DescribesPictures(cmsHPROFILE p) {
    switch (cmsGetDeviceClass(p)) {
        case cmsSigInputClass:
        case cmsSigDisplayClass:
        case cmsSigOutputClass:
        case cmsSigColorSpaceClass:
            return true;
        default:
            return false;
    }
}

// Perceptual where the profile has tables for it; matrix profiles fall back to colorimetric.
// Black point compensation keeps the shadows of print profiles from clipping.
constexpr cmsUInt32Number Intent = INTENT_PERCEPTUAL;
constexpr cmsUInt32Number Flags = cmsFLAGS_BLACKPOINTCOMPENSATION;

// The curve that turns coded values into linear light.
Curve TransferCurve(int transfer) {
    switch (transfer) {
        case 8: {  // linear
            const cmsFloat64Number gamma[] = {1.0};
            return Curve(cmsBuildParametricToneCurve(nullptr, 1, gamma));
        }
        case 4:
        case 5: {  // gamma 2.2 and 2.8
            const cmsFloat64Number gamma[] = {transfer == 4 ? 2.2 : 2.8};
            return Curve(cmsBuildParametricToneCurve(nullptr, 1, gamma));
        }
        default: {
            // sRGB's curve, also for BT.709's and unspecified transfers, as viewers show them.
            const cmsFloat64Number srgb[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            return Curve(cmsBuildParametricToneCurve(nullptr, 4, srgb));
        }
    }
}

}  // namespace

std::vector<std::uint8_t> ProfileForCodedColour(const CodedColour& coded) {
    const bool srgbPrimaries = coded.primaries == 1 || coded.primaries == 2;
    const bool srgbTransfer = coded.transfer != 4 && coded.transfer != 5 && coded.transfer != 8;
    if (srgbPrimaries && srgbTransfer)
        return {};
    for (double v : coded.xy) {
        if (!(v > 0.0 && v < 1.0))
            return {};
    }
    const cmsCIExyY white{coded.xy[6], coded.xy[7], 1.0};
    const cmsCIExyYTRIPLE primaries{{coded.xy[0], coded.xy[1], 1.0},
                                    {coded.xy[2], coded.xy[3], 1.0},
                                    {coded.xy[4], coded.xy[5], 1.0}};
    const Curve curve = TransferCurve(coded.transfer);
    if (!curve)
        return {};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

bool ConvertToSrgb(Picture& picture, Bytes icc) {
    if (picture.empty())
        return false;
    const Profile source = OpenProfile(icc);
    if (!source || !DescribesPictures(source.get()))
        return false;
    cmsUInt32Number inFormat = 0;
    switch (cmsGetColorSpace(source.get())) {
        case cmsSigRgbData:
            inFormat = TYPE_RGB_8;
            break;
        case cmsSigGrayData:
            // A grey picture arrives as RGB with three equal channels: the first is read, the
            // other two are skipped.
            inFormat = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);
            break;
        default:
            return false;
    }
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return false;
    const Transform transform(cmsCreateTransform(source.get(), inFormat, srgb.get(), TYPE_RGB_8,
                                                 Intent, Flags | cmsFLAGS_NOCACHE));
    if (!transform)
        return false;
    // Both layouts take three bytes a pixel, so the rows are converted where they lie.
    for (int y = 0; y < picture.height(); ++y) {
        cmsDoTransform(transform.get(), picture.row(y), picture.row(y),
                       static_cast<cmsUInt32Number>(picture.width()));
    }
    return true;
}

bool IsCmykProfile(Bytes icc) {
    const Profile p = OpenProfile(icc);
    return p && cmsGetColorSpace(p.get()) == cmsSigCmykData;
}

std::optional<CmykToSrgb> CmykToSrgb::Make(Bytes icc, bool inverted) {
    const Profile source = OpenProfile(icc);
    if (!source || !DescribesPictures(source.get()) ||
        cmsGetColorSpace(source.get()) != cmsSigCmykData)
        return std::nullopt;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return std::nullopt;
    void* t = cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(),
                                 TYPE_RGB_8, Intent, Flags | cmsFLAGS_NOCACHE);
    if (!t)
        return std::nullopt;
    return CmykToSrgb(t);
}

CmykToSrgb::CmykToSrgb(CmykToSrgb&& other) noexcept
    : transform_(std::exchange(other.transform_, nullptr)) {}

CmykToSrgb& CmykToSrgb::operator=(CmykToSrgb&& other) noexcept {
    if (this != &other) {
        if (transform_)
            cmsDeleteTransform(transform_);
        transform_ = std::exchange(other.transform_, nullptr);
    }
    return *this;
}

CmykToSrgb::~CmykToSrgb() {
    if (transform_)
        cmsDeleteTransform(transform_);
}

void CmykToSrgb::Convert(const std::uint8_t* cmyk, std::uint8_t* rgb, unsigned count) const {
    cmsDoTransform(transform_, cmyk, rgb, count);
}

LibraryVersion ColourLibraryVersion() {
    // 2140 for 2.14, 2131 for 2.13.1.
    const int v = cmsGetEncodedCMMversion();
    std::string text = std::to_string(v / 1000) + '.' + std::to_string(v / 10 % 100);
    if (v % 10 != 0)
        text += '.' + std::to_string(v % 10);
    return {"lcms2", text};
}

}  // namespace image
