// The packed coefficient store of the JPEG decoder: it takes over libjpeg's block arrays so that
// a progressive file's coefficients are kept packed instead of two bytes per sample, and only
// those that the reduced-size inverse DCT of the chosen scale reads keep their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace image {

struct PackedArray;

// Lives beside one decompressor, in plain memory only: its functions are called inside libjpeg
// and may leave by libjpeg's longjmp.
struct PackedStore {
    // `kept`: bit k set for each coefficient k whose value counts; of the others only whether
    // they are zero is kept, and they come back as zero or 1.
    struct Packing {
        std::uint8_t* (*pack)(const JBLOCK* blocks, JDIMENSION count, std::uint64_t kept,
                              std::uint8_t* out);
        void (*unpack)(const std::uint8_t* in, JDIMENSION count, std::uint64_t kept,
                       JBLOCK* blocks);
        // The same for the blocks of a reduced scale, whose kept values take one byte each
        // where they fit.
        std::uint8_t* (*packReduced)(const JBLOCK* blocks, JDIMENSION count, std::uint64_t kept,
                                     std::uint8_t* out);
        void (*unpackReduced)(const std::uint8_t* in, JDIMENSION count, std::uint64_t kept,
                              JBLOCK* blocks);
    };
    Packing packing{};
    PackedArray* arrays = nullptr;
    int requested = 0;  // arrays asked for so far: libjpeg asks for one per component, in order
    void (*libraryRealize)(j_common_ptr) = nullptr;
    void (*libraryFreePool)(j_common_ptr, int) = nullptr;
    void (*librarySelfDestruct)(j_common_ptr) = nullptr;

    // Frees every array; called by libjpeg when it frees the picture's pool or is destroyed, and
    // by the owner after jpeg_destroy_decompress for arrays a failed create left behind.
    void FreeArrays();
};

// Hands the block arrays of `cinfo` (just created) to `store`; every other allocation stays with
// libjpeg. The caller owns both and keeps `store` alive until jpeg_destroy_decompress returned.
void InstallPackedStore(jpeg_decompress_struct& cinfo, PackedStore& store);

// The coefficients (bit k for coefficient k, in natural order) that libjpeg's inverse DCT reads
// when it makes a block of `size` x `size` pixels (the component's DCT_scaled_size).
std::uint64_t CoefficientsRead(int size);

}  // namespace image
