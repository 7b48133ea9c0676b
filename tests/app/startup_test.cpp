// The start folder as formed from the first argument, and the heading font.
#include "app/startup.h"

#include "common/icon.h"
#include "common/numbers.h"
#include "ui/testing.h"
#include "ui_environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class StartFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pq-arg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = fs::canonical(pattern).string();
        fs::create_directories(base_ + "/Bilder/Urlaub");
        fs::create_directory_symlink(base_ + "/Bilder/Urlaub", base_ + "/zeiger");
        old_ = fs::current_path();
        fs::current_path(base_);
    }
    void TearDown() override {
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    std::string base_;
    fs::path old_;
};

TEST_F(StartFolderTest, FirstArgumentBecomesAnAbsoluteFolderPath) {
    const std::string b = base_;
    struct Case {
        const char* argument;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"Bilder", b + "/Bilder/"},
        {"Bilder/", b + "/Bilder/"},
        {"./Bilder/../Bilder/Urlaub", b + "/Bilder/Urlaub/"},
        {"zeiger", b + "/Bilder/Urlaub/"},  // symbolic links resolved
        {"/", "/"},
        {"Fehlt", b + "/Fehlt/"},  // missing: absolute, as given
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormStartFolder(c.argument), c.expected) << (c.argument ? c.argument : "none");
    const std::string absolute = b + "/Bilder/Urlaub";
    EXPECT_EQ(FormStartFolder(absolute.c_str()), absolute + "/");
}

TEST(Startup, HeadingFontAndIcon) {
    ASSERT_TRUE(LoadFontHeading());
    ASSERT_TRUE(ui::OpenWindow(WindowHelp, 100, 100, "x", ui::FrameTitleOnly));
    ui::TextGadget(GadgetHelpHeadingSize, 0, 0, 100, 20, "Überschrift");
    ui::SetGadgetFont(GadgetHelpHeadingSize, FontHeading);
    const ui::testing::FontInfo font = ui::testing::GadgetFont(GadgetHelpHeadingSize);
    EXPECT_TRUE(font.bold);
    EXPECT_NEAR(font.points, 8.0, 0.3);
    ui::CloseWindow(WindowHelp);

    const std::string png = ProgramIconPng();
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: 32 x 32, bit depth 8, colour type 3 (a palette of at most 256 colours)
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 3);
}

}  // namespace
