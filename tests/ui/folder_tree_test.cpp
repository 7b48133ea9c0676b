// The folder tree on a temporary folder tree: reading and setting its text, the case rules of the
// walk, and that folders are read only when they are opened.
#include "ui/gui.h"

#include "tests/support/system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace t = ui::testing;

namespace {

constexpr int Win = 300;
constexpr int Tree = 301;

// Each test gets a fresh temporary tree built to exercise the walk rules: names that differ only
// in case (Urlaub and urlaub), a hidden folder, a deep chain, a name that is not UTF-8, a plain
// file and a link to a folder. It also gets a window holding one folder tree.
class FolderTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path is made canonical so that the texts compared are the ones the tree walks to.
        // The trailing '/' matches the separator that every text read from the tree ends with.
        root_ = fs::canonical(dir_.path()).string() + "/";
        for (const char* dir : {"Bilder/Urlaub/Strand", "Bilder/urlaub", "Bilder/Leer",
                                "Bilder/.versteckt/innen", "Bilder/Deep/a/b/c"})
            fs::create_directories(root_ + dir);
        fs::create_directories(root_ + "Bilder/M\xfcll");  // not UTF-8
        std::ofstream(root_ + "Bilder/datei.jpg") << "x";
        // The link points at Urlaub, which holds Strand, so it is listed as a folder and can be
        // selected.
        fs::create_directory_symlink(root_ + "Bilder/Urlaub", root_ + "Bilder/link");

        ASSERT_TRUE(ui::OpenWindow(Win, 300, 400, "Baum", ui::FrameCloseBox));
        ui::FolderTreeGadget(Tree, 10, 10, 280, 380);
        // Events raised while the window and tree open are drained here, so the checks for no
        // events in 582 and for some events in 640 see only their own.
        DrainGadgetEvents();
    }
    void TearDown() override {
        ui::CloseWindow(Win);
        DrainGadgetEvents();
    }
    testsupport::TempFolder dir_;
    std::string root_;
};

// A fresh tree shows "Computer" and then "/" at the top. When HOME is set and exists, its
// canonical form with a trailing '/' is among the top items as well.
TEST_F(FolderTreeTest, FreshTreeSelectsNothingAndReadsNothing) {
    EXPECT_EQ(t::GadgetKind(Tree), "foldertree");
    EXPECT_EQ(ui::GetGadgetText(Tree), "");
    EXPECT_TRUE(t::FoldersRead(Tree).empty());
    const auto top = t::FolderTreeTop(Tree);
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "Computer");
    EXPECT_EQ(top[1], "/");
    const std::string home = platform::testing::Environment("HOME").value_or("");
    if (!home.empty() && fs::is_directory(home)) {
        const std::string homeSlash = fs::canonical(home).string() + "/";
        EXPECT_NE(std::find(top.begin(), top.end(), homeSlash), top.end()) << homeSlash;
    }
}

TEST_F(FolderTreeTest, SettingThePathSelectsByTheWalkRules) {
    const std::string r = root_;
    struct Case {
        std::string set, expected;
    };
    // In the first case, "URLAUB" has no exact match, so of the caseless matches Urlaub and urlaub
    // the one listed first is taken: Urlaub, since 'U' sorts before 'u'.
    const Case cases[] = {
        {r + "bilder/URLAUB/", r + "Bilder/Urlaub/"},  // no exact name: first caseless match
        {r + "Bilder/urlaub/", r + "Bilder/urlaub/"},  // the exact name wins
        {r + "BILDER/URLAUB/strand/", r + "Bilder/Urlaub/Strand/"},
        {r + "Bilder/link/", r + "Bilder/link/"},        // a link to a folder is a folder
        {r + "Bilder/Leer", r + "Bilder/Leer/"},         // a missing trailing '/' is added
        {r + "Bilder/M\xfcll/", r + "Bilder/M\xfcll/"},  // bytes kept as they are
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        ui::SetGadgetText(Tree, c.set);
        EXPECT_EQ(ui::GetGadgetText(Tree), c.expected) << c.set;
    }
    EXPECT_TRUE(DrainGadgetEvents().empty()) << "texts set by the program raise no event";
}

