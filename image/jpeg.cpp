// JPEG through libjpeg: decoding from a buffer holding the whole file (grey and CMYK/YCCK to
// RGB, EXIF orientation, optional reduced DCT scale) and encoding RGB at a quality step.
//
// libjpeg reports fatal errors by calling error_exit, which here jumps back with longjmp. Every
// setjmp sits in a small member function whose locals are plain values, so no C++ object with a
// destructor lives between setjmp and the jump; the RAII wrappers that own the libjpeg structs
// live in the callers' frames, outside the jump's reach.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "image/codec.h"

namespace image {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (a truncated file, corrupt data the library can step over) are not printed; a
// picture with them still loads as far as the data go.
void Quiet(j_common_ptr) {}

void InstallErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = Quiet;
}

// Every scan of a progressive file is a pass over the whole picture's coefficients, so a small
// hostile file with thousands of scans would take minutes. Real encoders write a few dozen at
// most.
constexpr int kMostScans = 1000;

void LimitScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMostScans)
        ERREXIT(cinfo, JERR_NOT_COMPILED);  // any code: the load fails
}

// A progressive file keeps every DCT coefficient of the picture until its last scan: two bytes
// per sample, 88 MB for a 5120 x 2880 photograph, and each of those pages is a fresh page fault.
// Most coefficients are zero, so this store takes over libjpeg's block arrays and keeps each
// block row packed (a 64-bit mask of the nonzero coefficients, then their values), unpacking
// only the few rows libjpeg works on at a time. The coefficients come back exactly as stored,
// so the pictures decoded are the same.
//
// The functions below are called by libjpeg and may leave by its longjmp: they hold no C++
// objects, only plain memory that the store frees.
struct PackedRow {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

struct PackedArray {
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
    JDIMENSION maxAccess = 0;
    PackedRow* packed = nullptr;  // one per block row; empty means all zero
    JBLOCKROW window = nullptr;   // maxAccess unpacked block rows
    JBLOCKROW* windowRows = nullptr;
    std::uint8_t* scratch = nullptr;  // room for one row packed at its largest
    JDIMENSION windowStart = 0;
    JDIMENSION windowCount = 0;  // 0: nothing unpacked yet
    bool dirty = false;
    PackedArray* next = nullptr;
};

constexpr std::size_t kMostPackedBlock = 8 + sizeof(JBLOCK);

struct PackedStore {
    struct Packing {
        std::uint8_t* (*pack)(const JBLOCK* blocks, JDIMENSION count, std::uint8_t* out);
        void (*unpack)(const std::uint8_t* in, JDIMENSION count, JBLOCK* blocks);
    };
    Packing packing{};
    PackedArray* arrays = nullptr;
    void (*libraryRealize)(j_common_ptr) = nullptr;
    void (*libraryFreePool)(j_common_ptr, int) = nullptr;
    void (*librarySelfDestruct)(j_common_ptr) = nullptr;

    void FreeArrays() {
        while (arrays) {
            PackedArray* a = arrays;
            arrays = a->next;
            if (a->packed) {
                for (JDIMENSION r = 0; r < a->rows; ++r)
                    std::free(a->packed[r].data);
            }
            std::free(a->packed);
            std::free(a->window);
            std::free(a->windowRows);
            std::free(a->scratch);
            std::free(a);
        }
    }
};

PackedStore* StoreOf(j_common_ptr cinfo) {
    return static_cast<PackedStore*>(cinfo->client_data);
}

// The nonzero coefficients of one block as a bit mask, bit k for coefficient k.
std::uint64_t NonzeroMask(const JCOEF* c) {
#if defined(__SSE2__)
    std::uint64_t mask = 0;
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i + 8));
        const __m128i eq = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        mask |= static_cast<std::uint64_t>(~_mm_movemask_epi8(eq) & 0xFFFF) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < DCTSIZE2; ++k)
        mask |= static_cast<std::uint64_t>(c[k] != 0) << k;
    return mask;
