// The folder tree's rules without any toolkit: the walk of a path, the choice among names that
// differ in case, the order of names, case folding, and the listing of sub-folders.
#include "ui/folder_tree.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace f = ui::folders;
using testsupport::TempFolder;
using Names = std::vector<std::string>;

namespace {

TEST(FolderRules, APathIsWalkedNameByName) {
    if (platform::PathSeparator != '/')
        GTEST_SKIP() << "these paths start at the one root '/': the walk from drives is in "
                        "walk_test.cpp";
    const struct {
        const char* text;
        std::optional<Names> names;
    } cases[] = {
        {"/", Names{}},
        {"/home/anna/Bilder/", Names{"home", "anna", "Bilder"}},
        {"/home//anna/", Names{"home", "anna"}},  // empty names are passed over
        {"/home/anna", Names{"home", "anna"}},    // no trailing separator needed
        {"/M\xfcll/", Names{"M\xfcll"}},          // bytes, not UTF-8
        {"home/anna/", std::nullopt},             // not from the root
        {"C:\\Bilder\\", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(f::WalkNames(c.text), c.names);
    }
}

TEST(FolderRules, TheExactNameWinsElseTheFirstThatDiffersOnlyInCase) {
    const Names names = {"Urlaub", "urlaub", "URLAUB", "Ärger", "ärger2", "Straße"};
    const struct {
        const char* wanted;
        int index;
    } cases[] = {
        {"urlaub", 1}, {"URLAUB", 2}, {"Urlaub", 0},   {"uRLAUB", 0},
        {"ärger", 3},  {"ÄRGER2", 4}, {"STRASSE", -1},  // simple folding: ß is not "ss"
        {"straße", 5}, {"Urlau", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(f::MatchName(names, c.wanted), c.index);
    }
}

// A folder read again: what stays keeps its place; new names get new items; gone ones go.
TEST(FolderRules, AFolderReadAgainKeepsTheItemsThatStillStandInTheirOrder) {
    const struct {
        const char* what;
        Names shown, read;
        std::vector<int> stays;
    } cases[] = {
        {"unchanged", {"a", "b", "c"}, {"a", "b", "c"}, {0, 1, 2}},
        {"one made", {"a", "c"}, {"a", "b", "c"}, {0, -1, 1}},
        {"one gone", {"a", "b", "c"}, {"a", "c"}, {0, 2}},
        {"made and gone", {"a", "b"}, {"b", "c"}, {1, -1}},
        {"first read", {}, {"a", "b"}, {-1, -1}},
        {"all gone", {"a", "b"}, {}, {}},
        // An item would have to move (the order changed): made anew instead.
        {"order changed", {"a", "b", "c"}, {"c", "a", "b"}, {2, -1, -1}},
        {"case is a different name", {"Bilder"}, {"bilder"}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f::ItemsThatStay(c.shown, c.read), c.stays);
    }
}

TEST(FolderRules, NamesSortWithoutRegardToCaseThenByTheirBytes) {
    Names names = {"zebra", "Äpfel", "apfel", "Apfel", "Bilder", "ärger",
                   "_x",    "10",    "2",     "\xff",  "Ωmega",  "alpha"};
    f::SortNames(names);
    // Case folded code units: digits, capitals folded to small letters, '_' before them, Latin-1
    // letters after ASCII, Greek after those, U+FFFD (an invalid byte) last.
    const Names expected = {"10",     "2",     "_x",    "alpha", "Apfel", "apfel",
                            "Bilder", "zebra", "Äpfel", "ärger", "Ωmega", "\xff"};
    EXPECT_EQ(names, expected);

    EXPECT_EQ(f::CompareWithoutCase("ÄPFEL", "äpfel"), 0);
    EXPECT_LT(f::CompareWithoutCase("apfel", "Apfelbaum"), 0);
    EXPECT_GT(f::CompareWithoutCase("b", "A"), 0);
    // A character beyond U+FFFF sorts by its UTF-16 units: below U+E000.
    EXPECT_LT(f::CompareWithoutCase("\xf0\x9f\x93\xb7", "\xee\x80\x80"), 0);
    EXPECT_GT(f::CompareWithoutCase("\xf0\x9f\x93\xb7", "\xed\x9f\xbf"), 0);
}

TEST(FolderRules, CaseFoldingFollowsUnicodesSimpleFolds) {
    const struct {
        char32_t from;
        char32_t to;
    } cases[] = {
        {U'A', U'a'},
        {U'Z', U'z'},
        {U'a', U'a'},
        {U'@', U'@'},
        {U'\u00C4', U'\u00E4'},  // Ä
        {U'\u00D7', U'\u00D7'},  // ×, between the Latin-1 capitals
        {U'\u00DF', U'\u00DF'},  // ß stays
        {U'\u1E9E', U'\u00DF'},  // capital ẞ
        {U'\u0100', U'\u0101'},
        {U'\u0101', U'\u0101'},  // every second one in Latin Extended-A
        {U'\u0130', U'\u0130'},  // İ has no simple fold
        {U'\u03A3', U'\u03C3'},
        {U'\u03C2', U'\u03C3'},          // Σ and final ς
        {U'\u0414', U'\u0434'},          // Д
        {U'\u212A', U'k'},               // Kelvin sign
        {U'\u2126', U'\u03C9'},          // Ohm sign
        {U'\uFF21', U'\uFF41'},          // full-width A
        {U'\U00010400', U'\U00010428'},  // Deseret
        {U'\U0010FFFF', U'\U0010FFFF'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned long>(c.from));
        EXPECT_EQ(f::FoldCase(c.from), c.to);
    }
}

TEST(FolderRules, SubFoldersAreVisibleFoldersAndLinksToThem) {
    TempFolder dir("rules");
    const std::string root = dir.folder();
    for (const char* sub : {"b", "A", "c/inner", ".hidden", "Ärger"})
        fs::create_directories(root + sub);
    std::ofstream(root + "file.jpg") << "x";
    std::error_code linkError;
    fs::create_directory_symlink(root + "c", root + "link", linkError);
    if (linkError)
        GTEST_SKIP() << "no symbolic links here: " << linkError.message();
    fs::create_symlink(root + "file.jpg", root + "filelink");

    EXPECT_EQ(f::SubFolders(root), (Names{"A", "b", "c", "link", "Ärger"}));
    EXPECT_TRUE(f::HasSubFolder(root));
    EXPECT_TRUE(f::HasSubFolder(root + "c/"));
    EXPECT_TRUE(f::HasSubFolder(root + "link/"));
    EXPECT_FALSE(f::HasSubFolder(root + "b/"));
    EXPECT_FALSE(f::HasSubFolder(root + "missing/"));
    EXPECT_TRUE(f::SubFolders(root + "missing/").empty());
    EXPECT_EQ(f::ChildPath(root, "c"), root + "c/");

    fs::create_directories(root + "b/.only-hidden");
    EXPECT_FALSE(f::HasSubFolder(root + "b/")) << "a hidden folder gives no expand mark";
}

}  // namespace
