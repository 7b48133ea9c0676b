// The scalers: area average against a reference computed here in two dimensions at once, the
// nearest-pixel choice, and the sizes they refuse.
#include <cmath>

#include "image/scale.h"
#include "tests/image/support.h"

using namespace imagetest;

namespace {

// Exact area average: each target pixel's square, mapped onto the source, weighted by how much
// of every source pixel it covers.
std::vector<double> ReferenceAverage(const Picture& src, int dw, int dh) {
    // fx and fy are source pixels per target pixel, so target column tx covers source x from tx*fx
    // to (tx+1)*fx. For 37 -> 10, fx is 3.7 and column 1 covers 3.7 to 7.4.
    const double fx = double(src.width()) / dw;
    const double fy = double(src.height()) / dh;
    std::vector<double> out(static_cast<std::size_t>(dw) * dh * 3);
    for (int ty = 0; ty < dh; ++ty) {
        const double y0 = ty * fy, y1 = (ty + 1) * fy;
        for (int tx = 0; tx < dw; ++tx) {
            const double x0 = tx * fx, x1 = (tx + 1) * fx;
            double sum[3] = {0, 0, 0};
            double area = 0;
            // Starting at floor(y0) takes in the partly covered first row. The loop ends before y1
            // and at the picture's last row, so rounding of (ty+1)*fy can never read past the
            // height.
            for (int sy = int(std::floor(y0)); sy < src.height() && sy < y1; ++sy) {
                // cy is how much of row sy lies inside the cell. For y0 = 3.7 and y1 = 7.4, row 3
                // gives 0.3, rows 4 to 6 give 1 each and row 7 gives 0.4.
                const double cy = std::min<double>(y1, sy + 1) - std::max<double>(y0, sy);
                for (int sx = int(std::floor(x0)); sx < src.width() && sx < x1; ++sx) {
                    const double cx = std::min<double>(x1, sx + 1) - std::max<double>(x0, sx);
                    // A source pixel with no overlap adds neither colour nor weight.
                    if (cx <= 0 || cy <= 0)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += cx * cy * Pixel(src, sx, sy)[c];
                    // Dividing by the weight actually summed, not by fx*fy, keeps any clipped or
                    // rounded edge cell a true mean.
                    area += cx * cy;
                }
            }
            // ref is packed row after row with three channels per pixel, so the test can compare
            // it with out->data() index by index.
            for (int c = 0; c < 3; ++c)
                out[(static_cast<std::size_t>(ty) * dw + tx) * 3 + c] = sum[c] / area;
        }
    }
    return out;
}

// The source size, then the target size, of one scaling case.
struct Sizes {
    int sw, sh, dw, dh;
};

// The cases cover every mix of shrinking and enlarging on each axis. {3, 2, 2, 3} shrinks the
// width while it enlarges the height.
const Sizes SizeCases[] = {
    {40, 30, 10, 10},  // whole-number ratios
    {37, 23, 10, 7},   // fractional edges on both axes
    {10, 7, 37, 23},   // enlarging
    {50, 5, 7, 20},    // narrower but taller
    {1, 1, 5, 3},      // one pixel spread out
    {100, 1, 1, 1},    // one row into one pixel
    {13, 17, 13, 5},   // width unchanged
    {3, 2, 2, 3},     {641, 479, 160, 120},
};

}  // namespace

TEST(ScaleSmooth, MatchesExactAreaAverageWithinRounding) {
    // The seed goes up by one per case, so each case scales different noise.
    unsigned seed = 1;
    for (const Sizes& s : SizeCases) {
        const Picture src = NoisePicture(s.sw, s.sh, seed++);
        const auto out = image::ScaleSmooth(src, s.dw, s.dh);
        ASSERT_TRUE(out) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh;
        ASSERT_EQ(out->width(), s.dw);
        ASSERT_EQ(out->height(), s.dh);
        const auto ref = ReferenceAverage(src, s.dw, s.dh);
        double worst = 0;
        for (std::size_t i = 0; i < ref.size(); ++i)
            worst = std::max(worst, std::abs(out->data()[i] - ref[i]));
        // Rounding to the nearest byte is off by at most one half.
        EXPECT_LE(worst, 0.5 + 1e-3) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh;
    }
}

// A flat picture must come back exactly. Weights that do not sum to one, or biased rounding, would
// move 255 or 0 off their value.
TEST(ScaleSmooth, FlatPicturesStayExactlyFlat) {
    for (int value : {0, 1, 127, 254, 255}) {
        Picture src = MakePicture(97, 61);
        // memset fills every byte of the buffer, so any padding is flat too.
        std::memset(src.data(), value, src.byteSize());
        for (const Sizes& s :
             {Sizes{97, 61, 13, 7}, Sizes{97, 61, 300, 200}, Sizes{97, 61, 1, 1}}) {
            const auto out = image::ScaleSmooth(src, s.dw, s.dh);
            ASSERT_TRUE(out);
            for (std::size_t i = 0; i < out->byteSize(); ++i)
                ASSERT_EQ(out->data()[i], value)
                    << "value " << value << " to " << s.dw << "x" << s.dh;
        }
    }
}

