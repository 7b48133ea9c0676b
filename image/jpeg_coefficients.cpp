// The packed coefficient store: a progressive JPEG's block arrays kept as masks and nonzero
// values, unpacked a few block rows at a time while libjpeg works on them.
#include "image/jpeg_coefficients.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <jerror.h>

namespace image {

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
    int component = 0;           // the array's place among those libjpeg asked for
    std::uint64_t kept = ~0ULL;  // coefficients whose values count
    PackedArray* next = nullptr;
};

void PackedStore::FreeArrays() {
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
    requested = 0;
}

namespace {

constexpr std::size_t MostPackedBlock = 8 + sizeof(JBLOCK);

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

// Each block: the mask of its nonzero coefficients, then the values of those that are kept.
std::uint8_t* PackBlocks(const JBLOCK* blocks, JDIMENSION count, std::uint64_t kept,
                         std::uint8_t* out) {
    for (JDIMENSION b = 0; b < count; ++b) {
        const JCOEF* c = blocks[b];
        std::uint64_t mask = NonzeroMask(c);
        std::memcpy(out, &mask, 8);
        out += 8;
        mask &= kept;
        while (mask) {
            const int k = __builtin_ctzll(mask);
            std::memcpy(out, c + k, sizeof(JCOEF));
            out += sizeof(JCOEF);
            mask &= mask - 1;
        }
    }
    return out;
}

void UnpackBlocks(const std::uint8_t* in, JDIMENSION count, std::uint64_t kept, JBLOCK* blocks) {
    std::memset(blocks, 0, sizeof(JBLOCK) * count);
    for (JDIMENSION b = 0; b < count; ++b) {
        std::uint64_t mask;
        std::memcpy(&mask, in, 8);
        in += 8;
        JCOEF* c = blocks[b];
        // A later refinement scan reads only whether these are zero.
        for (std::uint64_t rest = mask & ~kept; rest; rest &= rest - 1)
            c[__builtin_ctzll(rest)] = 1;
        for (mask &= kept; mask; mask &= mask - 1) {
            std::memcpy(c + __builtin_ctzll(mask), in, sizeof(JCOEF));
            in += sizeof(JCOEF);
        }
    }
}

// Blocks of a reduced scale keep few values, nearly all small: a nonzero DC takes two bytes,
// every other kept nonzero value one byte, or the byte 0x80 and the value's two bytes when it
// lies outside -127..127.
constexpr std::uint8_t WideValue = 0x80;

// One kept value other than the DC, in the coding above.
std::uint8_t* PutReducedValue(JCOEF value, std::uint8_t* out) {
    if (value >= -127 && value <= 127) {
        *out++ = static_cast<std::uint8_t>(value);
        return out;
    }
    *out++ = WideValue;
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

JCOEF GetReducedValue(const std::uint8_t*& in) {
    if (*in != WideValue)
        return static_cast<std::int8_t>(*in++);
    JCOEF value;
    std::memcpy(&value, in + 1, sizeof value);
    in += 1 + sizeof value;
    return value;
}

std::size_t MostPackedReducedBlock(std::uint64_t kept) {
    return 8 + 3 * static_cast<std::size_t>(__builtin_popcountll(kept));
}

std::uint8_t* PackReducedBlocks(const JBLOCK* blocks, JDIMENSION count, std::uint64_t kept,
                                std::uint8_t* out) {
    for (JDIMENSION b = 0; b < count; ++b) {
        const JCOEF* c = blocks[b];
        const std::uint64_t mask = NonzeroMask(c);
        std::memcpy(out, &mask, 8);
        out += 8;
        if (mask & 1) {
            std::memcpy(out, c, sizeof(JCOEF));
            out += sizeof(JCOEF);
        }
        for (std::uint64_t m = mask & kept & ~1ULL; m; m &= m - 1)
            out = PutReducedValue(c[__builtin_ctzll(m)], out);
    }
    return out;
}

void UnpackReducedBlocks(const std::uint8_t* in, JDIMENSION count, std::uint64_t kept,
                         JBLOCK* blocks) {
    std::memset(blocks, 0, sizeof(JBLOCK) * count);
    for (JDIMENSION b = 0; b < count; ++b) {
        std::uint64_t mask;
        std::memcpy(&mask, in, 8);
        in += 8;
        JCOEF* c = blocks[b];
        for (std::uint64_t rest = mask & ~kept; rest; rest &= rest - 1)
            c[__builtin_ctzll(rest)] = 1;
        if (mask & 1) {
            std::memcpy(c, in, sizeof(JCOEF));
            in += sizeof(JCOEF);
        }
        for (mask &= kept & ~1ULL; mask; mask &= mask - 1)
            c[__builtin_ctzll(mask)] = GetReducedValue(in);
    }
}

// Reads and writes reach this far past the packed data of a row.
constexpr std::size_t PackSlack = 64;

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has AVX-512 VBMI2, a block half is packed or unpacked by one compress or
// expand instruction instead of a loop over its coefficients. Both go through registers and
// whole 64-byte loads and stores (the slack above), which are fast on every such processor.
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) std::uint8_t* PackBlocksWide(
    const JBLOCK* blocks, JDIMENSION count, std::uint64_t kept, std::uint8_t* out) {
    const auto klo = static_cast<__mmask32>(kept);
    const auto khi = static_cast<__mmask32>(kept >> 32);
    for (JDIMENSION b = 0; b < count; ++b) {
        const __m512i lo = _mm512_loadu_si512(blocks[b]);
        const __m512i hi = _mm512_loadu_si512(blocks[b] + 32);
        const __mmask32 nlo = _mm512_test_epi16_mask(lo, lo);
        const __mmask32 nhi = _mm512_test_epi16_mask(hi, hi);
        const std::uint64_t mask = std::uint64_t{nlo} | std::uint64_t{nhi} << 32;
        std::memcpy(out, &mask, 8);
        out += 8;
        const __mmask32 mlo = nlo & klo;
        const __mmask32 mhi = nhi & khi;
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(mlo, lo));
        out += 2 * __builtin_popcount(mlo);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(mhi, hi));
        out += 2 * __builtin_popcount(mhi);
    }
    return out;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) void UnpackBlocksWide(
    const std::uint8_t* in, JDIMENSION count, std::uint64_t kept, JBLOCK* blocks) {
    const auto klo = static_cast<__mmask32>(kept);
    const auto khi = static_cast<__mmask32>(kept >> 32);
    const __m512i ones = _mm512_set1_epi16(1);
    for (JDIMENSION b = 0; b < count; ++b) {
        std::uint64_t mask;
        std::memcpy(&mask, in, 8);
        in += 8;
        const auto nlo = static_cast<__mmask32>(mask);
        const auto nhi = static_cast<__mmask32>(mask >> 32);
        const __mmask32 mlo = nlo & klo;
        const __mmask32 mhi = nhi & khi;
        __m512i lo = _mm512_maskz_expand_epi16(mlo, _mm512_loadu_si512(in));
        in += 2 * __builtin_popcount(mlo);
        __m512i hi = _mm512_maskz_expand_epi16(mhi, _mm512_loadu_si512(in));
        in += 2 * __builtin_popcount(mhi);
        // Nonzero coefficients without a kept value: only their being nonzero is read.
        lo = _mm512_mask_mov_epi16(lo, nlo & ~klo, ones);
        hi = _mm512_mask_mov_epi16(hi, nhi & ~khi, ones);
        _mm512_storeu_si512(blocks[b], lo);
        _mm512_storeu_si512(blocks[b] + 32, hi);
    }
}

