// Helpers of the picture tests: conformance pictures, the shared temporary folder and pictures,
// and a small JPEG writer that can make what our encoder never writes (CMYK, progressive,
// EXIF).
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/codec.h"
#include "tests/support/pictures.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace imagetest {

namespace fs = std::filesystem;

using testsupport::BlockPicture;
using testsupport::MakePicture;
using testsupport::NoisePicture;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// The folder of conformance pictures that CTest names; empty when it is absent.
inline std::string TestData() {
    const std::optional<std::string> dir = platform::testing::Environment("PQ_TESTDATA_DIR");
    return dir && fs::is_directory(*dir) ? *dir : "";
}

#define PQ_NEED_TESTDATA(dir)                        \
    const std::string dir = ::imagetest::TestData(); \
    if (dir.empty())                                 \
        GTEST_SKIP() << "conformance pictures not found (PQ_TESTDATA_DIR): skipped";

inline image::Bytes AsBytes(const std::string& s) {
    return image::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

inline const std::uint8_t* Pixel(const Picture& p, int x, int y) {
    return p.row(y) + 3 * x;
}

// Largest difference of any channel; -1 when the sizes differ.
inline int MaxDifference(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return -1;
    int most = 0;
    for (std::size_t i = 0; i < a.byteSize(); ++i)
        most = std::max(most, std::abs(int(a.data()[i]) - int(b.data()[i])));
    return most;
}

// Test-side JPEG writer straight over libjpeg. `components` 1 (grey), 3 (RGB) or 4 (CMYK
// samples, stored as given); `ycck` stores 4 components as YCCK.
struct JpegRecipe {
    int width = 16;
    int height = 16;
    int components = 3;
    bool ycck = false;
    bool progressive = false;
    bool arithmetic = false;
    int quality = 95;
    int lumaH = 0, lumaV = 0;           // the first component's sampling; 0 keeps 2 x 2
    std::vector<std::uint8_t> samples;  // width * height * components
    std::string app1;                   // written as an APP1 marker when not empty
    std::vector<jpeg_scan_info> scans;  // a scan script of our own when not empty
};

struct TestJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline bool WriteJpegInto(const JpegRecipe& r, unsigned char** buffer, unsigned long* size,
                          jpeg_compress_struct* c, TestJpegError* err) {
    if (setjmp(err->jump))
        return false;
    jpeg_mem_dest(c, buffer, size);
    c->image_width = static_cast<JDIMENSION>(r.width);
    c->image_height = static_cast<JDIMENSION>(r.height);
    c->input_components = r.components;
    c->in_color_space = r.components == 1 ? JCS_GRAYSCALE : r.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(c);
    if (r.ycck)
        jpeg_set_colorspace(c, JCS_YCCK);
    jpeg_set_quality(c, r.quality, TRUE);
    if (r.lumaH > 0 && r.lumaV > 0) {
        c->comp_info[0].h_samp_factor = r.lumaH;
        c->comp_info[0].v_samp_factor = r.lumaV;
    }
    if (r.progressive)
        jpeg_simple_progression(c);
    if (!r.scans.empty()) {
        c->scan_info = r.scans.data();
        c->num_scans = static_cast<int>(r.scans.size());
    }
    c->arith_code = r.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(c, TRUE);
    if (!r.app1.empty())
        jpeg_write_marker(c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(r.app1.data()),
                          static_cast<unsigned>(r.app1.size()));
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            r.samples.data() + static_cast<std::size_t>(c->next_scanline) * r.width * r.components);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

inline std::string MakeJpeg(const JpegRecipe& r) {
    jpeg_compress_struct c{};
    TestJpegError err{};
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr ci) {
        std::longjmp(reinterpret_cast<TestJpegError*>(ci->err)->jump, 1);
    };
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = WriteJpegInto(r, &buffer, &size, &c, &err);
    jpeg_destroy_compress(&c);
    std::string out = ok ? std::string(reinterpret_cast<char*>(buffer), size) : std::string();
    free(buffer);
    EXPECT_TRUE(ok) << "test JPEG could not be written";
    return out;
}

inline JpegRecipe RgbRecipe(const Picture& p) {
    JpegRecipe r;
    r.width = p.width();
    r.height = p.height();
    r.samples.assign(p.data(), p.data() + p.byteSize());
    return r;
}

// A big-endian ("MM") EXIF block holding one Orientation entry.
inline std::string ExifWithOrientation(int orientation) {
    std::string e("Exif\0\0", 6);
    const unsigned char tiff[] = {'M',  'M',
                                  0,    42,
                                  0,    0,
                                  0,    8,  // header, IFD0 at 8
                                  0,    1,  // one entry
                                  0x01, 0x12,
                                  0,    3,
                                  0,    0,
                                  0,    1,  // Orientation, SHORT, 1
                                  0,    static_cast<unsigned char>(orientation),
                                  0,    0,
                                  0,    0,
                                  0,    0};  // no next IFD
    e.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    return e;
}

}  // namespace imagetest
