// Our HEVC decoder plugin for libheif, over libde265. libde265 would take its picture planes from
// malloc and leave whatever a damaged stream never reaches as it found it; here every plane is ours
// and grey before libde265 writes into it, so a picture made of damaged data is the same on every
// run. Errors, warnings and missing data are reported to the findings of the decoding thread.
#include "image/heif_hevc.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace image {

namespace {

thread_local HevcFindings* Current = nullptr;

// libheif's own libde265 decoder asks for 100.
constexpr int Priority = 200;

// libde265 reads its planes with 16-byte vector loads, a little past a row's or a plane's end.
constexpr std::size_t PlaneAlignment = 32;
constexpr std::size_t PlanePadding = 64;

const heif_error Ok = {heif_error_Ok, heif_suberror_Unspecified, "Success"};

heif_error Failure(heif_suberror_code why, const char* message) {
    return {heif_error_Decoder_plugin_error, why, message};
}

// ---- the planes ----

// Fills `count` samples of `bytes` bytes each (1 or 2, in the machine's order) with `value`.
void FillSamples(std::uint8_t* at, std::size_t count, int bytes, unsigned value) {
    if (bytes == 1) {
        std::memset(at, static_cast<int>(value), count);
        return;
    }
    const auto v = static_cast<std::uint16_t>(value);
    for (std::size_t i = 0; i < count; ++i, at += 2)
        std::memcpy(at, &v, 2);
}

void FreePlane(void* plane) {
    ::operator delete[](plane, std::align_val_t{PlaneAlignment});
}

// libde265's own allocation, for planes it made before ours took its place.
de265_image_allocation Original = {};

// Our planes carry their start as user data; libde265's own carry none.
void ReleasePlanes(de265_decoder_context* context, de265_image* image, void* user) {
    bool ours = false;
    for (int c = 0; c < 3; ++c) {
        if (void* plane = de265_get_image_plane_user_data(image, c)) {
            FreePlane(plane);
            ours = true;
        }
    }
    if (!ours && Original.release_buffer)
        Original.release_buffer(context, image, user);
}

// Each plane mid-grey (half the largest sample) and laid out as libde265's own: rows a multiple
// of the alignment asked for, chroma planes subsampled as the format says. The plane's start is
// its user data, for ReleasePlanes.
int GetPlanes(de265_decoder_context*, de265_image_spec* spec, de265_image* image, void*) {
    int planes = 3;
    int subX = 1;
    int subY = 1;
    switch (spec->format) {
        case de265_image_format_mono8:
            planes = 1;
            break;
        case de265_image_format_YUV420P8:
            subX = subY = 2;
            break;
        case de265_image_format_YUV422P8:
            subX = 2;
            break;
        case de265_image_format_YUV444P8:
            break;
        default:
            return 0;
    }
    if (spec->width <= 0 || spec->height <= 0)
        return 0;
    const int alignment = std::max(spec->alignment, 1);
    void* made[3] = {};
    for (int c = 0; c < planes; ++c) {
        const int bits = de265_get_bits_per_pixel(image, c);
        if (bits < 8 || bits > 16) {
            for (void* p : made)
                FreePlane(p);
            return 0;
        }
        const int bytes = (bits + 7) / 8;
        const int width = c == 0 ? spec->width : spec->width / subX;
        const int height = c == 0 ? spec->height : spec->height / subY;
        const std::size_t stride =
            static_cast<std::size_t>((width + alignment - 1) / alignment * alignment);
        const std::size_t size = stride * bytes * static_cast<std::size_t>(height) + PlanePadding;
        auto* plane = static_cast<std::uint8_t*>(
            ::operator new[](size, std::align_val_t{PlaneAlignment}, std::nothrow));
        if (!plane) {
            for (void* p : made)
                FreePlane(p);
            return 0;
        }
        FillSamples(plane, size / bytes, bytes, 1u << (bits - 1));
        made[c] = plane;
    }
    for (int c = 0; c < 3; ++c) {
        const int bytes = (de265_get_bits_per_pixel(image, c) + 7) / 8;
        const int width = c == 0 ? spec->width : spec->width / subX;
        const int stride = made[c] ? (width + alignment - 1) / alignment * alignment * bytes : 0;
        de265_set_image_plane(image, c, made[c], stride, made[c]);
    }
    return 1;
}

// ---- the decoder ----

struct Decoder {
    de265_decoder_context* context = nullptr;
    HevcFindings* findings = nullptr;  // of the thread that asked for the decoder
    bool damaged = false;
};

// Warnings that say nothing about the picture's data.
bool Harmless(de265_error warning) {
    return warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING ||
           warning == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM ||
           warning == DE265_WARNING_SPS_MISSING_CANNOT_DECODE_SEI;
}

void TakeWarnings(Decoder& d) {
    for (de265_error w = de265_get_warning(d.context); w != DE265_OK;
         w = de265_get_warning(d.context)) {
        if (!Harmless(w))
            d.damaged = true;
    }
}

const char* PluginName() {
    return "libde265 HEVC decoder, planes made grey";
}

int SupportsFormat(heif_compression_format format) {
    return format == heif_compression_HEVC ? Priority : 0;
}

void FreeDecoder(void* raw) {
    auto* d = static_cast<Decoder*>(raw);
    if (!d)
        return;
    if (d->context)
        de265_free_decoder(d->context);
    delete d;
}

heif_error NewDecoder(void** out) {
    *out = nullptr;
    auto* d = new (std::nothrow) Decoder;
    if (!d)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory"};
    d->context = de265_new_decoder();
    if (!d->context) {
        delete d;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory"};
    }
    // No worker threads: libde265 decodes on the thread that asks, the one whose findings these
    // are, and never waits on a slice that damaged data left out.
    de265_image_allocation planes = {GetPlanes, ReleasePlanes};
    de265_set_image_allocation_functions(d->context, &planes, nullptr);
    d->findings = Current;
    *out = d;
    return Ok;
}

// libheif hands every decoder the strictness it was given; ours decodes as far as the data go and
// says what it missed either way.
void SetStrict(void*, int) {}

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PushNal(Decoder& d, const std::uint8_t* nal, std::size_t size) {
    if (size < 2 || de265_push_NAL(d.context, nal, static_cast<int>(size), 0, nullptr) != DE265_OK)
        d.damaged = true;
}

// NAL units, each after a 4-byte length. One cut by the data's end is handed on as far as it
// goes.
heif_error PushData(void* raw, const void* data, std::size_t size) {
    auto& d = *static_cast<Decoder*>(raw);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4) {
            d.damaged = true;
            break;
        }
        std::size_t length = Be32(bytes + at);
        at += 4;
        if (length > size - at) {
            length = size - at;
            d.damaged = true;
        }
        PushNal(d, bytes + at, length);
        at += length;
    }
    return Ok;
}