// One half block of a reduced scale: its kept nonzero values `m` of `v`, one byte each when
// all fit, else as the plain code writes them.
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) std::uint8_t* PackReducedHalf(
    __m512i v, __mmask32 m, const JCOEF* c, int base, std::uint8_t* out) {
    const __m512i packed = _mm512_maskz_compress_epi16(m, v);
    if (_mm512_cmpgt_epi16_mask(_mm512_abs_epi16(packed), _mm512_set1_epi16(127)) == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm512_maskz_cvtepi16_epi8(0xFFFFFFFFU, packed));
        return out + __builtin_popcount(m);
    }
    for (std::uint32_t rest = m; rest; rest &= rest - 1)
        out = PutReducedValue(c[base + __builtin_ctz(rest)], out);
    return out;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) std::uint8_t* PackReducedBlocksWide(
    const JBLOCK* blocks, JDIMENSION count, std::uint64_t kept, std::uint8_t* out) {
    const auto klo = static_cast<__mmask32>(kept);
    const auto khi = static_cast<__mmask32>(kept >> 32);
    for (JDIMENSION b = 0; b < count; ++b) {
        const __m512i lo = _mm512_loadu_si512(blocks[b]);
        const __m512i hi = _mm512_loadu_si512(blocks[b] + 32);
        const __mmask32 nlo = _mm512_test_epi16_mask(lo, lo);
        const __mmask32 nhi = _mm512_test_epi16_mask(hi, hi);
        const std::uint64_t mask = std::uint64_t{nlo} | std::uint64_t{nhi} << 32;
        std::memcpy(out, &mask, 8);
        out += 8;
        if (nlo & 1) {
            std::memcpy(out, blocks[b], sizeof(JCOEF));
            out += sizeof(JCOEF);
        }
        out = PackReducedHalf(lo, nlo & klo & ~1U, blocks[b], 0, out);
        out = PackReducedHalf(hi, nhi & khi, blocks[b], 32, out);
    }
    return out;
}

