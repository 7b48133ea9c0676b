// WebP through libwebp: a still picture is decoded straight to 8-bit RGB, scaled by libwebp
// itself when it is to be shrunk; an animation gives its first frame on its canvas's background,
// averaged down without the canvas ever being made. The ICC profile comes from the ICCP chunk.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "image/scale.h"
#include "image/webp.h"

namespace image {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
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

// The first frame of an animation, decoded alone to RGBA, with where it sits on the canvas and
// the canvas's background colour.
struct Frame {
    std::unique_ptr<std::uint8_t[]> rgba;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint8_t background[3] = {};
};

// libwebp's own buffers for a picture of width x height: a lossless one (and the alpha plane of
// a lossy one) is decoded whole into 32-bit pixels first; a lossy one keeps a band of rows.
std::uint64_t LibraryBytes(const WebPBitstreamFeatures& features, int width, int height) {
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    std::uint64_t bytes = (std::uint64_t{1} << 20) + std::uint64_t(width) * 64;
    if (features.format != 1)  // lossless, or not told
        bytes += pixels * 4;
    if (features.has_alpha)
        bytes += pixels * 5;
    return bytes;
}

// Finds the first frame and its place; its pixels are decoded by DecodeFrame, after the
// reservation.
std::optional<Frame> LocateFirstFrame(Bytes data, int canvasWidth, int canvasHeight,
                                      WebPData* fragment, WebPBitstreamFeatures* features) {
    const WebPData webp = AsWebPData(data);
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
    if (!demux ||
        WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH) !=
            static_cast<std::uint32_t>(canvasWidth) ||
        WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT) !=
            static_cast<std::uint32_t>(canvasHeight))
        return std::nullopt;
    WebPIterator iter;
    if (!WebPDemuxGetFrame(demux.get(), 1, &iter))
        return std::nullopt;
    Frame frame;
    frame.x = iter.x_offset;
    frame.y = iter.y_offset;
    frame.width = iter.width;
    frame.height = iter.height;
    // The fragment points into `data`, which outlives the demuxer.
    *fragment = iter.fragment;
    WebPDemuxReleaseIterator(&iter);
    // Stored as blue, green, red, alpha.
    const std::uint32_t colour = WebPDemuxGetI(demux.get(), WEBP_FF_BACKGROUND_COLOR);
    frame.background[0] = static_cast<std::uint8_t>(colour >> 16);
    frame.background[1] = static_cast<std::uint8_t>(colour >> 8);
    frame.background[2] = static_cast<std::uint8_t>(colour);
    if (frame.width <= 0 || frame.height <= 0 || frame.x < 0 || frame.y < 0 ||
        frame.x + std::int64_t{frame.width} > canvasWidth ||
        frame.y + std::int64_t{frame.height} > canvasHeight ||
        WebPGetFeatures(fragment->bytes, fragment->size, features) != VP8_STATUS_OK ||
        features->width != frame.width || features->height != frame.height)
        return std::nullopt;
    return frame;
}

bool DecodeFrame(const WebPData& fragment, Frame& frame) {
    const std::uint64_t bytes = std::uint64_t(frame.width) * std::uint64_t(frame.height) * 4;
    frame.rgba.reset(new (std::nothrow) std::uint8_t[bytes]);
    WebPDecoderConfig config;
    if (!frame.rgba || !WebPInitDecoderConfig(&config))
        return false;
    // Defined before libwebp writes into it, as all picture memory here.
    std::memset(frame.rgba.get(), 0, bytes);
    config.options.use_threads = 0;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = frame.rgba.get();
    config.output.u.RGBA.stride = frame.width * 4;
    config.output.u.RGBA.size = bytes;
    const VP8StatusCode status = WebPDecode(fragment.bytes, fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK;
}

// A frame pixel as it shows on a fresh canvas: a transparent one shows the background; the
// others keep their colour, the alpha dropped as for a still picture.
const std::uint8_t* Shown(const Frame& frame, const std::uint8_t* rgba) {
    return rgba[3] == 0 ? frame.background : rgba;
}

// The whole canvas: the background with the frame in its place.
std::optional<Picture> ComposeWhole(const Frame& frame, int width, int height) {
    auto picture = Picture::Make(width, height);
    if (!picture)
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = picture->row(y);
        for (int x = 0; x < width; ++x)
            std::memcpy(out + 3 * x, frame.background, 3);
    }
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* in = frame.rgba.get() + std::size_t(y) * std::size_t(frame.width) * 4;
        std::uint8_t* out = picture->row(frame.y + y) + std::size_t(frame.x) * 3;
        for (int x = 0; x < frame.width; ++x)
            std::memcpy(out + 3 * x, Shown(frame, in + 4 * x), 3);
    }
    return picture;
}

