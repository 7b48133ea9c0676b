// pixelquetscher-batch --version: its own version, then every picture library with the version
// it runs with, which must be the version the program was built against.
#include <gtest/gtest.h>

#include <cstdio>  // before jpeglib.h, which needs FILE

#include <jpeglib.h>
#include <libde265/de265-version.h>
#include <libheif/heif_version.h>
#include <png.h>
#include <tiffvers.h>
#include <zlib.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/version.h"
#include "tests/job/batch_program.h"

namespace {

#define PQ_TEXT(x) #x
#define PQ_MACRO_TEXT(x) PQ_TEXT(x)

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

// The headers' versions where they state one as text or numbers; libwebp's, lcms2's and dav1d's
// headers do not, and the versions their pkg-config files give the build stand in.
TEST(BatchProgram, VersionListsEveryPictureLibraryAsBuilt) {
    std::vector<std::string> expected = {
        std::string("pixelquetscher-batch ") + ProgramVersion,
        "libjpeg-turbo " PQ_MACRO_TEXT(LIBJPEG_TURBO_VERSION),
        "libpng " PNG_LIBPNG_VER_STRING,
        "zlib " ZLIB_VERSION,
        "libwebp " PQ_WEBP_VERSION,
        "libtiff " + std::to_string(TIFFLIB_MAJOR_VERSION) + '.' +
            std::to_string(TIFFLIB_MINOR_VERSION) + '.' + std::to_string(TIFFLIB_MICRO_VERSION),
        "libheif " LIBHEIF_VERSION,
        "libde265 " LIBDE265_VERSION,
        "lcms2 " PQ_LCMS2_VERSION,
    };
    // The AV1 decoder the build links into libheif itself, where it links one.
    if (std::string(PQ_LINKED_AV1).size() > 0)
        expected.push_back(PQ_LINKED_AV1);

    const jobtest::Ran ran = jobtest::RunBatch({"--version"});
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(ran.err, "");
    const std::vector<std::string> lines = Lines(ran.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(ran.out.back(), '\n');
    // One name and one version of numbers and dots a line, nothing else.
    const std::regex shape("[a-z][a-z0-9-]* [0-9]+(\\.[0-9]+)+");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, shape)) << '"' << line << '"';
    EXPECT_EQ(lines, expected);
}