#endif
}

std::uint8_t* PackBlocks(const JBLOCK* blocks, JDIMENSION count, std::uint8_t* out) {
    for (JDIMENSION b = 0; b < count; ++b) {
        const JCOEF* c = blocks[b];
        std::uint64_t mask = NonzeroMask(c);
        std::memcpy(out, &mask, 8);
        out += 8;
        while (mask) {
            const int k = __builtin_ctzll(mask);
            std::memcpy(out, c + k, sizeof(JCOEF));
            out += sizeof(JCOEF);
            mask &= mask - 1;
        }
    }
    return out;
}

void UnpackBlocks(const std::uint8_t* in, JDIMENSION count, JBLOCK* blocks) {
    std::memset(blocks, 0, sizeof(JBLOCK) * count);
    for (JDIMENSION b = 0; b < count; ++b) {
        std::uint64_t mask;
        std::memcpy(&mask, in, 8);
        in += 8;
        JCOEF* c = blocks[b];
        while (mask) {
            std::memcpy(c + __builtin_ctzll(mask), in, sizeof(JCOEF));
            in += sizeof(JCOEF);
            mask &= mask - 1;
        }
    }
}

// Reads and writes reach this far past the packed data of a row.
constexpr std::size_t kPackSlack = 64;

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has AVX-512 VBMI2, a block half is packed or unpacked by one compress or
// expand instruction instead of a loop over its coefficients. Both go through registers and
// whole 64-byte loads and stores (the slack above), which are fast on every such processor.
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) std::uint8_t* PackBlocksWide(
    const JBLOCK* blocks, JDIMENSION count, std::uint8_t* out) {
    for (JDIMENSION b = 0; b < count; ++b) {
        const __m512i lo = _mm512_loadu_si512(blocks[b]);
        const __m512i hi = _mm512_loadu_si512(blocks[b] + 32);
        const __mmask32 mlo = _mm512_test_epi16_mask(lo, lo);
        const __mmask32 mhi = _mm512_test_epi16_mask(hi, hi);
        const std::uint64_t mask = std::uint64_t{mlo} | std::uint64_t{mhi} << 32;
        std::memcpy(out, &mask, 8);
        out += 8;
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(mlo, lo));
        out += 2 * __builtin_popcount(mlo);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(mhi, hi));
        out += 2 * __builtin_popcount(mhi);
    }
    return out;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) void UnpackBlocksWide(
    const std::uint8_t* in, JDIMENSION count, JBLOCK* blocks) {
    for (JDIMENSION b = 0; b < count; ++b) {
        std::uint64_t mask;
        std::memcpy(&mask, in, 8);
        in += 8;
        const auto mlo = static_cast<__mmask32>(mask);
        const auto mhi = static_cast<__mmask32>(mask >> 32);
        _mm512_storeu_si512(blocks[b], _mm512_maskz_expand_epi16(mlo, _mm512_loadu_si512(in)));
        in += 2 * __builtin_popcount(mlo);
        _mm512_storeu_si512(blocks[b] + 32, _mm512_maskz_expand_epi16(mhi, _mm512_loadu_si512(in)));
        in += 2 * __builtin_popcount(mhi);
    }
}
#endif

// The packing this processor runs fastest.
PackedStore::Packing ChoosePacking() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2"))
        return {PackBlocksWide, UnpackBlocksWide};
#endif
    return {PackBlocks, UnpackBlocks};
}

void PackRow(j_common_ptr cinfo, PackedArray* a, JDIMENSION row, JBLOCKROW blocks) {
    const PackedStore* store = StoreOf(cinfo);
    const std::uint8_t* end = store->packing.pack(blocks, a->blocksPerRow, a->scratch);
    PackedRow& p = a->packed[row];
    const auto size = static_cast<std::size_t>(end - a->scratch);
    if (size + kPackSlack > p.capacity) {
        // Rows grow scan by scan; some room spares most of the later copies.
        const std::size_t capacity = size + size / 4 + kPackSlack;
        auto* grown = static_cast<std::uint8_t*>(std::realloc(p.data, capacity));
        if (!grown)
            ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
        p.data = grown;
        p.capacity = capacity;
    }
    std::memcpy(p.data, a->scratch, size);
    p.size = size;
}