// Colour description of the bitstream, as libheif's own decoder hands it on (the container's
// overrides it); values libheif does not know are left out.
void SetNclx(const de265_image* picture, heif_image* out) {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return;
    heif_nclx_color_profile_set_color_primaries(
        nclx, static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture)));
    heif_nclx_color_profile_set_transfer_characteristics(
        nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture)));
    heif_nclx_color_profile_set_matrix_coefficients(
        nclx, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture)));
    nclx->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(picture));
    heif_image_set_nclx_color_profile(out, nclx);
    heif_nclx_color_profile_free(nclx);
}

// The picture as libheif's image, at least the least size of the findings: what it does not
// cover is grey.
heif_error Convert(Decoder& d, const de265_image* picture, heif_image** out) {
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    const int width = de265_get_image_width(picture, 0);
    const int height = de265_get_image_height(picture, 0);
    if (width <= 0 || height <= 0)
        return Failure(heif_suberror_Invalid_image_size, "no picture");
    int outWidth = width;
    int outHeight = height;
    if (d.findings && (d.findings->leastWidth > width || d.findings->leastHeight > height)) {
        outWidth = std::max(width, d.findings->leastWidth);
        outHeight = std::max(height, d.findings->leastHeight);
        d.damaged = true;
    }
    const int subX = chroma == de265_chroma_420 || chroma == de265_chroma_422 ? 2 : 1;
    const int subY = chroma == de265_chroma_420 ? 2 : 1;
    const int bits = de265_get_bits_per_pixel(picture, 0);
    heif_error made = heif_image_create(outWidth, outHeight,
                                        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                        static_cast<heif_chroma>(chroma), out);
    if (made.code != heif_error_Ok)
        return made;
    static const heif_channel Channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        if (de265_get_bits_per_pixel(picture, c) != bits) {
            heif_image_release(*out);
            *out = nullptr;
            return {heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                    "planes of different depths"};
        }
        int stride = 0;
        const std::uint8_t* from = de265_get_image_plane(picture, c, &stride);
        const int w = de265_get_image_width(picture, c);
        const int h = de265_get_image_height(picture, c);
        const int planeWidth = c == 0 ? outWidth : (outWidth + subX - 1) / subX;
        const int planeHeight = c == 0 ? outHeight : (outHeight + subY - 1) / subY;
        made = heif_image_add_plane(*out, Channels[c], planeWidth, planeHeight, bits);
        if (made.code != heif_error_Ok || !from || w <= 0 || h <= 0) {
            heif_image_release(*out);
            *out = nullptr;
            return made.code != heif_error_Ok ? made
                                              : Failure(heif_suberror_Invalid_image_size, "plane");
        }
        int toStride = 0;
        std::uint8_t* to = heif_image_get_plane(*out, Channels[c], &toStride);
        const int bytes = (bits + 7) / 8;
        const int rows = std::min(h, planeHeight);
        const auto rowBytes = static_cast<std::size_t>(std::min(w, planeWidth)) * bytes;
        if (planeWidth > w || planeHeight > h) {
            for (int y = 0; y < planeHeight; ++y)
                FillSamples(to + static_cast<std::size_t>(toStride) * y,
                            static_cast<std::size_t>(planeWidth), bytes, 1u << (bits - 1));
        }
        for (int y = 0; y < rows; ++y)
            std::memcpy(to + static_cast<std::size_t>(toStride) * y,
                        from + static_cast<std::size_t>(stride) * y, rowBytes);
    }
    SetNclx(picture, *out);
    return Ok;
}