TEST_F(FolderTreeTest, AMissingFolderOrAForeignPathKeepsThePreviousSelection) {
    ui::SetGadgetText(Tree, root_ + "Bilder/Leer/");
    ASSERT_EQ(ui::GetGadgetText(Tree), root_ + "Bilder/Leer/");
    // A missing folder, a name below an empty folder, a file, a relative path and a hidden folder
    // each fail the walk and leave the selection as it was.
    for (const std::string& set :
         {root_ + "Bilder/Fehlt/", root_ + "Bilder/Leer/nichts/", root_ + "Bilder/datei.jpg/",
          std::string("relativ/Bilder/"), root_ + "Bilder/.versteckt/"}) {
        ui::SetGadgetText(Tree, set);
        EXPECT_EQ(ui::GetGadgetText(Tree), root_ + "Bilder/Leer/") << set;
    }
    EXPECT_TRUE(t::FolderItemExpanded(Tree, root_ + "Bilder/"));

    // Starting afresh with a folder that is missing: the folders above open, nothing is selected.
    ui::SetGadgetText(Tree, "");
    // The walk still opens the folders it could reach before the missing name.
    ui::SetGadgetText(Tree, root_ + "Bilder/Fehlt/");
    EXPECT_EQ(ui::GetGadgetText(Tree), "");
    EXPECT_TRUE(t::FolderItemExpanded(Tree, root_ + "Bilder/"));
}

TEST_F(FolderTreeTest, ListsVisibleFoldersSortedWithoutRegardToCase) {
    ui::SetGadgetText(Tree, root_ + "Bilder/");
    bool found = false;
    const auto names = t::FolderItemChildren(Tree, root_ + "Bilder/", &found);
    ASSERT_TRUE(found);
    // The hidden .versteckt folder and datei.jpg are left out. The name that is not UTF-8 shows
    // with U+FFFD in place of its byte. Caseless ties fall back to bytes, so Urlaub comes before
    // urlaub.
    EXPECT_EQ(names, (std::vector<std::string>{"Deep", "Leer", "link", "M\xef\xbf\xbdll", "Urlaub",
                                               "urlaub"}));
    // The mark comes from the folder holding a visible sub-folder: Urlaub holds Strand, while Leer
    // and urlaub hold nothing.
    EXPECT_TRUE(t::FolderItemHasExpandMark(Tree, root_ + "Bilder/Urlaub/"));
    EXPECT_FALSE(t::FolderItemHasExpandMark(Tree, root_ + "Bilder/Leer/"));
    EXPECT_FALSE(t::FolderItemHasExpandMark(Tree, root_ + "Bilder/urlaub/"));
}

// Selecting Deep/a/ reads only the folders on its walk. Deep/a/ is read to show its children, but
// b below it is not, and neither is the sibling Urlaub.
TEST_F(FolderTreeTest, FoldersAreReadOnlyWhenOpened) {
    ui::SetGadgetText(Tree, root_ + "Bilder/Deep/a/");
    const auto read = t::FoldersRead(Tree);
    auto wasRead = [&](const std::string& p) {
        return std::find(read.begin(), read.end(), p) != read.end();
    };
    EXPECT_TRUE(wasRead("/"));
    EXPECT_TRUE(wasRead(root_ + "Bilder/"));
    EXPECT_TRUE(wasRead(root_ + "Bilder/Deep/"));
    EXPECT_TRUE(wasRead(root_ + "Bilder/Deep/a/"));
    EXPECT_FALSE(wasRead(root_ + "Bilder/Deep/a/b/"));
    EXPECT_FALSE(wasRead(root_ + "Bilder/Urlaub/"));
    // b is known to hold a folder, but its contents are not listed yet.
    EXPECT_TRUE(t::FolderItemHasExpandMark(Tree, root_ + "Bilder/Deep/a/b/"));
    bool found = false;
    EXPECT_TRUE(t::FolderItemChildren(Tree, root_ + "Bilder/Deep/a/b/", &found).empty());
    EXPECT_TRUE(found);
    // c has no item yet because b was never listed, so `found` is false.
    EXPECT_FALSE(t::FolderItemChildren(Tree, root_ + "Bilder/Deep/a/b/c/", &found).size());
    EXPECT_FALSE(found);
}

TEST_F(FolderTreeTest, TheUsersSelectionIsReadAndReported) {
    ui::SetGadgetText(Tree, root_ + "Bilder/");
    ASSERT_TRUE(t::SelectFolderItem(Tree, root_ + "Bilder/Urlaub/"));
    EXPECT_EQ(ui::GetGadgetText(Tree), root_ + "Bilder/Urlaub/");
    // A user's selection raises an event, unlike the text set by the program in 637.
    EXPECT_FALSE(DrainGadgetEvents().empty());

    // Selecting the top item leaves no path, so the text reads empty.
    ASSERT_TRUE(t::SelectFolderItem(Tree, ""));  // the top item
    EXPECT_EQ(ui::GetGadgetText(Tree), "");
    const auto events = DrainGadgetEvents();
    EXPECT_TRUE(!events.empty() && events.back() == Tree);

    ASSERT_TRUE(t::SelectFolderItem(Tree, "/"));
    EXPECT_EQ(ui::GetGadgetText(Tree), "/");
    t::ClearFolderSelection(Tree);
    EXPECT_EQ(ui::GetGadgetText(Tree), "");
}

}  // namespace