// The values of one half block with its kept nonzero coefficients `m`, as PackReducedHalf wrote
// them; `in` moves past them.
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) __m512i UnpackReducedHalf(
    const std::uint8_t*& in, __mmask32 m) {
    const int count = __builtin_popcount(m);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const std::uint64_t valid = count == 32 ? 0xFFFFFFFFULL : (std::uint64_t{1} << count) - 1;
    const std::uint64_t wide = _mm512_cmpeq_epi8_mask(
        _mm512_castsi256_si512(bytes), _mm512_set1_epi8(static_cast<char>(WideValue)));
    if ((wide & valid) == 0) {
        in += count;
        return _mm512_maskz_expand_epi16(m, _mm512_cvtepi8_epi16(bytes));
    }
    alignas(64) JCOEF values[32] = {};
    for (std::uint32_t rest = m; rest; rest &= rest - 1)
        values[__builtin_ctz(rest)] = GetReducedValue(in);
    return _mm512_load_si512(values);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) void UnpackReducedBlocksWide(
    const std::uint8_t* in, JDIMENSION count, std::uint64_t kept, JBLOCK* blocks) {
    const auto klo = static_cast<__mmask32>(kept);
    const auto khi = static_cast<__mmask32>(kept >> 32);
    const __m512i ones = _mm512_set1_epi16(1);
    for (JDIMENSION b = 0; b < count; ++b) {
        std::uint64_t mask;
        std::memcpy(&mask, in, 8);
        in += 8;
        const auto nlo = static_cast<__mmask32>(mask);
        const auto nhi = static_cast<__mmask32>(mask >> 32);
        JCOEF dc = 0;
        if (nlo & 1) {
            std::memcpy(&dc, in, sizeof dc);
            in += sizeof dc;
        }
        __m512i lo = UnpackReducedHalf(in, nlo & klo & ~1U);
        lo = _mm512_mask_set1_epi16(lo, 1, dc);
        __m512i hi = UnpackReducedHalf(in, nhi & khi);
        lo = _mm512_mask_mov_epi16(lo, nlo & ~klo, ones);
        hi = _mm512_mask_mov_epi16(hi, nhi & ~khi, ones);
        _mm512_storeu_si512(blocks[b], lo);
        _mm512_storeu_si512(blocks[b] + 32, hi);
    }
}
#endif

// The packing this processor runs fastest.
PackedStore::Packing ChoosePacking() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2"))
        return {PackBlocksWide, UnpackBlocksWide, PackReducedBlocksWide, UnpackReducedBlocksWide};
#endif
    return {PackBlocks, UnpackBlocks, PackReducedBlocks, UnpackReducedBlocks};
}

std::size_t MostPackedBlockOf(const PackedArray* a) {
    return a->kept == ~0ULL ? MostPackedBlock : MostPackedReducedBlock(a->kept);
}

