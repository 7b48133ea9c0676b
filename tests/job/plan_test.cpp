// Run paths: which files the passes take, and the refusal of runs whose copies would replace a
// picture the run reads (checked on real folders, with links and "..").
#include "job/plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/job/job_fixtures.h"

namespace fs = std::filesystem;
using jobtest::TempFolder;

TEST(ListSourceFiles, PassOrderThenNameOrderAndOnlyMatchingFiles) {
    TempFolder dir;
    for (const char* name : {"e.jpg", "c.bmp", "a.png", "b.jpg", "d.gif", "A.JPG", "f.Png",
                             "a.jpeg", "jpg", "g.jpg.txt"})
        dir.WriteFile(name, "x");
    fs::create_directory(dir.path() / "x.jpg");
    const std::vector<std::string> expected = {"A.JPG", "b.jpg", "e.jpg",
                                               "a.png", "f.Png", "c.bmp"};
    EXPECT_EQ(ListSourceFiles(dir.folder()), expected);
    EXPECT_TRUE(ListSourceFiles(dir.folder() + "missing/").empty());
}

TEST(CopyPath, JoinsTargetFolderPrefixAndName) {
    const RunPlan plan{"/p/Bilder/", "/p/Bilder/verkleinert", "k-"};
    EXPECT_EQ(CopyPath(plan, "A.JPG"), "/p/Bilder/verkleinert/k-A.JPG");
    EXPECT_EQ(CopyPath({"/p/", "/p/", ""}, "a.jpg"), "/p//a.jpg");
}

TEST(CopiesOverSources, RefusesEveryWayACopyCanLandOnASource) {
    struct Case {
        const char* what;
        const char* targetName;
        const char* prefix;
        std::vector<const char*> extraFiles;
        bool refused;
    } cases[] = {
        {"defaults", "verkleinert", "k-", {}, false},
        {"empty target and prefix", "", "", {}, true},
        {"target is the folder itself", ".", "", {}, true},
        {"target climbs back into the folder", "x/..", "", {}, true},
        {"prefix climbs out of the target", "verkleinert", "../", {}, true},
        {"prefix names another picture of the folder", "", "k-", {"k-a.jpg"}, true},
        {"prefixed name is another pass's picture", "", "k-", {"k-c.png"}, true},
        {"prefix alone into the folder", "", "k-", {}, false},
        {"prefixed name matches no pass", "", "k-", {"k-a.jpeg"}, false},
        {"a real sub-folder", "sub", "", {}, false},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        dir.WriteFile("a.jpg", "a");
        dir.WriteFile("c.png", "c");
        fs::create_directory(dir.path() / "sub");
        for (const char* extra : c.extraFiles)
            dir.WriteFile(extra, "e");
        const RunPlan plan{dir.folder(), dir.folder() + c.targetName, c.prefix};
        EXPECT_EQ(!CopiesOverSources(plan).empty(), c.refused) << c.what;
    }
}

TEST(CopiesOverSources, FollowsSymbolicLinks) {
    TempFolder dir;
    dir.WriteFile("a.jpg", "a");
    // A target name that is a link back to the folder.
    fs::create_directory_symlink(".", dir.path() / "here");
    EXPECT_FALSE(CopiesOverSources({dir.folder(), dir.folder() + "here", ""}).empty());
    EXPECT_TRUE(CopiesOverSources({dir.folder(), dir.folder() + "here", "k-"}).empty());

    // A copy's name already taken by a link to the source.
    fs::create_directory(dir.path() / "out");
    fs::create_symlink("../a.jpg", dir.path() / "out" / "k-a.jpg");
    const std::vector<std::string> hit =
        CopiesOverSources({dir.folder(), dir.folder() + "out", "k-"});
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0], dir.folder() + "out/k-a.jpg");

    // The folder reached through a link: the copies are still the sources.
    fs::create_directory_symlink(
        dir.path(), dir.path().parent_path() / (dir.path().filename().string() + "-link"));
    const std::string viaLink = dir.path().string() + "-link/";
    EXPECT_FALSE(CopiesOverSources({viaLink, dir.folder(), ""}).empty());
    fs::remove(dir.path().string() + "-link");
}
