// Size rules: number parsing and the target size for presets, pixels, percent and orientation.
#include "job/options.h"

#include <gtest/gtest.h>

#include <limits>

// Leading spaces are skipped but a tab is not, so "\t5" reads 0. A sign counts only directly
// before a digit, so "- 5" is 0. Reading stops at the first non-digit, no digit gives 0, and
// values past the 32-bit range clamp to its limits.
TEST(ParseNumber, ReadsTheLeadingWholeNumber) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"640", 640},
        {"  480", 480},
        {"640px", 640},
        {"480 Pixel", 480},
        {"-12", -12},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"\t5", 0},
        {"- 5", 0},
        {"007", 7},
        {"12 34", 12},
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

namespace {

// Built through the same setter a run uses, so the size mode is chosen as in a run; the
// orientation flag is set afterwards because the setter does not take it.
ResizeOptions Pixels(std::int32_t w, std::int32_t h, bool keep) {
    ResizeOptions o;
    SetPixelSize(o, w, h);
    o.keepOrientation = keep;
    return o;
}

ResizeOptions Percent(std::int32_t w, std::int32_t h, bool keep) {
    ResizeOptions o;
    SetPercentSize(o, w, h);
    o.keepOrientation = keep;
    return o;
}

}  // namespace

// Traced: width 200 on 1600x1200 gives 200*1200/1600 = 150. An upright 1200x1600 picture with keep
// moves the given side to the long edge, giving 150x200. Without keep it gets 200*1600/1200 =
// 266.67, truncated to 266. Percent 50 of 1001x751 truncates 500.5 and 375.5.
TEST(ComputeTargetSize, RulesForPresetsPixelsAndPercent) {
    struct Case {
        const char* what;
        ResizeOptions options;
        std::int32_t W, H, width, height;
    } cases[] = {
        {"preset landscape", Pixels(800, 600, true), 1600, 1200, 800, 600},
        {"preset upright, keep", Pixels(800, 600, true), 1200, 1600, 600, 800},
        {"preset upright, no keep", Pixels(800, 600, false), 1200, 1600, 800, 600},
        {"square picture never swapped", Pixels(640, 480, true), 1000, 1000, 640, 480},
        {"square target never swapped", Pixels(500, 500, true), 1200, 1600, 500, 500},
        {"width only", Pixels(200, 0, true), 1600, 1200, 200, 150},
        {"width only, upright, keep", Pixels(200, 0, true), 1200, 1600, 150, 200},
        {"width only, upright, no keep", Pixels(200, 0, false), 1200, 1600, 200, 266},
        {"height only swapped first", Pixels(0, 300, true), 1600, 1200, 300, 225},
        {"height only, no keep", Pixels(0, 300, false), 1600, 1200, 400, 300},
        {"both empty", Pixels(0, 0, true), 1600, 1200, 0, 0},
        {"percent one side", Percent(50, 50, true), 1001, 751, 500, 375},
        {"percent swapped upright", Percent(50, 25, true), 600, 800, 150, 400},
        {"percent landscape", Percent(50, 25, true), 800, 600, 400, 150},
        {"negative percent truncates toward zero", Percent(-50, -50, false), 101, 101, -50, -50},
        {"percent too small", Percent(1, 1, false), 50, 50, 0, 0},
    };
    for (const auto& c : cases) {
        const TargetSize t = ComputeTargetSizeFor(c.options, c.W, c.H);
        EXPECT_EQ(t.width, c.width) << c.what;
        EXPECT_EQ(t.height, c.height) << c.what;
    }
}

TEST(ComputeTargetSize, HugeProductsClampInsteadOfOverflowing) {
    const auto max = std::numeric_limits<std::int32_t>::max();
    // 2e9 percent of 60000, and 2e9 * 60000 / 1 below, both exceed the 32-bit range and clamp to
    // its maximum; the given width 2e9 fits and comes back unchanged.
    auto t = ComputeTargetSizeFor(Percent(2000000000, 2000000000, false), 60000, 60000);
    EXPECT_EQ(t.width, max);
    EXPECT_EQ(t.height, max);
    t = ComputeTargetSizeFor(Pixels(2000000000, 0, false), 1, 60000);
    EXPECT_EQ(t.width, 2000000000);
    EXPECT_EQ(t.height, max);
}

TEST(ComputeTargetSize, ReadsTheProcessWideOptions) {
    JobOptions = Pixels(320, 240, true);
    const TargetSize t = ComputeTargetSize(480, 640);
    EXPECT_EQ(t.width, 240);
    EXPECT_EQ(t.height, 320);
    // Reset so later tests start from default options; the checks above are EXPECTs, so this line
    // runs even when they fail.
    JobOptions = {};
}

// The sizes are kept as they have always been kept, through single precision: every value a
// picture can have stays exact, larger ones round to 24 significant bits, so a run's sizes and
// their orientation swap do not change.
TEST(SetSize, SizesBeyondTwoToTheTwentyFourRoundAsTheyAlwaysDid) {
    ResizeOptions o;
    // 16777217 is one past 2^24 and rounds to 16777216, while 16777215 stays exact.
    SetPixelSize(o, 16777215, 16777217);
    EXPECT_EQ(o.targetWidth, 16777215);
    EXPECT_EQ(o.targetHeight, 16777216);
    EXPECT_EQ(o.sizeMode, SizeMode::Fixed);
    SetPercentSize(o, 0, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(o.targetWidth, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(o.sizeMode, SizeMode::Percent);
    SetPixelSize(o, 0, 480);
    EXPECT_EQ(o.sizeMode, SizeMode::Derived);
    // 16777217 x 16777216 was a square target before and stays one: no swap for an upright picture.
    SetFixedSize(o, 16777217, 16777216);
    o.keepOrientation = true;
    const TargetSize t = ComputeTargetSizeFor(o, 10, 20);
    EXPECT_EQ(t.width, 16777216);
    EXPECT_EQ(t.height, 16777216);
}