// Where source pixel `j` of an axis of `source` pixels falls in a shrink to `target` pixels: at
// most two target pixels, each with the share of it that the area average gives the pixel. In
// units where a source pixel is `target` long and a target pixel `source` long.
struct Share {
    int first = 0;
    int count = 0;
    double weight[2] = {};
};

Share ShareOf(std::int64_t j, std::int64_t source, std::int64_t target) {
    Share share;
    const std::int64_t lo = j * target;
    const std::int64_t hi = lo + target;
    share.first = static_cast<int>(lo / source);
    const auto last = static_cast<int>((hi - 1) / source);
    share.count = std::min(last - share.first + 1, 2);
    for (int k = 0; k < share.count; ++k) {
        const std::int64_t t = share.first + k;
        const std::int64_t overlap = std::min(hi, (t + 1) * source) - std::max(lo, t * source);
        share.weight[k] = static_cast<double>(overlap) / static_cast<double>(source);
    }
    return share;
}

// The canvas area-averaged down to width x height without making it: the background everywhere,
// and where the frame falls, the background plus the frame's difference from it, each frame pixel
// counted by its shares of the target pixels it touches.
std::optional<Picture> ComposeShrunk(const Frame& frame, int canvasWidth, int canvasHeight,
                                     int width, int height) {
    auto picture = Picture::Make(width, height);
    if (!picture)
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = picture->row(y);
        for (int x = 0; x < width; ++x)
            std::memcpy(out + 3 * x, frame.background, 3);
    }
    const Share left = ShareOf(frame.x, canvasWidth, width);
    const Share top = ShareOf(frame.y, canvasHeight, height);
    const Share right = ShareOf(frame.x + frame.width - 1, canvasWidth, width);
    const Share bottom = ShareOf(frame.y + frame.height - 1, canvasHeight, height);
    const int x0 = left.first;
    const int y0 = top.first;
    const auto columns = static_cast<std::size_t>(right.first + right.count - x0);
    const auto rows = static_cast<std::size_t>(bottom.first + bottom.count - y0);
    std::unique_ptr<double[]> sum(new (std::nothrow) double[columns * rows * 3]());
    std::unique_ptr<Share[]> across(new (std::nothrow) Share[std::size_t(frame.width)]);
    if (!sum || !across)
        return std::nullopt;
    for (int x = 0; x < frame.width; ++x)
        across[std::size_t(x)] = ShareOf(frame.x + x, canvasWidth, width);
    for (int y = 0; y < frame.height; ++y) {
        const Share down = ShareOf(frame.y + y, canvasHeight, height);
        const std::uint8_t* in = frame.rgba.get() + std::size_t(y) * std::size_t(frame.width) * 4;
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* shown = Shown(frame, in + 4 * x);
            double difference[3];
            for (int c = 0; c < 3; ++c)
                difference[c] = double(shown[c]) - double(frame.background[c]);
            const Share& a = across[std::size_t(x)];
            for (int r = 0; r < down.count; ++r) {
                double* row = sum.get() + std::size_t(down.first + r - y0) * columns * 3;
                for (int k = 0; k < a.count; ++k) {
                    const double w = down.weight[r] * a.weight[k];
                    double* at = row + std::size_t(a.first + k - x0) * 3;
                    for (int c = 0; c < 3; ++c)
                        at[c] += w * difference[c];
                }
            }
        }
    }
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* out = picture->row(y0 + static_cast<int>(r)) + std::size_t(x0) * 3;
        const double* row = sum.get() + r * columns * 3;
        for (std::size_t i = 0; i < columns * 3; ++i) {
            const double v = double(frame.background[i % 3]) + row[i] + 0.5;
            out[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return picture;
}

// Decodes a still picture into the picture `config` points at. Data that end early are decoded
// once more by the incremental decoder, which tells how many rows they made: those load, the rest
// of the picture is grey and `cutShort` is set. False when the data are damaged or end before the
// first row.
bool DecodeStill(Bytes data, WebPDecoderConfig& config, Picture& picture, bool* cutShort) {
    const VP8StatusCode whole = WebPDecode(data.data(), data.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (whole == VP8_STATUS_OK)
        return true;
    if (whole != VP8_STATUS_NOT_ENOUGH_DATA && whole != VP8_STATUS_SUSPENDED)
        return false;
    std::memset(picture.data(), Picture::Grey, picture.byteSize());
    struct IdecDeleter {
        void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
    };
    const std::unique_ptr<WebPIDecoder, IdecDeleter> idec(WebPIDecode(nullptr, 0, &config));
    if (!idec)
        return false;
    const VP8StatusCode status = WebPIUpdate(idec.get(), data.data(), data.size());
    int rows = 0;
    if (status == VP8_STATUS_OK)  // not short after all
        return true;
    if (status != VP8_STATUS_SUSPENDED ||
        !WebPIDecGetRGB(idec.get(), &rows, nullptr, nullptr, nullptr) || rows <= 0)
        return false;
    // Rows past the last one made may hold the start of the next.
    for (int y = std::min(rows, picture.height()); y < picture.height(); ++y)
        std::memset(picture.row(y), Picture::Grey, picture.stride());
    *cutShort = true;
    return true;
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
        // Only the first frame is decoded; the canvas is made at its declared size only when
        // the whole picture is asked for.
        WebPData fragment{};
        WebPBitstreamFeatures features;
        std::optional<Frame> frame = LocateFirstFrame(data, width, height, &fragment, &features);
        if (!frame)
            return std::nullopt;
        const bool averaged = shrink && target->width <= width && target->height <= height;
        const std::uint64_t framePixels = std::uint64_t(frame->width) * frame->height;
        const std::uint64_t composed =
            averaged ? PictureBytes(target->width, target->height) * 9 + framePixels * 24
            : shrink ? PictureBytes(width, height) +
                           AreaScaler::Cost(width, target->width, target->height)
                     : PictureBytes(width, height);
        if (!ReserveDecode(
                options,
                framePixels * 4 + LibraryBytes(features, frame->width, frame->height) + composed,
                shrink ? target->width : width, shrink ? target->height : height) ||
            !DecodeFrame(fragment, *frame))
            return std::nullopt;
        if (averaged) {
            picture = ComposeShrunk(*frame, width, height, target->width, target->height);
        } else {
            picture = ComposeWhole(*frame, width, height);
            if (picture && shrink)  // enlarged, which only a caller asking for it does
                picture = ScaleSmooth(*picture, target->width, target->height, options.limits);
        }
    } else {
        const std::uint64_t held =
            shrink ? PictureBytes(target->width, target->height) + std::uint64_t(target->width) * 64
                   : PictureBytes(width, height);
        if (!ReserveDecode(options, held + LibraryBytes(config.input, width, height),
                           shrink ? target->width : width, shrink ? target->height : height))
            return std::nullopt;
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
        bool cutShort = false;
        if (!DecodeStill(data, config, *picture, &cutShort))
            return std::nullopt;
        if (cutShort && options.cutShort)
            *options.cutShort = true;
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

LibraryVersion WebpLibraryVersion() {
    // Major, minor and revision, a byte each.
    const int v = WebPGetDecoderVersion();
    return {"libwebp", std::to_string(v >> 16 & 0xff) + '.' + std::to_string(v >> 8 & 0xff) + '.' +
                           std::to_string(v & 0xff)};
}

}  // namespace image
