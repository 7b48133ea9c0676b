// The folder tree's walk of a path: which root it starts from and which names it walks, with the
// platform's own separator ('/' on Linux, '\' on Windows) and drive-like roots.
#include "ui/folder_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folders = ui::folders;

namespace {

// The path with the platform's separator in place of each '|'.
std::string P(std::string path) {
    for (char& c : path) {
        if (c == '|')
            c = folders::Separator();
    }
    return path;
}

TEST(FolderWalk, StartsFromTheLongestRootAndWalksTheNamesBelowIt) {
    const std::vector<std::string> roots = {P("C:|"), P("Z:|"), P("Z:|mnt|")};
    struct Case {
        std::string text;
        bool found;
        std::size_t root;
        std::vector<std::string> names;
    };
    for (const Case& c : {
             Case{P("C:|Bilder|Urlaub|"), true, 0, {"Bilder", "Urlaub"}},
             Case{P("c:|bilder|"), true, 0, {"bilder"}},  // a drive letter in either case
             Case{P("C:|"), true, 0, {}},
             Case{P("C:||Bilder||"), true, 0, {"Bilder"}},  // doubled separators name nothing
             Case{P("Z:|tmp|Fotos äöü|"), true, 1, {"tmp", "Fotos äöü"}},
             Case{P("Z:|mnt|Karte|"), true, 2, {"Karte"}},  // the longer root wins
             Case{P("Z:|mntx|"), true, 1, {"mntx"}},
             Case{P("D:|Bilder|"), false, 0, {}},
             Case{P("Bilder|"), false, 0, {}},
             Case{"", false, 0, {}},
         }) {
        SCOPED_TRACE(c.text);
        const auto walk = folders::WalkNames(c.text, roots);
        ASSERT_EQ(walk.has_value(), c.found);
        if (!walk)
            continue;
        EXPECT_EQ(walk->root, c.root);
        EXPECT_EQ(walk->names, c.names);
    }
}

TEST(FolderWalk, ChildPathsUseThePlatformsSeparator) {
    EXPECT_EQ(folders::ChildPath(P("C:|Bilder|"), "Urlaub"), P("C:|Bilder|Urlaub|"));
    const auto walk = folders::WalkNames(folders::ChildPath(P("C:|"), "Ä"), {P("C:|")});
    ASSERT_TRUE(walk.has_value());
    EXPECT_EQ(walk->names, std::vector<std::string>{"Ä"});
}

}  // namespace
