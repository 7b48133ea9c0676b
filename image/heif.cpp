// HEIF and AVIF through libheif: the primary image with the container's rotation, mirroring and
// cropping applied, decoded to 8-bit RGB (alpha dropped) and streamed into the average when it
// shrinks; HEVC through our own decoder (heif_hevc.cpp), whose damage makes the picture cut
// short. Colours are described by the colr box: an ICC profile, or primaries and transfer.
#include <libde265/de265.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/colour.h"
#include "image/heif.h"
#include "image/heif_hevc.h"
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

std::uint32_t ItemId(const std::uint8_t* p, unsigned bytes) {
    return bytes == 2 ? std::uint32_t{p[0]} << 8 | p[1] : Be32(p);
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

// A run of boxes: the file, or a box's payload.
struct Boxes {
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* end = nullptr;
};

Boxes Inside(const Box& box) {
    return {box.payload, box.payload + box.size};
}

// Calls `f(box)` for each box of the given type in the run, in order.
template <class F>
void ForEachBox(Boxes boxes, const char* type, F&& f) {
    Box box;
    while (NextBox(boxes.begin, boxes.end, &box)) {
        if (std::memcmp(box.type, type, 4) == 0)
            f(box);
    }
}

// The boxes inside the file's first "meta" box, after its version and flags; none when it has
// no such box.
Boxes MetaContents(Bytes data) {
    const std::uint8_t* at = data.data();
    const std::uint8_t* end = data.data() + data.size();
    Box box;
    while (NextBox(at, end, &box)) {
        if (std::memcmp(box.type, "meta", 4) == 0 && box.size >= 4)
            return {box.payload + 4, box.payload + box.size};
    }
    return {};
}

// The references of all "dimg" entries of the file's item references: the tiles of its grids
// (and the inputs of its overlays), counted before libheif is given the file. When `inputs` is not
// null, the items that the item `from` is made of are put there.
std::uint64_t DerivedImageInputs(Bytes data, std::uint32_t from = 0,
                                 std::vector<std::uint32_t>* inputs = nullptr) {
    std::uint64_t total = 0;
    ForEachBox(MetaContents(data), "iref", [&](const Box& iref) {
        if (iref.size < 4)
            return;
        const unsigned idBytes = iref.payload[0] == 0 ? 2 : 4;
        ForEachBox({iref.payload + 4, iref.payload + iref.size}, "dimg", [&](const Box& entry) {
            if (entry.size < idBytes + 2)
                return;
            const std::uint8_t* count = entry.payload + idBytes;
            const unsigned references = unsigned{count[0]} << 8 | count[1];
            total += references;
            if (!inputs || ItemId(entry.payload, idBytes) != from)
                return;
            const std::uint8_t* id = count + 2;
            for (unsigned i = 0; i < references && id + idBytes <= entry.payload + entry.size;
                 ++i, id += idBytes)
                inputs->push_back(ItemId(id, idBytes));
        });
    });
    return total;
}

// What the container tells of the coded pictures before libheif decodes any: the planes' samples
// per pixel (times two, from the hvcC or av1C configuration; 4:4:4 when there is none), and
// whether a rotation, mirroring or crop makes libheif copy the decoded picture once more.
struct CodedPlanes {
    unsigned halfSamples = 6;
    bool transformed = false;
};

CodedPlanes CodedPlanesOf(Bytes data) {
    CodedPlanes planes;
    ForEachBox(MetaContents(data), "iprp", [&](const Box& iprp) {
        ForEachBox(Inside(iprp), "ipco", [&](const Box& ipco) {
            Boxes properties = Inside(ipco);
            Box p;
            unsigned most = 0;
            while (NextBox(properties.begin, properties.end, &p)) {
                if (std::memcmp(p.type, "hvcC", 4) == 0 && p.size > 16) {
                    static const unsigned Half[] = {2, 3, 4, 6};  // mono, 4:2:0, 4:2:2, 4:4:4
                    most = std::max(most, Half[p.payload[16] & 3]);
                } else if (std::memcmp(p.type, "av1C", 4) == 0 && p.size > 2) {
                    const std::uint8_t flags = p.payload[2];
                    const bool mono = flags >> 4 & 1;
                    const unsigned sx = flags >> 3 & 1;
                    const unsigned sy = flags >> 2 & 1;
                    most = std::max(most, mono ? 2u : 2u + 4u / ((1u + sx) * (1u + sy)));
                } else if (std::memcmp(p.type, "irot", 4) == 0 ||
                           std::memcmp(p.type, "imir", 4) == 0 ||
                           std::memcmp(p.type, "clap", 4) == 0) {
                    planes.transformed = true;
                }
            }
            if (most > 0)
                planes.halfSamples = most;
        });
    });
    return planes;
}

// libheif decodes the whole picture: each coded picture (a grid's tile, or the picture itself)
// in the decoder's frame, then the planes of the picture (a grid's as large as the grid), a
// second copy of them when it is turned or cropped, subsampled colour planes brought to full size
// on the way to RGB, and the interleaved RGB that is read here; besides, libheif keeps a copy of
// the file's media data from the moment it reads the container.
std::uint64_t LibraryBytes(Bytes data, const heif_image_handle* handle, int width, int height) {
    const CodedPlanes coded = CodedPlanesOf(data);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(handle),
                              heif_image_handle_get_chroma_bits_per_pixel(handle));
    const std::uint64_t sampleBytes = bits > 8 ? 2 : 1;
    const std::uint64_t alpha = heif_image_handle_has_alpha_channel(handle) ? pixels : 0;
    const std::uint64_t planes = (pixels * coded.halfSamples / 2 + alpha) * sampleBytes;
    const std::uint64_t tiles = std::max<std::uint64_t>(DerivedImageInputs(data), 1);
    const std::uint64_t upsampled = coded.halfSamples < 6 ? pixels * 3 * sampleBytes : 0;
    return planes / tiles + planes * (coded.transformed ? 2 : 1) + upsampled +
           PictureBytes(width, height) + data.size() + (std::uint64_t{4} << 20);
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

// An item's "ispe": its coded size.
struct ItemSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t area() const { return width * height; }
};

