// The load-and-scale entry: the codec table picks the decoder, the size rule is asked once the
// upright size is known, colours described by a profile are made sRGB after scaling, and a
// failed load is told apart by its header.
#include "image/load.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "image/codec_table.h"
#include "image/colour.h"

namespace image {

namespace {

bool StartsWith(Bytes data, std::size_t at, std::string_view magic) {
    return data.size() >= at + magic.size() &&
           std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
}

// Picture formats that people's folders hold under a picture's name but that no row reads
// (yet): they are pictures of a kind not read, not files that are no picture at all.
bool IsForeignPicture(Bytes data) {
    using namespace std::string_view_literals;
    return StartsWith(data, 0, "GIF87a"sv) || StartsWith(data, 0, "GIF89a"sv) ||
           StartsWith(data, 0, "II*\0"sv) || StartsWith(data, 0, "MM\0*"sv) ||
           (StartsWith(data, 0, "RIFF"sv) && StartsWith(data, 8, "WEBP"sv)) ||
           StartsWith(data, 4, "ftyp"sv) || StartsWith(data, 0, "\xFF\x0A"sv) ||
           StartsWith(data, 0, "\0\0\0\x0CJXL "sv);
}

// Why a file that its row did not decode failed: the header's reason when the header is
// refused, else the data past it are damaged.
LoadOutcome WhyNotDecoded(const CodecRow& row, Bytes data, const PixelLimits& limits) {
    LoadOutcome why = LoadOutcome::Damaged;
    if (!row.header(data, limits, &why))
        return why == LoadOutcome::Loaded ? LoadOutcome::Damaged : why;
    return LoadOutcome::Damaged;
}

}  // namespace

LoadOutcome LoadScaled(Bytes data, const SizeRule& rule, ScaleMode mode, const PixelLimits& limits,
                       Picture& picture) {
    picture = Picture();
    const CodecRow* row = FindCodec(data);
    if (!row)
        return IsForeignPicture(data) ? LoadOutcome::KindNotRead : LoadOutcome::NotPicture;
    std::vector<std::uint8_t> icc;
    DecodeOptions options;
    options.limits = limits;
    options.iccProfile = &icc;

    // A smooth shrink goes to the format's shrinking decoder, which asks for the size once its
    // header is read: only a true shrink is averaged on the way, the rest comes whole.
    std::optional<Size> shrunkTo;
    std::optional<Picture> decoded;
    if (mode == ScaleMode::Smooth && row->decodeShrunk) {
        const ShrinkChoice choose = [&](int width, int height) -> std::optional<Size> {
            const Size target = rule(width, height);
            if (target.width > 0 && target.height > 0 && target.width <= width &&
                target.height <= height)
                shrunkTo = target;
            return shrunkTo;
        };
        decoded = row->decodeShrunk(data, choose, options);
    } else {
        decoded = row->decode(data, options);
    }
    if (!decoded)
        return WhyNotDecoded(*row, data, limits);

    if (!shrunkTo) {
        const Size target = rule(decoded->width(), decoded->height());
        if (target.width != decoded->width() || target.height != decoded->height()) {
            // Sizes of 0 or less, or beyond what can be made, leave the picture as it is.
            std::optional<Picture> scaled =
                mode == ScaleMode::Smooth
                    ? ScaleSmooth(*decoded, target.width, target.height, limits)
                    : ScaleRaw(*decoded, target.width, target.height, limits);
            if (scaled)
                decoded = std::move(scaled);
        }
    }
    // Colours are converted once the picture is as small as it gets.
    if (!icc.empty())
        ConvertToSrgb(*decoded, icc);
    picture = std::move(*decoded);
    return LoadOutcome::Loaded;
}

}  // namespace image