TEST(ScaleSmooth, LargeReductionsStayAccurate) {
    // Many thousand source pixels into one: sums must not drift.
    const Picture src = NoisePicture(20000, 3, 7);
    // 60,000 source pixels are averaged into one. The reference sums in double.
    const auto out = image::ScaleSmooth(src, 1, 1);
    ASSERT_TRUE(out);
    const auto ref = ReferenceAverage(src, 1, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(out->data()[c] - ref[c]), 0.5 + 1e-3);
}

TEST(ScaleRaw, CopiesThePixelUnderEachTargetCentre) {
    // Source pixel (x, y) holds (x, y, 7), so each target pixel names the one it copied.
    struct Case {
        // picked[i] is the source index that target index i must copy, on both axes. For 3 -> 2
        // the centres map to 0.75 and 2.25, which gives 0 and 2. For 2 -> 5 they map to 0.2, 0.6,
        // 1.0, 1.4 and 1.8, which gives 0, 0, 1, 1, 1.
        int source;
        int target;
        std::vector<int> picked;
    } cases[] = {
        {4, 2, {1, 3}},     {3, 2, {0, 2}},          {2, 5, {0, 0, 1, 1, 1}},
        {10, 3, {1, 5, 8}}, {5, 5, {0, 1, 2, 3, 4}}, {7, 1, {3}},
    };
    for (const Case& c : cases) {
        Picture src = MakePicture(c.source, c.source);
        for (int y = 0; y < c.source; ++y)
            for (int x = 0; x < c.source; ++x) {
                std::uint8_t* px = src.row(y) + 3 * x;
                // x and y fit in a byte because every source here is at most 10 wide.
                px[0] = static_cast<std::uint8_t>(x);
                px[1] = static_cast<std::uint8_t>(y);
                px[2] = 7;
            }
        const auto out = image::ScaleRaw(src, c.target, c.target);
        ASSERT_TRUE(out);
        for (int y = 0; y < c.target; ++y)
            for (int x = 0; x < c.target; ++x) {
                EXPECT_EQ(Pixel(*out, x, y)[0], c.picked[x]) << c.source << "->" << c.target;
                EXPECT_EQ(Pixel(*out, x, y)[1], c.picked[y]) << c.source << "->" << c.target;
                EXPECT_EQ(Pixel(*out, x, y)[2], 7);
            }
    }
}

TEST(Scalers, RefuseSizesThatCannotBeMade) {
    const Picture src = NoisePicture(8, 8, 3);
    image::PixelLimits small = image::DefaultLimits();
    // With 100 pixels allowed, 11x10 (110) must be refused and 10x10 must be accepted.
    small.maxPixels = 100;
    struct Case {
        int w, h;
        image::PixelLimits limits;
    } cases[] = {
        {0, 5, image::DefaultLimits()},
        {5, 0, image::DefaultLimits()},
        {-3, 5, image::DefaultLimits()},
        {5, -1, image::DefaultLimits()},
        {INT32_MAX, INT32_MAX, image::DefaultLimits()},  // beyond 2^28 pixels
        {11, 10, small},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(image::ScaleSmooth(src, c.w, c.h, c.limits)) << c.w << "x" << c.h;
        EXPECT_FALSE(image::ScaleRaw(src, c.w, c.h, c.limits)) << c.w << "x" << c.h;
    }
    // Exactly at the limit: 10 * 10 = 100 pixels is allowed.
    EXPECT_TRUE(image::ScaleSmooth(src, 10, 10, small));
    EXPECT_TRUE(image::ScaleRaw(src, 10, 10, small));
}

TEST(AreaScaler, StreamedRowsGiveTheWholePictureResult) {
    const Picture src = NoisePicture(123, 77, 11);
    const auto whole = image::ScaleSmooth(src, 40, 30);
    ASSERT_TRUE(whole);
    auto scaler = image::AreaScaler::Make(123, 77, 40, 30, image::DefaultLimits());
    ASSERT_TRUE(scaler);
    // Rows handed over from a buffer that is reused, as a scanline decoder does.
    std::vector<std::uint8_t> row(src.stride());
    // Only 76 of the 77 rows are pushed.
    for (int y = 0; y < 76; ++y) {
        std::memcpy(row.data(), src.row(y), row.size());
        scaler->PushRow(row.data());
    }
    // The moved-to scaler carries the unfinished state, and it must still notice the missing row.
    auto early = std::move(*scaler);
    auto copy = image::AreaScaler::Make(123, 77, 40, 30, image::DefaultLimits());
    EXPECT_FALSE(early.Finish()) << "a missing row must not give a picture";
    for (int y = 0; y < 77; ++y)
        copy->PushRow(src.row(y));
    const auto streamed = copy->Finish();
    ASSERT_TRUE(streamed);
    // Streaming must give byte for byte the same picture as scaling the whole picture at once.
    EXPECT_EQ(MaxDifference(*streamed, *whole), 0);
}