// The "ispe" of each item, read from the item properties: ipco lists the properties, ipma says
// which belong to which item. libheif hands out no tile's handle.
std::vector<ItemSize> ItemSizes(Bytes data, const std::vector<std::uint32_t>& items) {
    std::vector<ItemSize> sizes(items.size());
    ForEachBox(MetaContents(data), "iprp", [&](const Box& iprp) {
        std::vector<ItemSize> propertySizes;  // per property, 1-based in ipma; 0 x 0 if no ispe
        const std::uint8_t* in = iprp.payload;
        Box child;
        while (NextBox(in, iprp.payload + iprp.size, &child)) {
            if (std::memcmp(child.type, "ipco", 4) == 0) {
                const std::uint8_t* p = child.payload;
                Box property;
                while (NextBox(p, child.payload + child.size, &property)) {
                    const bool ispe =
                        std::memcmp(property.type, "ispe", 4) == 0 && property.size >= 12;
                    propertySizes.push_back(
                        ispe ? ItemSize{Be32(property.payload + 4), Be32(property.payload + 8)}
                             : ItemSize{});
                }
                continue;
            }
            if (std::memcmp(child.type, "ipma", 4) != 0 || child.size < 8)
                continue;
            const unsigned version = child.payload[0];
            const bool wideIndex = child.payload[3] & 1;
            const std::uint8_t* e = child.payload + 8;
            const std::uint8_t* eEnd = child.payload + child.size;
            const std::uint32_t entries = Be32(child.payload + 4);
            const unsigned idBytes = version < 1 ? 2 : 4;
            for (std::uint32_t n = 0; n < entries && e + idBytes + 1 <= eEnd; ++n) {
                const std::uint32_t item = ItemId(e, idBytes);
                const unsigned count = e[idBytes];
                e += idBytes + 1;
                for (unsigned k = 0; k < count && e + (wideIndex ? 2 : 1) <= eEnd; ++k) {
                    const unsigned index =
                        wideIndex ? (unsigned{e[0]} << 8 | e[1]) & 0x7FFF : e[0] & 0x7Fu;
                    e += wideIndex ? 2 : 1;
                    if (index == 0 || index > propertySizes.size() ||
                        propertySizes[index - 1].area() == 0)
                        continue;
                    for (std::size_t i = 0; i < items.size(); ++i) {
                        if (items[i] == item)
                            sizes[i] = propertySizes[index - 1];
                    }
                }
            }
        }
    });
    return sizes;
}

// The item type ("hvc1", "grid", ...) of item `id` in the iinf box; empty when it has none.
std::string ItemType(Bytes data, std::uint32_t id) {
    std::string type;
    ForEachBox(MetaContents(data), "iinf", [&](const Box& iinf) {
        if (iinf.size < 6)
            return;
        const std::uint8_t* entries = iinf.payload + (iinf.payload[0] == 0 ? 6 : 8);
        if (entries > iinf.payload + iinf.size)
            return;
        ForEachBox({entries, iinf.payload + iinf.size}, "infe", [&](const Box& infe) {
            // Versions 2 and 3: version and flags, the item's ID (16 or 32 bits), its protection
            // index, its type.
            if (infe.size < 4 || infe.payload[0] < 2)
                return;
            const unsigned idBytes = infe.payload[0] == 2 ? 2 : 4;
            if (infe.size < 4 + idBytes + 2 + 4 || ItemId(infe.payload + 4, idBytes) != id)
                return;
            type.assign(reinterpret_cast<const char*>(infe.payload) + 4 + idBytes + 2, 4);
        });
    });
    return type;
}

