// WebP through libwebp: a still picture is decoded straight to 8-bit RGB, scaled by libwebp
// itself when it is to be shrunk; an animation gives its first frame, composed on its canvas.
// The ICC profile comes from the ICCP chunk.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "image/scale.h"
#include "image/webp.h"

namespace image {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

WebPData AsWebPData(Bytes data) {
    return WebPData{data.data(), data.size()};
}

void ReadIcc(Bytes data, std::vector<std::uint8_t>* icc) {
    if (!icc)
        return;
    const WebPData webp = AsWebPData(data);
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
    if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG))
        return;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
        icc->assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
}

// The first frame of an animation, composed on the canvas as a viewer shows it, without its
// alpha. The decoder holds the canvas and the frame before it, four bytes a pixel each.
std::optional<Picture> FirstFrame(Bytes data, int width, int height, const PixelLimits& limits) {
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels * 8 > limits.maxBytes)
        return std::nullopt;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return std::nullopt;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp = AsWebPData(data);
    const std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(
        WebPAnimDecoderNew(&webp, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        info.canvas_width != static_cast<std::uint32_t>(width) ||
        info.canvas_height != static_cast<std::uint32_t>(height))
        return std::nullopt;
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp) || !rgba)
        return std::nullopt;
    auto picture = Picture::Make(width, height);
    if (!picture)
        return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(pixels);
    std::uint8_t* out = picture->data();
    for (std::size_t i = 0; i < count; ++i, rgba += 4, out += 3)
        std::memcpy(out, rgba, 3);
    return picture;
}

}  // namespace

bool SniffWebp(Bytes data) {
    return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
           std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

std::optional<PictureHeader> ReadWebpHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why) {
    WebPBitstreamFeatures features;
    LoadOutcome outcome = LoadOutcome::Loaded;
    if (!SniffWebp(data))
        outcome = LoadOutcome::NotPicture;
    else if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
        outcome = LoadOutcome::Damaged;
    else if (!FitsLimits(features.width, features.height, limits))
        outcome = LoadOutcome::TooLarge;
    if (outcome != LoadOutcome::Loaded) {
        if (why)
            *why = outcome;
        return std::nullopt;
    }
    return PictureHeader{Codec::Webp, features.width, features.height, 1};
}

namespace {

std::optional<Picture> Decode(Bytes data, const ShrinkChoice* choose,
                              const DecodeOptions& options) {
    WebPDecoderConfig config;
    if (!SniffWebp(data) || !WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK)
        return std::nullopt;
    const int width = config.input.width;
    const int height = config.input.height;
    // The canvas size is all the header says; a huge one is refused before libwebp takes any
    // memory for it.
    if (!FitsLimits(width, height, options.limits))
        return std::nullopt;
    const std::optional<Size> target = choose ? (*choose)(width, height) : std::nullopt;
    const bool shrink = target && (target->width != width || target->height != height);
    if (shrink && !FitsLimits(target->width, target->height, options.limits))
        return std::nullopt;

    std::optional<Picture> picture;
    if (config.input.has_animation) {
        picture = FirstFrame(data, width, height, options.limits);
        if (picture && shrink)
            picture = ScaleSmooth(*picture, target->width, target->height, options.limits);
    } else {
        // libwebp averages while it decodes when it shrinks, so only the copy's pixels are
        // ever held.
        picture = Picture::Make(shrink ? target->width : width, shrink ? target->height : height);
        if (!picture)
            return std::nullopt;
        if (shrink) {
            config.options.use_scaling = 1;
            config.options.scaled_width = target->width;
            config.options.scaled_height = target->height;
        }
        config.options.use_threads = 0;
        config.output.colorspace = MODE_RGB;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = picture->data();
        config.output.u.RGBA.stride = static_cast<int>(picture->stride());
        config.output.u.RGBA.size = picture->byteSize();
        const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            return std::nullopt;
    }
    if (picture)
        ReadIcc(data, options.iccProfile);
    return picture;
}

}  // namespace

std::optional<Picture> DecodeWebp(Bytes data, const DecodeOptions& options) {
    return Decode(data, nullptr, options);
}

std::optional<Picture> DecodeWebpShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options) {
    return Decode(data, &choose, options);
}

}  // namespace image
