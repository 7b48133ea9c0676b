// HEIF and AVIF through libheif: the primary image with the container's rotation, mirroring and
// cropping applied, decoded to 8-bit RGB (alpha dropped) and streamed into the average when it
// shrinks. Colours are described by the colr box: an ICC profile, or primaries and transfer.
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <new>

#include "image/colour.h"
#include "image/heif.h"
#include "image/scale.h"

namespace image {

namespace {

// A grid of more tiles than this is refused before libheif decodes any: 1024 tiles of 512 x 512
// pixels, what cameras write, make a picture of 2^28 pixels, the pixel limit. Thousands of tiny
// tiles would cost a decoder call each whatever the grid's size.
constexpr std::uint64_t MostTiles = 1024;

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// An ISO box inside [begin, end): its type, its payload, and where the next box starts.
struct Box {
    const std::uint8_t* payload = nullptr;
    std::uint64_t size = 0;
    char type[4] = {};
};

bool NextBox(const std::uint8_t*& at, const std::uint8_t* end, Box* box) {
    if (end - at < 8)
        return false;
    std::uint64_t size = Be32(at);
    std::uint64_t header = 8;
    if (size == 1) {
        if (end - at < 16)
            return false;
        size = std::uint64_t{Be32(at + 8)} << 32 | Be32(at + 12);
        header = 16;
    } else if (size == 0) {
        size = static_cast<std::uint64_t>(end - at);
    }
    if (size < header || size > static_cast<std::uint64_t>(end - at))
        return false;
    std::memcpy(box->type, at + 4, 4);
    box->payload = at + header;
    box->size = size - header;
    at += size;
    return true;
}

// The references of all "dimg" entries of the file's item references: the tiles of its grids
// (and the inputs of its overlays), counted before libheif is given the file.
std::uint64_t DerivedImageInputs(Bytes data) {
    const std::uint8_t* at = data.data();
    const std::uint8_t* end = data.data() + data.size();
    Box box;
    while (NextBox(at, end, &box)) {
        if (std::memcmp(box.type, "meta", 4) != 0 || box.size < 4)
            continue;
        const std::uint8_t* inner = box.payload + 4;  // version and flags
        const std::uint8_t* innerEnd = box.payload + box.size;
        Box child;
        std::uint64_t total = 0;
        while (NextBox(inner, innerEnd, &child)) {
            if (std::memcmp(child.type, "iref", 4) != 0 || child.size < 4)
                continue;
            const unsigned idBytes = child.payload[0] == 0 ? 2 : 4;
            const std::uint8_t* ref = child.payload + 4;
            const std::uint8_t* refEnd = child.payload + child.size;
            Box entry;
            while (NextBox(ref, refEnd, &entry)) {
                if (std::memcmp(entry.type, "dimg", 4) != 0 || entry.size < idBytes + 2)
                    continue;
                const std::uint8_t* count = entry.payload + idBytes;
                total += std::uint64_t{count[0]} << 8 | count[1];
            }
        }
        return total;
    }
    return 0;
}

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The file's context and its primary image, when the file is one of ours within the limits;
// else `why` says why not. The context reads `data` in place; it must outlive the handle's use.
bool OpenPrimary(Bytes data, const PixelLimits& limits, Context* context, Handle* handle,
                 int* width, int* height, LoadOutcome* why) {
    if (!SniffHeif(data)) {
        *why = LoadOutcome::NotPicture;
        return false;
    }
    *why = LoadOutcome::TooLarge;
    if (data.size() > static_cast<std::size_t>(INT32_MAX) || DerivedImageInputs(data) > MostTiles)
        return false;
    *why = LoadOutcome::Damaged;
    // libheif registers its decoders on first use; done once here, under the static's guard,
    // before two threads can ask for them at once. Left registered for the process's life.
    static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
    if (!initialised)
        return false;
    context->reset(heif_context_alloc());
    if (!*context)
        return false;
    // libheif's own limits (sides of 32768, box counts, memory blocks) stay as they are.
    const heif_error read = heif_context_read_from_memory_without_copy(context->get(), data.data(),
                                                                       data.size(), nullptr);
    if (read.code != heif_error_Ok) {
        if (read.code == heif_error_Unsupported_feature ||
            read.code == heif_error_Unsupported_filetype)
            *why = LoadOutcome::KindNotRead;
        else if (read.code == heif_error_Memory_allocation_error ||
                 read.subcode == heif_suberror_Security_limit_exceeded)
            *why = LoadOutcome::TooLarge;
        return false;
    }
    heif_image_handle* h = nullptr;
    if (heif_context_get_primary_image_handle(context->get(), &h).code != heif_error_Ok || !h)
        return false;
    handle->reset(h);
    // The size with the container's rotation applied.
    *width = heif_image_handle_get_width(h);
    *height = heif_image_handle_get_height(h);
    if (!FitsLimits(*width, *height, limits)) {
        *why = LoadOutcome::TooLarge;
        return false;
    }
    *why = LoadOutcome::Loaded;
    return true;
}

std::vector<std::uint8_t> ProfileOf(const heif_image_handle* handle, const heif_image* image) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        std::vector<std::uint8_t> icc(size);
        if (size > 0 &&
            heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            return icc;
        return {};
    }
    // Whatever the calls hand back is owned here, also alongside an error: libheif can fill in
    // the profile before it finds a value it does not know.
    heif_color_profile_nclx* raw = nullptr;
    const heif_error fromHandle = heif_image_handle_get_nclx_color_profile(handle, &raw);
    std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
    if (fromHandle.code != heif_error_Ok)
        nclx.reset();
    if (!nclx && image) {
        // Not in the container: the decoder may have found it in the bitstream.
        raw = nullptr;
        const heif_error fromImage = heif_image_get_nclx_color_profile(image, &raw);
        nclx.reset(raw);
        if (fromImage.code != heif_error_Ok)
            nclx.reset();
    }
    if (!nclx)
        return {};
    CodedColour coded;
    coded.primaries = nclx->color_primaries;
    coded.transfer = nclx->transfer_characteristics;
    const float xy[8] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                         nclx->color_primary_green_x, nclx->color_primary_green_y,
                         nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                         nclx->color_primary_white_x, nclx->color_primary_white_y};
    for (int i = 0; i < 8; ++i)
        coded.xy[i] = xy[i];
    return ProfileForCodedColour(coded);
}