void UnpackRow(const PackedStore* store, const PackedArray* a, JDIMENSION row, JBLOCKROW blocks) {
    const PackedRow& p = a->packed[row];
    if (p.size == 0)
        std::memset(blocks, 0, sizeof(JBLOCK) * a->blocksPerRow);
    else
        store->packing.unpack(p.data, a->blocksPerRow, blocks);
}

jvirt_barray_ptr RequestPacked(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow,
                               JDIMENSION rows, JDIMENSION maxAccess) {
    auto* a = static_cast<PackedArray*>(std::calloc(1, sizeof(PackedArray)));
    if (!a)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    a->blocksPerRow = blocksPerRow;
    a->rows = rows;
    a->maxAccess = std::min(maxAccess, rows);
    PackedStore* store = StoreOf(cinfo);
    a->next = store->arrays;
    store->arrays = a;
    return reinterpret_cast<jvirt_barray_ptr>(a);
}

void RealizePacked(j_common_ptr cinfo) {
    PackedStore* store = StoreOf(cinfo);
    store->libraryRealize(cinfo);
    // The bound on libjpeg's memory counts the coefficients as if unpacked (a hostile file can
    // make every coefficient nonzero), besides the unpacked windows.
    std::uint64_t most = 0;
    for (PackedArray* a = store->arrays; a; a = a->next)
        most += std::uint64_t{a->blocksPerRow} * (a->rows + a->maxAccess) * kMostPackedBlock;
    if (most > static_cast<std::uint64_t>(cinfo->mem->max_memory_to_use))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    for (PackedArray* a = store->arrays; a; a = a->next) {
        if (a->packed)
            continue;
        a->packed = static_cast<PackedRow*>(std::calloc(a->rows, sizeof(PackedRow)));
        a->window = static_cast<JBLOCKROW>(
            std::malloc(sizeof(JBLOCK) * std::size_t{a->blocksPerRow} * a->maxAccess));
        a->windowRows = static_cast<JBLOCKROW*>(std::malloc(sizeof(JBLOCKROW) * a->maxAccess));
        a->scratch = static_cast<std::uint8_t*>(
            std::malloc(kMostPackedBlock * std::size_t{a->blocksPerRow} + kPackSlack));
        if (!a->packed || !a->window || !a->windowRows || !a->scratch)
            ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
}

JBLOCKARRAY AccessPacked(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start,
                         JDIMENSION count, boolean writable) {
    auto* a = reinterpret_cast<PackedArray*>(ptr);
    const JDIMENSION end = start + count;
    if (!a->packed || count > a->maxAccess || end > a->rows || end < start)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (a->windowCount == 0 || start < a->windowStart || end > a->windowStart + a->windowCount) {
        if (a->dirty) {
            for (JDIMENSION r = 0; r < a->windowCount; ++r)
                PackRow(cinfo, a, a->windowStart + r, a->windowRows[r]);
            a->dirty = false;
        }
        // Forward moves start the window at the first row asked for, backward ones end it at
        // the last, so a sweep in either direction unpacks each row once.
        a->windowStart = start > a->windowStart || a->windowCount == 0
                             ? start
                             : (end > a->maxAccess ? end - a->maxAccess : 0);
        a->windowCount = std::min(a->maxAccess, a->rows - a->windowStart);
        for (JDIMENSION r = 0; r < a->windowCount; ++r) {
            a->windowRows[r] = a->window + std::size_t{r} * a->blocksPerRow;
            UnpackRow(StoreOf(cinfo), a, a->windowStart + r, a->windowRows[r]);
        }
    }
    if (writable)
        a->dirty = true;
    return a->windowRows + (start - a->windowStart);
}

void FreePacked(j_common_ptr cinfo, int pool) {
    PackedStore* store = StoreOf(cinfo);
    if (pool == JPOOL_IMAGE)
        store->FreeArrays();
    store->libraryFreePool(cinfo, pool);
}

void DestroyPacked(j_common_ptr cinfo) {
    PackedStore* store = StoreOf(cinfo);
    store->FreeArrays();
    store->librarySelfDestruct(cinfo);
}

class Decompressor {
  public:
    Decompressor() {
        InstallErrors(err_);
        cinfo_.err = &err_.pub;
        created_ = Create();
        progress_.progress_monitor = LimitScans;
        cinfo_.progress = &progress_;
        if (created_)
            InstallPackedStore();
    }
    ~Decompressor() {
        if (created_)
            jpeg_destroy_decompress(&cinfo_);
        store_.FreeArrays();
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct& info() { return cinfo_; }

    // Reads the markers up to the first scan, keeping APP1 for the EXIF orientation. The
    // library's own buffers (a progressive file keeps every coefficient) get the same memory
    // bound as the pixels: beyond it the decode fails instead of swapping to disk.
    bool ReadHeader(Bytes data, std::uint64_t maxMemory) {
        if (!created_ || setjmp(err_.jump))
            return false;
        cinfo_.mem->max_memory_to_use =
            static_cast<long>(std::min<std::uint64_t>(maxMemory, LONG_MAX));
        jpeg_mem_src(&cinfo_, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
        return jpeg_read_header(&cinfo_, TRUE) == JPEG_HEADER_OK;
    }

    // Output size for the given scale, without starting the decode.
    bool PlanOutput(J_COLOR_SPACE space, unsigned denom) {
        if (setjmp(err_.jump))
            return false;
        cinfo_.out_color_space = space;
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = denom;
        jpeg_calc_output_dimensions(&cinfo_);
        return true;
    }

    // Decodes every row: into `pixels` (RGB rows `stride` bytes apart) when it is not null,
    // else into `row` (one RGB row) handed on to `scaler`. A CMYK source is read into `cmyk`
    // (4 bytes per pixel, one row) and turned into RGB.
    bool ReadAll(std::uint8_t* pixels, std::size_t stride, std::uint8_t* cmyk, std::uint8_t* row,
                 AreaScaler* scaler) {
        if (setjmp(err_.jump))
            return false;
        jpeg_start_decompress(&cinfo_);
        const bool inverted = cinfo_.saw_Adobe_marker;
        while (cinfo_.output_scanline < cinfo_.output_height) {
            std::uint8_t* out = pixels ? pixels + stride * cinfo_.output_scanline : row;
            JSAMPROW into = cmyk ? cmyk : out;
            if (jpeg_read_scanlines(&cinfo_, &into, 1) != 1)
                return false;
            if (cmyk)
                CmykToRgb(cmyk, out, cinfo_.output_width, inverted);
            if (!pixels)
                scaler->PushRow(out);
        }
        jpeg_finish_decompress(&cinfo_);
        return true;
    }

  private:
    bool Create() {
        if (setjmp(err_.jump))
            return false;
        jpeg_create_decompress(&cinfo_);
        return true;
    }

    // Block arrays go to the packed store; every other allocation stays with libjpeg.
    void InstallPackedStore() {
        jpeg_memory_mgr* mem = cinfo_.mem;
        store_.libraryRealize = mem->realize_virt_arrays;
        store_.libraryFreePool = mem->free_pool;
        store_.librarySelfDestruct = mem->self_destruct;
        store_.packing = ChoosePacking();
        cinfo_.client_data = &store_;
        mem->request_virt_barray = RequestPacked;
        mem->realize_virt_arrays = RealizePacked;
        mem->access_virt_barray = AccessPacked;
        mem->free_pool = FreePacked;
        mem->self_destruct = DestroyPacked;
    }

    // Adobe writes CMYK (and YCCK, which libjpeg turns into CMYK) with inverted values, so
    // there a stored value already means "amount of white" and R = C' * K' / 255.
    static void CmykToRgb(const std::uint8_t* in, std::uint8_t* out, unsigned width,
                          bool inverted) {
        for (unsigned x = 0; x < width; ++x, in += 4, out += 3) {
            unsigned c = in[0], m = in[1], y = in[2], k = in[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
            out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        }
    }

    jpeg_decompress_struct cinfo_{};
    ErrorManager err_{};
    jpeg_progress_mgr progress_{};
    PackedStore store_;
    bool created_ = false;
};

int OrientationOf(jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1)
            continue;
        const int o = ExifOrientation(Bytes(m->data, m->data_length));
        if (o != 1)
            return o;
    }
    return 1;
}

bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

std::optional<PictureHeader> HeaderOf(Decompressor& d, Bytes data, const PixelLimits& limits) {
    if (!d.ReadHeader(data, limits.maxBytes))
        return std::nullopt;
    auto& c = d.info();
    if (!FitsLimits(c.image_width, c.image_height, limits))
        return std::nullopt;
    PictureHeader h{Codec::Jpeg, static_cast<int>(c.image_width), static_cast<int>(c.image_height),
                    OrientationOf(c)};
    if (SwapsSides(h.orientation))
        std::swap(h.width, h.height);
    return h;
}

}  // namespace

int ReducedDctScale(int width, int height, int targetWidth, int targetHeight) {
    // The largest reduction 1/2, 1/4 or 1/8 that keeps the decoded picture at least twice the
    // target size on both sides, so the area average that follows still sees enough detail.
    if (targetWidth <= 0 || targetHeight <= 0)
        return 1;
    int denom = 1;
    for (int next = 2; next <= 8; next *= 2) {
        const std::int64_t w = (std::int64_t{width} + next - 1) / next;
        const std::int64_t h = (std::int64_t{height} + next - 1) / next;
        if (w < 2 * std::int64_t{targetWidth} || h < 2 * std::int64_t{targetHeight})
            break;
        denom = next;
    }
    return denom;
}

namespace {

struct Destination {
    jpeg_destination_mgr pub;
    ByteSink sink;
    JOCTET buffer[1 << 16];
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->sink.write(d->sink.context, d->buffer, sizeof d->buffer))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = sizeof d->buffer - d->pub.free_in_buffer;
    if (used > 0 && !d->sink.write(d->sink.context, d->buffer, used))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

class Compressor {
  public:
    Compressor() {
        InstallErrors(err_);
        cinfo_.err = &err_.pub;
        created_ = Create();
    }
    ~Compressor() {
        if (created_)
            jpeg_destroy_compress(&cinfo_);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    bool Encode(const Picture& picture, int quality, Destination* dest) {
        if (!created_ || setjmp(err_.jump))
            return false;
        dest->pub.init_destination = InitDestination;
        dest->pub.empty_output_buffer = EmptyOutputBuffer;
        dest->pub.term_destination = TermDestination;
        cinfo_.dest = &dest->pub;
        cinfo_.image_width = static_cast<JDIMENSION>(picture.width());
        cinfo_.image_height = static_cast<JDIMENSION>(picture.height());
        cinfo_.input_components = 3;
        cinfo_.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo_);
        // Not forced to baseline: low qualities keep their 16-bit tables (an SOF1 frame).
        jpeg_set_quality(&cinfo_, quality, FALSE);
        jpeg_start_compress(&cinfo_, TRUE);
        while (cinfo_.next_scanline < cinfo_.image_height) {
            // libjpeg only reads the rows; its interface predates const.
            JSAMPROW row =
                const_cast<std::uint8_t*>(picture.row(static_cast<int>(cinfo_.next_scanline)));
            jpeg_write_scanlines(&cinfo_, &row, 1);
        }
        jpeg_finish_compress(&cinfo_);
        return true;
    }

  private:
    bool Create() {
        if (setjmp(err_.jump))
            return false;
        jpeg_create_compress(&cinfo_);
        return true;
    }

    jpeg_compress_struct cinfo_{};
    ErrorManager err_{};
    bool created_ = false;
};

}  // namespace

std::optional<PictureHeader> ReadJpegHeader(Bytes data, const PixelLimits& limits) {
    Decompressor d;
    return HeaderOf(d, data, limits);
}

namespace {

// Both ways of decoding: whole (width 0) or averaged down to width x height of the upright
// picture while the rows come in.
std::optional<Picture> Decode(Bytes data, const DecodeOptions& options, int width, int height) {
    Decompressor d;
    const auto header = HeaderOf(d, data, options.limits);
    if (!header)
        return std::nullopt;
    auto& c = d.info();
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    // Sizes asked for speak of the upright picture; the decoder works on the stored one.
    const bool swap = SwapsSides(header->orientation);
    int targetWidth = width > 0 ? width : options.targetWidth;
    int targetHeight = width > 0 ? height : options.targetHeight;
    if (swap)
        std::swap(targetWidth, targetHeight);
    const auto denom = static_cast<unsigned>(ReducedDctScale(static_cast<int>(c.image_width),
                                                             static_cast<int>(c.image_height),
                                                             targetWidth, targetHeight));
    if (!d.PlanOutput(cmyk ? JCS_CMYK : JCS_RGB, denom) || c.output_components != (cmyk ? 4 : 3))
        return std::nullopt;
    // Huffman codes are at least one bit long, so every MCU costs at least a bit. A file with
    // fewer bits is cut so early that all but a sliver would be grey fill; refusing it here keeps
    // a few hundred bytes from claiming a gigabyte of pixels and seconds of decoding.
    const std::uint64_t mcus = std::uint64_t{c.total_iMCU_rows} *
                               ((std::uint64_t{c.image_width} + 8u * c.max_h_samp_factor - 1) /
                                (8u * c.max_h_samp_factor));
    if (!c.arith_code && std::uint64_t{data.size()} * 8 < mcus)
        return std::nullopt;
    const int outWidth = static_cast<int>(c.output_width);
    const int outHeight = static_cast<int>(c.output_height);
    std::vector<std::uint8_t> cmykRow(cmyk ? std::size_t{c.output_width} * 4 : 0);
    std::optional<Picture> pic;
    if (width > 0) {
        auto scaler =
            AreaScaler::Make(outWidth, outHeight, targetWidth, targetHeight, options.limits);
        std::vector<std::uint8_t> row(std::size_t{c.output_width} * 3);
        if (!scaler ||
            !d.ReadAll(nullptr, 0, cmyk ? cmykRow.data() : nullptr, row.data(), &*scaler))
            return std::nullopt;
        pic = scaler->Finish();
    } else {
        pic = Picture::Make(outWidth, outHeight);
        if (!pic || !d.ReadAll(pic->data(), pic->stride(), cmyk ? cmykRow.data() : nullptr, nullptr,
                               nullptr))
            return std::nullopt;
    }
    if (!pic || header->orientation == 1)
        return pic;
    return OrientUpright(std::move(*pic), header->orientation);
}

}  // namespace

std::optional<Picture> DecodeJpeg(Bytes data, const DecodeOptions& options) {
    return Decode(data, options, 0, 0);
}

std::optional<Picture> DecodeJpegShrunk(Bytes data, int width, int height,
                                        const DecodeOptions& options) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Decode(data, options, width, height);
}

bool EncodeJpeg(const Picture& picture, int qualityStep, ByteSink sink) {
    if (picture.empty())
        return false;
    const int step = qualityStep < 0 ? 0 : qualityStep > 10 ? 10 : qualityStep;
    auto dest = std::make_unique<Destination>();
    dest->sink = sink;
    Compressor c;
    return c.Encode(picture, 10 * step, dest.get());
}

}  // namespace image
