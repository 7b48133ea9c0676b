// Linux's own side of the start folder: symbolic links resolved, the root, and the program started
// as GNOME Files starts it, through the script the program writes.
#include "app/startup.h"

#include "app/main_window.h"
#include "common/icon.h"
#include "persist/sendto.h"
#include "persist/sendto_text.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LinkedStartFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = fs::canonical(dir_.path()).string();
        fs::create_directories(base_ + "/Bilder/Urlaub");
        fs::create_directory_symlink(base_ + "/Bilder/Urlaub", base_ + "/zeiger");
        std::ofstream(base_ + "/Bilder/Urlaub/strand.jpg") << "kein echtes Bild";
        fs::create_symlink(base_ + "/Bilder/Urlaub/strand.jpg", base_ + "/Bilder/verweis.jpg");
        old_ = fs::current_path();
        fs::current_path(base_);
    }
    void TearDown() override { fs::current_path(old_); }
    testsupport::TempFolder dir_;
    std::string base_;
    fs::path old_;
};

TEST_F(LinkedStartFolderTest, LinksAreResolvedAndTheRootStays) {
    const std::string b = base_;
    const struct {
        const char* argument;
        std::string expected;
    } cases[] = {
        {"zeiger", b + "/Bilder/Urlaub/"},  // symbolic links resolved
        {"/", "/"},
        {"zeiger/strand.jpg", b + "/Bilder/Urlaub/"},
        {"Bilder/verweis.jpg", b + "/Bilder/"},  // the link's folder, where the user saw it
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormStartFolder(c.argument), c.expected) << c.argument;
}

#ifdef PQ_START_PROBE
// Output of a shell command line (stdout only).
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// GNOME Files runs its script in the folder it shows and hands it the chosen entry's name
// relative to that folder, be it a folder or a picture. Names that Qt would take for its own
// options must still reach the program as a folder to select.
TEST_F(LinkedStartFolderTest, FileManagerScriptStartsTheProgramWithAnyName) {
    const std::string icon = base_ + "/.icon.png";
    std::ofstream(icon, std::ios::binary) << ProgramIconPng();
    const std::string script = base_ + "/.data/nautilus/scripts/Pixelquetscher";
    ASSERT_TRUE(persist::WriteSendToEntry(
        script, {.program = PQ_START_PROBE, .description = "Pixelquetscher", .iconPath = icon}));
    const std::string picture = "-reverse.jpg";
    std::ofstream(base_ + "/" + picture) << "kein echtes Bild";
    struct Case {
        std::string shown;  // the folder GNOME Files shows: the script's current directory
        std::string name;   // the chosen entry, relative to it
        std::string selected;
        std::string prompt;  // above the tree: a picture chosen is the one a run takes
    };
    const std::string question = FolderPromptText(0, {});
    std::vector<Case> cases;
    for (const std::string name :
         {"-reverse", "-platform", "--style=x", "-session", "-qwindowgeometry", "-stylesheet",
          "-widgetcount", "Mein Urlaub ä"}) {
        fs::create_directory(base_ + "/" + name);
        cases.push_back({base_, name, base_ + "/" + name + "/", question});
    }
    cases.push_back({base_, picture, base_ + "/", FolderPromptText(1, base_ + "/")});
    cases.push_back({base_ + "/Bilder", "Urlaub", base_ + "/Bilder/Urlaub/", question});
    cases.push_back({base_ + "/Bilder/Urlaub", "strand.jpg", base_ + "/Bilder/Urlaub/",
                     FolderPromptText(1, base_ + "/Bilder/Urlaub/")});
    for (const Case& c : cases) {
        // The probe's own settings and actions stay out of the way of the script under test.
        const std::string command = "cd " + persist::ShellQuote(c.shown) +
                                    " && XDG_CONFIG_HOME=" + persist::ShellQuote(base_ + "/.cfg") +
                                    " XDG_DATA_HOME=" + persist::ShellQuote(base_ + "/.probe") +
                                    " " + persist::ShellQuote(script) + " " +
                                    persist::ShellQuote(c.name) + " 2>/dev/null";
        EXPECT_EQ(Capture(command), c.selected + "\nlinks-nach-rechts\n1\n" + c.prompt + "\n")
            << c.name;
    }
}

// Pictures chosen together in a file manager: the script hands over every one, each made
// absolute, and the program takes those of the first one's folder as the pictures of its runs.
TEST_F(LinkedStartFolderTest, FileManagerScriptHandsOverEveryPictureChosen) {
    const std::string icon = base_ + "/.icon.png";
    std::ofstream(icon, std::ios::binary) << ProgramIconPng();
    const std::string script = base_ + "/.data/nautilus/scripts/Pixelquetscher";
    ASSERT_TRUE(persist::WriteSendToEntry(
        script, {.program = PQ_START_PROBE, .description = "Pixelquetscher", .iconPath = icon}));
    const std::string shown = base_ + "/Bilder/Urlaub";
    for (const char* name : {"berg 'x'.jpg", "-reverse.png", "notiz.txt"})
        std::ofstream(shown + "/" + name) << "kein echtes Bild";
    const std::string command = "cd " + persist::ShellQuote(shown) +
                                " && XDG_CONFIG_HOME=" + persist::ShellQuote(base_ + "/.cfg") +
                                " XDG_DATA_HOME=" + persist::ShellQuote(base_ + "/.probe") + " " +
                                persist::ShellQuote(script) +
                                " strand.jpg \"berg 'x'.jpg\" -reverse.png notiz.txt " +
                                persist::ShellQuote(base_ + "/Bilder/verweis.jpg") + " 2>/dev/null";
    EXPECT_EQ(Capture(command),
              shown + "/\nlinks-nach-rechts\n1\n" + FolderPromptText(3, shown + "/") + "\n");
}
#endif

}  // namespace