std::optional<Picture> Decode(Bytes data, const ShrinkChoice* choose,
                              const DecodeOptions& options) {
    Context context;
    Handle handle;
    int width = 0;
    int height = 0;
    LoadOutcome why = LoadOutcome::Loaded;
    if (!OpenPrimary(data, options.limits, &context, &handle, &width, &height, &why))
        return std::nullopt;
    const std::optional<Size> target = choose ? (*choose)(width, height) : std::nullopt;
    const bool shrink = target && (target->width != width || target->height != height);
    std::optional<AreaScaler> scaler;
    if (shrink) {
        scaler = AreaScaler::Make(width, height, target->width, target->height, options.limits);
        if (!scaler)
            return std::nullopt;
    }
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> decoding(
        heif_decoding_options_alloc());
    if (!decoding)
        return std::nullopt;
    decoding->convert_hdr_to_8bit = 1;
    heif_image* raw = nullptr;
    if (heif_decode_image(handle.get(), &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          decoding.get())
                .code != heif_error_Ok ||
        !raw)
        return std::nullopt;
    const std::unique_ptr<heif_image, ImageDeleter> image(raw);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != height ||
        heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != 24 ||
        stride < width * 3)
        return std::nullopt;

    std::optional<Picture> picture;
    if (shrink) {
        for (int y = 0; y < height; ++y)
            scaler->PushRow(plane + static_cast<std::size_t>(stride) * y);
        picture = scaler->Finish();
    } else {
        picture = Picture::Make(width, height);
        if (picture) {
            for (int y = 0; y < height; ++y)
                std::memcpy(picture->row(y), plane + static_cast<std::size_t>(stride) * y,
                            picture->stride());
        }
    }
    if (picture && options.iccProfile) {
        std::vector<std::uint8_t> icc = ProfileOf(handle.get(), image.get());
        if (!icc.empty())
            *options.iccProfile = std::move(icc);
    }
    return picture;
}

}  // namespace

bool SniffHeif(Bytes data) {
    if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0)
        return false;
    const std::uint64_t boxSize = std::min<std::uint64_t>(Be32(data.data()), data.size());
    static const char* const Brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                         "mif1", "msf1", "avif", "avis", "mif2"};
    // The major brand, then the compatible brands after the minor version.
    for (std::uint64_t at = 8; at + 4 <= boxSize; at += at == 8 ? 8 : 4) {
        for (const char* brand : Brands) {
            if (std::memcmp(data.data() + at, brand, 4) == 0)
                return true;
        }
    }
    return false;
}

std::optional<PictureHeader> ReadHeifHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why) {
    LoadOutcome outcome = LoadOutcome::Damaged;
    try {
        Context context;
        Handle handle;
        int width = 0;
        int height = 0;
        if (OpenPrimary(data, limits, &context, &handle, &width, &height, &outcome))
            return PictureHeader{Codec::Heif, width, height, 1};
    } catch (...) {
        // libheif is C++ within: nothing of it escapes.
    }
    if (why)
        *why = outcome;
    return std::nullopt;
}

std::optional<Picture> DecodeHeif(Bytes data, const DecodeOptions& options) {
    try {
        return Decode(data, nullptr, options);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Picture> DecodeHeifShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options) {
    try {
        return Decode(data, &choose, options);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace image
