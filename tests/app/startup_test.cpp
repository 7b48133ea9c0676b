// The start folder as formed from the first argument, and the heading font. Symbolic links and
// the start through GNOME Files' script are Linux's own: startup_links_test.cpp.
#include "app/startup.h"

#include "common/icon.h"
#include "common/numbers.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StartFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = fs::canonical(dir_.path()).string();
        fs::create_directories(base_ + "/Bilder/Urlaub");
        std::ofstream(base_ + "/Bilder/Urlaub/strand.jpg") << "kein echtes Bild";
        old_ = fs::current_path();
        fs::current_path(base_);
    }
    void TearDown() override { fs::current_path(old_); }
    testsupport::TempFolder dir_;
    std::string base_;
    fs::path old_;
};

TEST_F(StartFolderTest, FirstArgumentBecomesAnAbsoluteFolderPath) {
    const std::string b = base_;
    std::filesystem::create_directory(b + "/--help");
    // Written with '/', compared with this system's separator.
    const auto native = [](const std::string& path) { return testsupport::NativePath(path); };
    struct Case {
        const char* argument;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"Bilder", native(b + "/Bilder/")},
        {"Bilder/", native(b + "/Bilder/")},
        {"./Bilder/../Bilder/Urlaub", native(b + "/Bilder/Urlaub/")},
        {"Fehlt", native(b + "/Fehlt/")},  // missing: absolute, as given
        // A picture chosen in a file manager or named in a terminal: its folder.
        {"Bilder/Urlaub/strand.jpg", native(b + "/Bilder/Urlaub/")},
        {"./--help", native(b + "/--help/")},  // "--help" alone prints the usage instead
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormStartFolder(c.argument), c.expected) << (c.argument ? c.argument : "none");
    const std::string absolute = native(b + "/Bilder/Urlaub");
    EXPECT_EQ(FormStartFolder(absolute.c_str()), absolute + native("/"));
}

// A file manager hands over every selected item: the pictures among them that lie in the first
// item's folder are the ones a run takes; a folder first hands over the whole folder.
TEST_F(StartFolderTest, PicturesNamedAfterAPictureAreHandedOver) {
    const std::string b = base_;
    const auto native = [](const std::string& path) { return testsupport::NativePath(path); };
    std::ofstream(b + "/Bilder/Urlaub/berg.JPG") << "x";
    std::ofstream(b + "/Bilder/Urlaub/notiz.txt") << "x";
    std::ofstream(b + "/Bilder/anderswo.jpg") << "x";
    fs::create_directory(b + "/Bilder/Urlaub/unter.jpg");
    const std::string urlaub = native(b + "/Bilder/Urlaub/");
    // A name in other letter case reaches the file only where the file system ignores case.
    const std::set<std::string> caseless = platform::PathsHaveDrives
                                               ? std::set<std::string>{"berg.JPG", "strand.jpg"}
                                               : std::set<std::string>{"berg.JPG"};
    struct Case {
        std::vector<std::string> arguments;
        std::string folder;
        std::set<std::string> pictures;
    } cases[] = {
        {{}, "", {}},
        {{"Bilder/Urlaub/strand.jpg"}, urlaub, {"strand.jpg"}},
        {{"Bilder/Urlaub/strand.jpg", "Bilder/Urlaub/berg.JPG", "Bilder/Urlaub/notiz.txt",
          "Bilder/anderswo.jpg", "Bilder/Urlaub/fehlt.jpg", "Bilder/Urlaub/unter.jpg", ""},
         urlaub,
         {"strand.jpg", "berg.JPG"}},
        {{"Bilder/Urlaub/berg.JPG", "Bilder/Urlaub/strand.jpg", "Bilder/Urlaub/berg.JPG"},
         urlaub,
         {"strand.jpg", "berg.JPG"}},
        // The first item need not be a picture: its folder counts all the same.
        {{"Bilder/Urlaub/notiz.txt", "Bilder/Urlaub/berg.JPG"}, urlaub, {"berg.JPG"}},
        {{"Bilder/Urlaub/notiz.txt"}, urlaub, {}},
        {{"Bilder/Urlaub", "Bilder/Urlaub/berg.JPG"}, urlaub, {}},
        {{"Bilder/Urlaub/berg.JPG", "Bilder/Urlaub/STRAND.JPG"}, urlaub, caseless},
        {{native(b + "/Bilder/Urlaub/strand.jpg")}, urlaub, {"strand.jpg"}},
    };
    for (const Case& c : cases) {
        const StartChoice choice = FormStartChoice(c.arguments);
        const std::string what = c.arguments.empty() ? "none" : c.arguments[0];
        EXPECT_EQ(choice.folder, c.folder) << what;
        EXPECT_EQ(choice.pictures, c.pictures) << what;
    }
}

TEST(Startup, HeadingFontAndIcon) {
    ASSERT_TRUE(LoadFontHeading());
    ASSERT_TRUE(ui::OpenWindow(WindowHelp, 100, 100, "x", ui::FrameTitleOnly));
    ui::TextGadget(GadgetHelpHeadingSize, 0, 0, 100, 20, "Überschrift");
    ui::SetGadgetFont(GadgetHelpHeadingSize, FontHeading);
    const ui::testing::FontInfo font = ui::testing::GadgetFont(GadgetHelpHeadingSize);
    EXPECT_TRUE(font.bold);
    EXPECT_EQ(font.family, ui::GuiFace);
    EXPECT_NEAR(font.points, ui::GuiPoints, 0.01);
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
