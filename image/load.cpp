// The load-and-scale entry, from bytes or from a file: the codec table picks the decoder, the
// size rule is asked once the upright size is known, colours described by a profile are made sRGB
// after scaling, and a failed load is told apart by its header.
#include "image/load.h"
#include "image/scale.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "image/codec_table.h"
#include "image/colour.h"
#include "platform/files.h"

namespace image {

namespace {

// Enough for every format's sniff and for the foreign formats told apart by their first bytes.
constexpr std::size_t HeadBytes = 4096;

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

// Decodes through `decode`, which shrinks while decoding when it is given a choice, scales what
// is still not the rule's size and makes described colours sRGB. False when nothing decoded.
using Decoder =
    std::function<std::optional<Picture>(const ShrinkChoice* choose, const DecodeOptions&)>;

// The copy's encoder: libjpeg's and zlib's state, a few rows, the file's write buffer.
std::uint64_t EncoderBytes(int width) {
    return (std::uint64_t{1} << 20) + 64 * static_cast<std::uint64_t>(width > 0 ? width : 0);
}

// What a load holds beside the decoder's own buffers, and whether the reservation was refused.
struct Budgeting {
    const MemoryReserve* reserve = nullptr;
    std::uint64_t held = 0;  // the file's bytes, when read whole
    bool refused = false;
};

bool DecodeAndScale(const Decoder& decode, bool shrinks, const SizeRule& rule, ScaleMode mode,
                    const PixelLimits& limits, Budgeting& budgeting, Picture& picture,
                    bool* cutShort) {
    std::vector<std::uint8_t> icc;
    DecodeOptions options;
    options.limits = limits;
    options.iccProfile = &icc;
    bool cut = false;
    options.cutShort = &cut;

    // A smooth shrink goes to the format's shrinking decoder, which asks for the size once its
    // header is read: only a true shrink is averaged on the way, the rest comes whole.
    std::optional<Size> shrunkTo;
    const ShrinkChoice choose = [&](int width, int height) -> std::optional<Size> {
        const Size target = rule(width, height);
        if (target.width > 0 && target.height > 0 && target.width <= width &&
            target.height <= height)
            shrunkTo = target;
        return shrunkTo;
    };
    if (budgeting.reserve && *budgeting.reserve) {
        // The decoder's own bytes, the file's, and what becomes of the picture it hands back:
        // scaled to the rule's size unless it was averaged while decoding, then encoded.
        options.reserve = [&](std::uint64_t bytes, int width, int height) {
            std::uint64_t total = budgeting.held + bytes;
            Size copy{width, height};
            if (!shrunkTo) {
                const Size target = rule(width, height);
                if ((target.width != width || target.height != height) &&
                    FitsLimits(target.width, target.height, limits)) {
                    copy = target;
                    total += mode == ScaleMode::Smooth
                                 ? AreaScaler::Cost(width, target.width, target.height)
                                 : PictureBytes(target.width, target.height);
                }
            }
            total += EncoderBytes(copy.width);
            if ((*budgeting.reserve)(total))
                return true;
            budgeting.refused = true;
            return false;
        };
    }
    std::optional<Picture> decoded =
        decode(mode == ScaleMode::Smooth && shrinks ? &choose : nullptr, options);
    if (!decoded)
        return false;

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
    if (cutShort)
        *cutShort = cut;
    return true;
}

}  // namespace

namespace {

LoadOutcome LoadHeld(Bytes data, const SizeRule& rule, ScaleMode mode, const PixelLimits& limits,
                     Budgeting& budgeting, Picture& picture, bool* cutShort) {
    picture = Picture();
    const CodecRow* row = FindCodec(data);
    if (!row)
        return IsForeignPicture(data) ? LoadOutcome::KindNotRead : LoadOutcome::NotPicture;
    const Decoder decode = [&](const ShrinkChoice* choose, const DecodeOptions& options) {
        return choose ? row->decodeShrunk(data, *choose, options) : row->decode(data, options);
    };
    if (!DecodeAndScale(decode, row->decodeShrunk != nullptr, rule, mode, limits, budgeting,
                        picture, cutShort))
        return budgeting.refused ? LoadOutcome::TooLarge : WhyNotDecoded(*row, data, limits);
    return LoadOutcome::Loaded;
}

}  // namespace

LoadOutcome LoadScaled(Bytes data, const SizeRule& rule, ScaleMode mode, const PixelLimits& limits,
                       Picture& picture, bool* cutShort, const MemoryReserve& reserve) {
    // The bytes are the caller's: they are held while the picture is decoded.
    Budgeting budgeting{&reserve, data.size()};
    return LoadHeld(data, rule, mode, limits, budgeting, picture, cutShort);
}

LoadOutcome LoadScaledFile(const std::string& path, const SizeRule& rule, ScaleMode mode,
                           const PixelLimits& limits, Picture& picture, bool* cutShort,
                           const MemoryReserve& reserve) {
    picture = Picture();
    std::optional<platform::InputFile> file = platform::InputFile::Open(path);
    if (!file)
        return LoadOutcome::Unreadable;
    if (file->Size() > MaxFileBytes())
        return LoadOutcome::TooLarge;

    // The first bytes tell the format; a streaming decoder gets them back first.
    std::vector<std::uint8_t> head(HeadBytes);
    head.resize(file->Read(head.data(), head.size()));
    const CodecRow* row = FindCodec(head);
    if (row && row->decodeStreamed) {
        std::size_t handed = 0;
        const ByteStream stream{[&](std::uint8_t* into, std::size_t size) -> std::size_t {
                                    if (handed < head.size()) {
                                        const std::size_t n = std::min(size, head.size() - handed);
                                        std::memcpy(into, head.data() + handed, n);
                                        handed += n;
                                        return n;
                                    }
                                    return file->Read(into, size);
                                },
                                file->Size()};
        const Decoder decode = [&](const ShrinkChoice* choose, const DecodeOptions& options) {
            return row->decodeStreamed(stream, choose, options);
        };
        Budgeting budgeting{&reserve, 0};
        if (DecodeAndScale(decode, row->decodeShrunk != nullptr, rule, mode, limits, budgeting,
                           picture, cutShort))
            return LoadOutcome::Loaded;
        if (budgeting.refused)
            return LoadOutcome::TooLarge;
        // The whole file tells why it did not load, as it would have from a buffer.
    }
    // The file's bytes are taken from the budget before they are read, so that threads reading
    // large files at once stay within it: twice, since a library may copy what it reads of a
    // container (libheif its media data) before the decoder knows its cost. The decoder's
    // reservation replaces this one.
    const std::uint64_t fileBytes = file->Size();
    if (reserve && !reserve(2 * fileBytes))
        return LoadOutcome::TooLarge;
    const std::optional<std::string> whole = file->ReadAll(MaxFileBytes());
    if (!whole)  // grown beyond the limit since it was opened, or gone bad
        return platform::FileSize(path) > static_cast<std::int64_t>(MaxFileBytes())
                   ? LoadOutcome::TooLarge
                   : LoadOutcome::Unreadable;
    Budgeting budgeting{&reserve, whole->size()};
    return LoadHeld(Bytes(reinterpret_cast<const std::uint8_t*>(whole->data()), whole->size()),
                    rule, mode, limits, budgeting, picture, cutShort);
}

}  // namespace image