// A grey picture of width x height, 4:2:0 of 8 bits as cameras code their tiles.
heif_error GreyPicture(int width, int height, heif_image** out) {
    heif_error made = heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, out);
    if (made.code != heif_error_Ok)
        return made;
    static const heif_channel Channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < 3; ++c) {
        const int w = c == 0 ? width : (width + 1) / 2;
        const int h = c == 0 ? height : (height + 1) / 2;
        made = heif_image_add_plane(*out, Channels[c], w, h, 8);
        if (made.code != heif_error_Ok) {
            heif_image_release(*out);
            *out = nullptr;
            return made;
        }
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(*out, Channels[c], &stride);
        for (int y = 0; y < h; ++y)
            std::memset(plane + static_cast<std::size_t>(stride) * y, 128,
                        static_cast<std::size_t>(w));
    }
    return Ok;
}

// Every NAL unit is in: decodes the picture, takes the first one libde265 hands out (a second
// would be damage) and reports what was missed. Nothing decoded is an error for libheif, but for
// a grid's tile, which then is grey: the rest of the grid still shows.
heif_error DecodeImage(void* raw, heif_image** out) {
    auto& d = *static_cast<Decoder*>(raw);
    *out = nullptr;
    if (de265_flush_data(d.context) != DE265_OK)
        d.damaged = true;
    heif_error result = Failure(heif_suberror_Unspecified, "no picture decoded");
    // Each round decodes one NAL unit at most; far more rounds than any item has NAL units
    // would be a decoder going round in circles.
    for (int round = 0; round < (1 << 20); ++round) {
        int more = 0;
        const de265_error status = de265_decode(d.context, &more);
        if (status != DE265_OK && status != DE265_ERROR_IMAGE_BUFFER_FULL &&
            status != DE265_ERROR_WAITING_FOR_INPUT_DATA)
            d.damaged = true;
        TakeWarnings(d);
        while (const de265_image* picture = de265_peek_next_picture(d.context)) {
            if (*out)
                d.damaged = true;
            else
                result = Convert(d, picture, out);
            de265_release_next_picture(d.context);
        }
        if (!more || status == DE265_ERROR_WAITING_FOR_INPUT_DATA)
            break;
    }
    TakeWarnings(d);
    if (!*out && d.findings && d.findings->greyWhenLost && d.findings->leastWidth > 0 &&
        d.findings->leastHeight > 0) {
        d.damaged = true;
        result = GreyPicture(d.findings->leastWidth, d.findings->leastHeight, out);
    }
    if (!*out)
        return result;
    if (d.damaged) {
        if (!d.findings) {
            heif_image_release(*out);
            *out = nullptr;
            return Failure(heif_suberror_Unspecified, "damaged data, and no one to tell");
        }
        d.findings->damaged = true;
    }
    return Ok;
}

const heif_decoder_plugin Plugin = {
    .plugin_api_version = 3,
    .get_plugin_name = PluginName,
    .init_plugin = nullptr,
    .deinit_plugin = nullptr,
    .does_support_format = SupportsFormat,
    .new_decoder = NewDecoder,
    .free_decoder = FreeDecoder,
    .push_data = PushData,
    .decode_image = DecodeImage,
    .set_strict_decoding = SetStrict,
    .id_name = "pixelquetscher-libde265",
};

}  // namespace

HevcFindingsScope::HevcFindingsScope(HevcFindings& findings) : previous_(Current) {
    Current = &findings;
}

HevcFindingsScope::~HevcFindingsScope() {
    Current = previous_;
}

bool RegisterHevcDecoder() {
    // libde265 takes a picture's planes from the decoder's allocation only when it decodes into
    // them without the in-loop SAO filter; a picture with SAO (nearly every one) is decoded into
    // planes of its default allocation, which it hands out as an object of its own that is
    // not const. Pointed at ours, every plane it decodes into is grey from the start.
    auto* defaults =
        const_cast<de265_image_allocation*>(de265_get_default_image_allocation_functions());
    if (!defaults)
        return false;
    if (defaults->get_buffer != GetPlanes) {
        Original = *defaults;
        defaults->get_buffer = GetPlanes;
        defaults->release_buffer = ReleasePlanes;
    }
    return heif_register_decoder_plugin(&Plugin).code == heif_error_Ok;
}

}  // namespace image