void PackRow(j_common_ptr cinfo, PackedArray* a, JDIMENSION row, JBLOCKROW blocks) {
    const PackedStore* store = StoreOf(cinfo);
    const std::uint8_t* end =
        a->kept == ~0ULL ? store->packing.pack(blocks, a->blocksPerRow, a->kept, a->scratch)
                         : store->packing.packReduced(blocks, a->blocksPerRow, a->kept, a->scratch);
    PackedRow& p = a->packed[row];
    const auto size = static_cast<std::size_t>(end - a->scratch);
    if (size + PackSlack > p.capacity) {
        // Rows grow scan by scan; some room spares most of the later copies.
        const std::size_t capacity = size + size / 4 + PackSlack;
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
    else if (a->kept != ~0ULL)
        store->packing.unpackReduced(p.data, a->blocksPerRow, a->kept, blocks);
    else
        store->packing.unpack(p.data, a->blocksPerRow, a->kept, blocks);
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
    a->component = store->requested++;
    a->next = store->arrays;
    store->arrays = a;
    return reinterpret_cast<jvirt_barray_ptr>(a);
}

// Only the coefficients that the inverse DCT of each component's scale reads keep their values.
// The scales are known by now: libjpeg realizes its arrays once it has chosen them. Any other
// use of the arrays (a buffered-image decode, coefficients read for transcoding) keeps all.
void ChooseKeptCoefficients(j_common_ptr cinfo, PackedStore* store) {
    if (!cinfo->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->buffered_image || store->requested != d->num_components)
        return;
    for (PackedArray* a = store->arrays; a; a = a->next) {
        const jpeg_component_info& c = d->comp_info[a->component];
#if JPEG_LIB_VERSION >= 70
        const int size = c.DCT_h_scaled_size == c.DCT_v_scaled_size ? c.DCT_h_scaled_size : DCTSIZE;
#else
        const int size = c.DCT_scaled_size;
#endif
        a->kept = CoefficientsRead(size);
    }
}

void RealizePacked(j_common_ptr cinfo) {
    PackedStore* store = StoreOf(cinfo);
    store->libraryRealize(cinfo);
    ChooseKeptCoefficients(cinfo, store);
    // The bound on libjpeg's memory counts the coefficients as if unpacked (a hostile file can
    // make every coefficient nonzero), besides the unpacked windows.
    std::uint64_t most = 0;
    for (PackedArray* a = store->arrays; a; a = a->next)
        most += std::uint64_t{a->blocksPerRow} * (a->rows + a->maxAccess) * MostPackedBlockOf(a);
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
            std::malloc(MostPackedBlockOf(a) * std::size_t{a->blocksPerRow} + PackSlack));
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

}  // namespace

std::uint64_t CoefficientsRead(int size) {
    // libjpeg-turbo's reduced-size transforms (jidctred.c and their SIMD forms) work from the
    // full 8-point transform: 4 x 4 skips row and column 4, 2 x 2 uses rows and columns 0, 1,
    // 3, 5 and 7, and 1 x 1 the DC alone. Every other size reads the whole block.
    int lines = 0;  // bit r: row (and column) r is read
    switch (size) {
        case 1:
            lines = 0x01;
            break;
        case 2:
            lines = 0xAB;  // 0, 1, 3, 5, 7
            break;
        case 4:
            lines = 0xEF;  // all but 4
            break;
        default:
            return ~0ULL;
    }
    std::uint64_t kept = 0;
    for (int r = 0; r < DCTSIZE; ++r)
        for (int c = 0; c < DCTSIZE; ++c)
            if ((lines >> r & 1) && (lines >> c & 1))
                kept |= std::uint64_t{1} << (r * DCTSIZE + c);
    return kept;
}

void InstallPackedStore(jpeg_decompress_struct& cinfo, PackedStore& store) {
    jpeg_memory_mgr* mem = cinfo.mem;
    store.libraryRealize = mem->realize_virt_arrays;
    store.libraryFreePool = mem->free_pool;
    store.librarySelfDestruct = mem->self_destruct;
    store.packing = ChoosePacking();
    cinfo.client_data = &store;
    mem->request_virt_barray = RequestPacked;
    mem->realize_virt_arrays = RealizePacked;
    mem->access_virt_barray = AccessPacked;
    mem->free_pool = FreePacked;
    mem->self_destruct = DestroyPacked;
}

}  // namespace image
