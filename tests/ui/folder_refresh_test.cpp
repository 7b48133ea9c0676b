// The folder tree as the folders change while the program runs: a folder is read again each time
// it is opened, F5 reads every open folder again, and names show whole however long they are.
#include "ui/gui.h"

#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace t = ui::testing;
using Names = std::vector<std::string>;

namespace {

constexpr int Win = 310;
constexpr int Tree = 311;

class FolderRefreshTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = platform::WithTrailingSeparator(fs::canonical(dir_.path()).string());
        for (const char* folder : {"Bilder/Alt", "Bilder/Urlaub", "Bilder/Leer"})
            fs::create_directories(fs::path(root_) / folder);
        ASSERT_TRUE(ui::OpenWindow(Win, 300, 400, "Baum", ui::FrameCloseBox));
        ui::FolderTreeGadget(Tree, 10, 10, 280, 380);
        DrainGadgetEvents();
    }
    void TearDown() override {
        ui::CloseWindow(Win);
        DrainGadgetEvents();
    }
    // The tree's path of a folder below the temporary one ("Bilder/Urlaub").
    std::string Path(const std::string& relative) const {
        return platform::WithTrailingSeparator(
            (fs::path(root_) / relative).make_preferred().string());
    }
    Names Children(const std::string& relative) const {
        bool found = false;
        const Names names = t::FolderItemChildren(Tree, Path(relative), &found);
        EXPECT_TRUE(found) << relative;
        return names;
    }
    testsupport::TempFolder dir_;
    std::string root_;
};

TEST_F(FolderRefreshTest, AFolderOpenedAgainShowsTheFoldersAsTheyAreNow) {
    ui::SetGadgetText(Tree, Path("Bilder"));
    ASSERT_EQ(ui::GetGadgetText(Tree), Path("Bilder"));
    EXPECT_EQ(Children("Bilder"), (Names{"Alt", "Leer", "Urlaub"}));
    fs::create_directory(fs::path(root_) / "Bilder" / "Neu");
    fs::remove(fs::path(root_) / "Bilder" / "Alt");

    ASSERT_TRUE(t::ToggleFolderItem(Tree, Path("Bilder")));  // closed
    EXPECT_FALSE(t::FolderItemExpanded(Tree, Path("Bilder")));
    ASSERT_TRUE(t::ToggleFolderItem(Tree, Path("Bilder")));  // and opened again
    EXPECT_TRUE(t::FolderItemExpanded(Tree, Path("Bilder")));
    EXPECT_EQ(Children("Bilder"), (Names{"Leer", "Neu", "Urlaub"}));
    EXPECT_EQ(ui::GetGadgetText(Tree), Path("Bilder")) << "the selection stays";
}

TEST_F(FolderRefreshTest, F5ReadsEveryFolderReadSoFarAgain) {
    ui::SetGadgetText(Tree, Path("Bilder/Urlaub"));
    ASSERT_EQ(ui::GetGadgetText(Tree), Path("Bilder/Urlaub"));
    EXPECT_TRUE(Children("Bilder/Urlaub").empty());
    EXPECT_FALSE(t::FolderItemHasExpandMark(Tree, Path("Bilder/Leer")));
    fs::create_directory(fs::path(root_) / "Bilder" / "Neu");
    fs::create_directory(fs::path(root_) / "Bilder" / "Urlaub" / "Strand");
    fs::create_directory(fs::path(root_) / "Bilder" / "Leer" / "Innen");
    fs::remove(fs::path(root_) / "Bilder" / "Alt");

    t::Focus(Tree);
    ASSERT_EQ(t::FocusedGadget(), Tree);
    t::PressKey(t::Key::F5);
    EXPECT_EQ(Children("Bilder"), (Names{"Leer", "Neu", "Urlaub"}));
    EXPECT_EQ(Children("Bilder/Urlaub"), (Names{"Strand"}));
    EXPECT_TRUE(t::FolderItemHasExpandMark(Tree, Path("Bilder/Leer"))) << "not read, but marked";
    EXPECT_EQ(ui::GetGadgetText(Tree), Path("Bilder/Urlaub")) << "the selection stays";
    EXPECT_TRUE(t::FolderItemExpanded(Tree, Path("Bilder")));

    // The selected folder itself is gone: nothing is selected, and a run has no folder to take.
    fs::remove_all(fs::path(root_) / "Bilder" / "Urlaub");
    DrainGadgetEvents();
    t::Focus(Tree);
    ASSERT_EQ(t::FocusedGadget(), Tree);
    t::PressKey(t::Key::F5);
    EXPECT_EQ(Children("Bilder"), (Names{"Leer", "Neu"}));
    EXPECT_EQ(ui::GetGadgetText(Tree), "");
}

// The selected name shows whole, a short one and one far wider than the tree.
TEST_F(FolderRefreshTest, NamesShowWholeSelectedOrNot) {
    for (const std::string name :
         {"Viele Bilder", "Viele Bilder vom Sommerurlaub an der Nordsee mit Oma und Opa 2024"}) {
        SCOPED_TRACE(name);
        // With a folder inside, so that it opens when it is selected.
        fs::create_directories(fs::path(root_) / "Bilder" / name / "Sommer");
        ui::SetGadgetText(Tree, Path("Bilder/" + name));
        ASSERT_EQ(ui::GetGadgetText(Tree), Path("Bilder/" + name));
        EXPECT_TRUE(t::GadgetTextFits(Tree));
        // The window moved to a screen of twice the DPI and back: the tree's new font.
        for (const int dpi : {192, 96}) {
            if (t::MoveWindowToDpi(Win, dpi)) {
                EXPECT_TRUE(t::GadgetTextFits(Tree)) << dpi << " dpi";
            }
        }
    }
}

}  // namespace