std::uint64_t BeN(const std::uint8_t* p, unsigned bytes) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// The first `want` bytes of item `id`'s data, from its extents in the file or in the idat box, as
// the iloc box places them; fewer when they are not there.
std::vector<std::uint8_t> ItemData(Bytes data, std::uint32_t id, std::size_t want) {
    std::vector<std::uint8_t> out;
    Bytes idat;
    ForEachBox(MetaContents(data), "idat", [&](const Box& box) {
        idat = Bytes(box.payload, static_cast<std::size_t>(box.size));
    });
    ForEachBox(MetaContents(data), "iloc", [&](const Box& iloc) {
        const std::uint8_t* p = iloc.payload;
        const std::uint8_t* end = iloc.payload + iloc.size;
        if (end - p < 8)
            return;
        const unsigned version = p[0];
        const unsigned offsetSize = p[4] >> 4;
        const unsigned lengthSize = p[4] & 15;
        const unsigned baseSize = p[5] >> 4;
        const unsigned indexSize = version >= 1 ? p[5] & 15 : 0;
        const unsigned idBytes = version < 2 ? 2 : 4;
        if (offsetSize > 8 || lengthSize > 8 || baseSize > 8 || indexSize > 8)
            return;
        p += 6;
        if (end - p < static_cast<std::ptrdiff_t>(idBytes))
            return;
        const std::uint64_t items = BeN(p, idBytes);
        p += idBytes;
        for (std::uint64_t n = 0; n < items && out.size() < want; ++n) {
            const std::size_t head = idBytes + (version >= 1 ? 2 : 0) + 2 + baseSize + 2;
            if (static_cast<std::size_t>(end - p) < head)
                return;
            const std::uint64_t item = BeN(p, idBytes);
            p += idBytes;
            const unsigned method = version >= 1 ? (p[1] & 15) : 0;
            p += version >= 1 ? 2 : 0;
            p += 2;  // the data reference index
            const std::uint64_t base = BeN(p, baseSize);
            p += baseSize;
            const std::uint64_t extents = BeN(p, 2);
            p += 2;
            for (std::uint64_t e = 0; e < extents; ++e) {
                const std::size_t extentBytes = indexSize + offsetSize + lengthSize;
                if (static_cast<std::size_t>(end - p) < extentBytes)
                    return;
                const std::uint64_t offset = base + BeN(p + indexSize, offsetSize);
                std::uint64_t length = BeN(p + indexSize + offsetSize, lengthSize);
                p += extentBytes;
                if (item != id || out.size() >= want)
                    continue;
                const Bytes from = method == 0 ? data : method == 1 ? idat : Bytes();
                if (offset >= from.size())
                    continue;
                if (length == 0 || length > from.size() - offset)
                    length = from.size() - offset;
                const auto take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(length, want - out.size()));
                out.insert(out.end(), from.data() + offset, from.data() + offset + take);
            }
        }
    });
    return out;
}

// A grid whose tiles libheif can place without leaving a gap: libheif takes the grid's memory
// without filling it and puts each tile after its neighbours by their declared sizes, so tiles of
// one size, each a coded picture, must reach the grid's right and bottom edges. Their size goes
// to `tile`, which stays 0 x 0 for a primary image that is no grid. False for a grid that does
// not hold together; `why` says so when its tiles are not of a kind read.
bool GridTilesCover(Bytes data, std::uint32_t primary, ItemSize* tile, LoadOutcome* why) {
    *tile = {};
    if (ItemType(data, primary) != "grid")
        return true;
    std::vector<std::uint32_t> tiles;
    DerivedImageInputs(data, primary, &tiles);
    const std::vector<std::uint8_t> grid = ItemData(data, primary, 12);
    if (tiles.empty() || grid.size() < 8 || grid[0] != 0)
        return false;
    const bool wide = grid[1] & 1;
    if (wide && grid.size() < 12)
        return false;
    const std::uint64_t rows = grid[2] + 1u;
    const std::uint64_t columns = grid[3] + 1u;
    const std::uint64_t width = wide ? BeN(&grid[4], 4) : BeN(&grid[4], 2);
    const std::uint64_t height = wide ? BeN(&grid[8], 4) : BeN(&grid[6], 2);
    if (rows * columns != tiles.size())
        return false;
    for (const std::uint32_t id : tiles) {
        const std::string type = ItemType(data, id);
        if (type != "hvc1" && type != "av01") {
            *why = LoadOutcome::KindNotRead;
            return false;
        }
    }
    const std::vector<ItemSize> sizes = ItemSizes(data, tiles);
    const ItemSize first = sizes.front();
    for (const ItemSize& s : sizes) {
        if (s.width != first.width || s.height != first.height)
            return false;
    }
    if (first.area() == 0 || columns * first.width < width || rows * first.height < height)
        return false;
    *tile = first;
    return true;
}

// A picture made of others (a grid of tiles) must be covered by them: libheif makes the whole
// picture first and fills in the tiles, so a grid of one small tile declaring 16000 x 16000 would
// cost three quarters of a gigabyte of nothing. Its tiles' coded sizes are the pixels coded.
bool InputsCover(Bytes data, heif_item_id primary, int width, int height) {
    std::vector<std::uint32_t> inputs;
    DerivedImageInputs(data, primary, &inputs);
    if (inputs.empty())
        return true;
    std::uint64_t covered = 0;
    for (const ItemSize& size : ItemSizes(data, inputs))
        covered += size.area();
    return covered >= std::uint64_t(width) * std::uint64_t(height);
}

// The file's context and its primary image, when the file is one of ours within the limits;
// else `why` says why not. The context reads `data` in place; it must outlive the handle's use.
// `gridTile`, when not null, is set to the size of the primary grid's tiles (0 x 0: no grid).
bool OpenPrimary(Bytes data, const PixelLimits& limits, Context* context, Handle* handle,
                 int* width, int* height, LoadOutcome* why, ItemSize* gridTile = nullptr) {
    if (!SniffHeif(data)) {
        *why = LoadOutcome::NotPicture;
        return false;
    }
    *why = LoadOutcome::TooLarge;
    if (data.size() > static_cast<std::size_t>(INT32_MAX) || DerivedImageInputs(data) > MostTiles)
        return false;
    *why = LoadOutcome::Damaged;
    // libheif registers its decoders on first use; done once here, with ours for HEVC, under the
    // static's guard, before two threads can ask for them at once. Left registered for the
    // process's life.
    static const bool initialised =
        heif_init(nullptr).code == heif_error_Ok && RegisterHevcDecoder();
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
    heif_item_id primary = 0;
    ItemSize tile;
    if (heif_context_get_primary_image_ID(context->get(), &primary).code != heif_error_Ok ||
        !InputsCover(data, primary, *width, *height) || !GridTilesCover(data, primary, &tile, why))
        return false;  // damaged, or tiles of a kind not read
    if (gridTile)
        *gridTile = tile;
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
    ItemSize gridTile;
    if (!OpenPrimary(data, options.limits, &context, &handle, &width, &height, &why, &gridTile))
        return std::nullopt;
    const std::optional<Size> target = choose ? (*choose)(width, height) : std::nullopt;
    const bool shrink = target && (target->width != width || target->height != height);
    const std::uint64_t ours = shrink ? AreaScaler::Cost(width, target->width, target->height)
                                      : PictureBytes(width, height);
    if (!ReserveDecode(options, LibraryBytes(data, handle.get(), width, height) + ours,
                       shrink ? target->width : width, shrink ? target->height : height))
        return std::nullopt;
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
    // A tile that libheif cannot decode fails the picture rather than leave a hole of whatever
    // its memory held; our HEVC decoder decodes what it can either way and says what it missed.
    decoding->strict_decoding = 1;
    // The tiles are decoded on this thread, where our HEVC decoder finds whom to tell, in turn
    // (the pictures of a run are decoded side by side).
    heif_context_set_max_decoding_threads(context.get(), 0);
    HevcFindings findings;
    findings.leastWidth = static_cast<int>(std::min<std::uint64_t>(gridTile.width, INT32_MAX));
    findings.leastHeight = static_cast<int>(std::min<std::uint64_t>(gridTile.height, INT32_MAX));
    // A lost tile of a grid is grey; not where an alpha picture, decoded by the same decoder,
    // could then come out smaller than the picture it belongs to.
    findings.greyWhenLost = !heif_image_handle_has_alpha_channel(handle.get());
    heif_image* raw = nullptr;
    heif_error decoded{};
    {
        const HevcFindingsScope scope(findings);
        decoded = heif_decode_image(handle.get(), &raw, heif_colorspace_RGB,
                                    heif_chroma_interleaved_RGB, decoding.get());
    }
    const std::unique_ptr<heif_image, ImageDeleter> image(raw);
    if (decoded.code != heif_error_Ok || !raw)
        return std::nullopt;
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
    if (picture && findings.damaged && options.cutShort)
        *options.cutShort = true;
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

std::vector<LibraryVersion> HeifLibraryVersions() {
    return {{"libheif", heif_get_version()}, {"libde265", de265_get_version()}};
}

}  // namespace image
