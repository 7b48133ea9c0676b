// Run paths: which files the passes take, and the refusal of runs whose copies would replace a
// picture the run reads (checked on real folders, with links and "..").
#include "job/plan.h"
#include "job/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/job/job_fixtures.h"

namespace fs = std::filesystem;
using namespace jobtest;

// Expected order is the JPEG pass (.jpg, .jpeg, .jfif, .jpe in any case), then PNG, BMP and the
// read-only formats (heic, heif, hif, webp, avif, tif, tiff). GIF, a bare "jpg", and names whose
// last extension is not a picture one ("g.jpg.txt", "s.tif.bak") are left out.
TEST(ListSourceFiles, PassOrderThenNameOrderAndOnlyMatchingFiles) {
    TempFolder dir;
    for (const char* name :
         {"e.jpg",  "c.bmp",     "a.png",     "b.jpg",  "d.gif",  "A.JPG",  "f.Png",
          "a.jpeg", "jpg",       "g.jpg.txt", "h.JFIF", "i.jpe",  "r.tiff", "p.heic",
          "q.WEBP", "s.tif.bak", "t.Avif",    "u.hif",  "v.heif", "w.TIF"})
        dir.WriteFile(name, "x");
    // Folders named like pictures must not be listed; only files count.
    fs::create_directory(dir.path() / "x.jpg");
    fs::create_directory(dir.path() / "y.webp");
    // Within a pass as a file manager lists them: "a.jpeg" before "A.JPG", letter case aside.
    const std::vector<std::string> expected = {
        "a.jpeg", "A.JPG",  "b.jpg",  "e.jpg",  "h.JFIF", "i.jpe", "a.png",  "f.Png",
        "c.bmp",  "p.heic", "q.WEBP", "r.tiff", "t.Avif", "u.hif", "v.heif", "w.TIF"};
    EXPECT_EQ(ListSourceFiles(dir.folder()), expected);
    // A folder that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(ListSourceFiles(dir.folder() + "missing/").empty());
}

TEST(CopyNamer, PathJoinsTargetFolderPrefixAndName) {
    CopyNamer namer(FolderRunPlan("/p/Bilder/", "verkleinert", "k-"));
    // The target folder and the name are joined with the system's separator.
    const char sep = platform::PathSeparator;
    EXPECT_EQ(namer.Path(JobPasses[0], "A.JPG"),
              std::string("/p/Bilder/verkleinert") + sep + "k-A.JPG");
    // JobPasses[3] is the read-only pass, so "b.heic" gets a .jpg name, while the first pass keeps
    // "A.JPG" as it is.
    EXPECT_EQ(namer.Path(JobPasses[3], "b.heic"),
              std::string("/p/Bilder/verkleinert") + sep + "k-b.jpg");
    // With an empty target name and prefix, the separator is still added after the folder's own
    // trailing one.
    CopyNamer bare(FolderRunPlan("/p/", "", ""));
    EXPECT_EQ(bare.Path(JobPasses[1], "a.png"), std::string("/p/") + sep + "a.png");
}

// The copies' names of a run, asked pass by pass in name order as the run asks them.
std::vector<std::string> CopyNamesOf(std::vector<std::string> names, const std::string& prefix) {
    // std::sort orders by bytes, upper case first: {"a.webp", "a.avif", "a.TIF"} becomes a.TIF,
    // a.avif, a.webp. That is why a.TIF takes the short "a.jpg" below.
    std::sort(names.begin(), names.end());
    CopyNamer namer(RunPlan{"/f/", "/f/t", prefix});
    std::vector<std::string> copies;
    // One namer is asked for every name in turn, so names it has already handed out shape later
    // ones. For example, IMG_0001.jpg, reached in the first pass, holds k-IMG_0001.jpg, and the
    // HEIC of the same stem later gets k-IMG_0001.heic.jpg.
    for (const JobPass& pass : JobPasses) {
        for (const std::string& name : names) {
            if (PassMatches(pass, name))
                copies.push_back(name + " -> " +
                                 fs::path(namer.Path(pass, name)).filename().string());
        }
    }
    return copies;
}

// The cases show that the clash test ignores letter case and compares only against the .jpg a
// read-only copy would get. A .jpeg, .png or .bmp of the same stem does not clash, and only the
// last extension is replaced.
TEST(CopyNamer, NameCases) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* prefix;
        std::vector<std::string> copies;  // in the order the run reaches the files
    } cases[] = {
        {"read-only formats become .jpg",
         {"IMG_0001.heic", "download.webp", "scan.tiff"},
         "k-",
         {"IMG_0001.heic -> k-IMG_0001.jpg", "download.webp -> k-download.jpg",
          "scan.tiff -> k-scan.jpg"}},
        {"JPEG names are kept",
         {"DSC_0002.JPG", "photo.jpeg", "x.jpe", "y.JFIF"},
         "k-",
         {"DSC_0002.JPG -> k-DSC_0002.JPG", "photo.jpeg -> k-photo.jpeg", "x.jpe -> k-x.jpe",
          "y.JFIF -> k-y.JFIF"}},
        {"clash with a JPEG of the run",
         {"IMG_0001.heic", "IMG_0001.jpg"},
         "k-",
         {"IMG_0001.jpg -> k-IMG_0001.jpg", "IMG_0001.heic -> k-IMG_0001.heic.jpg"}},
        {"clash in another letter case",
         {"IMG_0001.HEIC", "IMG_0001.JPG"},
         "k-",
         {"IMG_0001.JPG -> k-IMG_0001.JPG", "IMG_0001.HEIC -> k-IMG_0001.HEIC.jpg"}},
        {"no clash with .jpeg",
         {"photo.heic", "photo.jpeg"},
         "k-",
         {"photo.jpeg -> k-photo.jpeg", "photo.heic -> k-photo.jpg"}},
        {"two read-only pictures of one name: the later one keeps its whole name",
         {"a.webp", "a.avif", "a.TIF"},
         "",
         {"a.TIF -> a.jpg", "a.avif -> a.avif.jpg", "a.webp -> a.webp.jpg"}},
        {"only the last extension is replaced",
         {"x.tif.webp", "archive.2024.heif"},
         "",
         {"archive.2024.heif -> archive.2024.jpg", "x.tif.webp -> x.tif.jpg"}},
        {"a PNG or BMP of the same name does not clash",
         {"p.png", "p.bmp", "p.heic"},
         "k-",
         {"p.png -> k-p.png", "p.bmp -> k-p.bmp", "p.heic -> k-p.jpg"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopyNamesOf(c.files, c.prefix), c.copies) << c.what;
}

// A non-empty result means the run is refused. With an empty target, copies go into the folder
// itself, so prefix "k-" turns a.jpg into k-a.jpg, an existing picture. k-a.gif matches no pass
// and blocks nothing. b.heic beside b.jpg takes k-b.heic.jpg because k-b.jpg goes to b.jpg's copy.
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
        {"prefixed name matches no pass", "", "k-", {"k-a.gif"}, false},
        {"a read-only format's copy lands on a JPEG of the folder",
         "",
         "k-",
         {"b.heic", "k-b.jpg"},
         true},
        {"a read-only format's copy beside its own JPEG takes the long name",
         "",
         "k-",
         {"b.heic", "b.jpg"},
         false},
        {"a real sub-folder", "sub", "", {}, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder so that one case's extra files cannot decide another.
        TempFolder dir;
        dir.WriteFile("a.jpg", "a");
        dir.WriteFile("c.png", "c");
        fs::create_directory(dir.path() / "sub");
        for (const char* extra : c.extraFiles)
            dir.WriteFile(extra, "e");
        // The target is the folder string plus the name, so "." and "x/.." name the folder itself,
        // and "" with no prefix writes every copy over its source.
        const RunPlan plan{dir.folder(), dir.folder() + c.targetName, c.prefix};
        EXPECT_EQ(!CopiesOverSources(plan).empty(), c.refused) << c.what;
    }
}

// With pictures named (a file manager's selection) only their copies are written, but no copy
// may replace any picture of the folder, named or not.
TEST(CopiesOverSources, NamedPicturesGuardTheWholeFolder) {
    struct Case {
        const char* what;
        const char* prefix;
        std::set<std::string> pictures;
        bool refused;
    } cases[] = {
        {"a copy over its own picture", "", {"a.jpg"}, true},
        {"a copy over a picture not named", "k-", {"a.jpg"}, true},
        {"only the named picture's copy counts", "k-", {"k-a.jpg"}, false},
        {"every picture", "k-", {}, true},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        dir.WriteFile("a.jpg", "a");
        dir.WriteFile("k-a.jpg", "a picture of the user's that begins like a copy");
        // Target and folder are the same, so copies land beside the pictures. With prefix "k-",
        // a.jpg's copy is k-a.jpg, an existing picture. Naming only k-a.jpg makes its copy
        // k-k-a.jpg, which clashes with nothing.
        RunPlan plan{dir.folder(), dir.folder(), c.prefix};
        // An empty set stands for every picture of the folder, as the last case shows.
        plan.pictures = c.pictures;
        EXPECT_EQ(!CopiesOverSources(plan).empty(), c.refused) << c.what;
    }
}

// A target name or prefix the file system would not take as a name is refused with the character
// or device name; Windows takes fewer names than Linux.
TEST(NameFaultText, CharactersAndDevicesNamed) {
    // The drive flag stands for Windows here; on Linux only the "/" in a prefix is refused.
    const bool windows = platform::PathsHaveDrives;
    const std::string target = " Bitte geben Sie einen anderen Namen an.";
    const std::string prefix = " Bitte geben Sie eine andere an.";
    struct Case {
        const char* targetName;
        const char* prefix;
        std::string onLinux;
        std::string onWindows;
    } cases[] = {
        {"verkleinert", "k-", "", ""},
        {"klein/neu", "", "", ""},  // a sub-folder
        {"verkleinert", "../",
         "Die Zeichenfolge vor den Dateinamen darf das Zeichen „/“ nicht enthalten." + prefix,
         "Die Zeichenfolge vor den Dateinamen darf das Zeichen „/“ nicht enthalten." + prefix},
        {"wer?", "k-", "",
         "Der Name des Zielverzeichnisses darf das Zeichen „?“ nicht enthalten." + target},
        {"klein/alle*", "k-", "",
         "Der Name des Zielverzeichnisses darf das Zeichen „*“ nicht enthalten." + target},
        {"a:b", "k-", "",
         "Der Name des Zielverzeichnisses darf das Zeichen „:“ nicht enthalten." + target},
        {"klein/nul.txt", "k-", "",
         "Der Name des Zielverzeichnisses darf nicht „nul“ lauten (auch nicht mit Endung): So "
         "heißt ein Gerät." +
             target},
        {"verkleinert", "CON.", "",
         "Die Zeichenfolge vor den Dateinamen darf nicht mit „CON.“ beginnen: So heißt ein "
         "Gerät." +
             prefix},
        {"verkleinert", "CON", "", ""},  // "CONbild.jpg" is a name like any other
        {"verkleinert", "a|b", "",
         "Die Zeichenfolge vor den Dateinamen darf das Zeichen „|“ nicht enthalten." + prefix},
        {"klein\tneu", "k-", "",
         "Der Name des Zielverzeichnisses darf kein Steuerzeichen (wie einen Tabulator) "
         "enthalten." +
             target},
    };
    // Device names are checked in each part of the target path and with an extension
    // (klein/nul.txt), but in a prefix only when a dot follows the device name.
    for (const Case& c : cases)
        EXPECT_EQ(NameFaultText(c.targetName, c.prefix), windows ? c.onWindows : c.onLinux)
            << c.targetName << " " << c.prefix;
    // The batch command names its options.
    EXPECT_EQ(NameFaultText("x", "a/b", "--target", "--prefix"),
              "Die Zeichenfolge vor den Dateinamen (--prefix) darf das Zeichen „/“ nicht "
              "enthalten." +
                  prefix);
}

TEST(OutsideTargetText, NamesTheSystemsWaysOut) {
    // Each system's text names its own ways out of the folder: a backslash or drive on Windows, a
    // leading slash elsewhere.
    EXPECT_EQ(OutsideTargetText("--target"),
              platform::PathsHaveDrives
                  ? "Das Zielverzeichnis (--target) muss im gewählten Ordner liegen. Bitte geben "
                    "Sie einen Namen ohne \"..\" an, der weder mit \"\\\" noch mit einem "
                    "Laufwerk wie \"C:\" beginnt."
                  : "Das Zielverzeichnis (--target) muss im gewählten Ordner liegen. Bitte geben "
                    "Sie einen Namen ohne \"..\" und ohne \"/\" am Anfang an.");
}

TEST(CopiesOverSources, FollowsSymbolicLinks) {
    TempFolder dir;
    dir.WriteFile("a.jpg", "a");
    // A target name that is a link back to the folder.
    std::error_code error;
    // The error_code overload lets a system that cannot create links skip the test instead of
    // failing it.
    fs::create_directory_symlink(".", dir.path() / "here", error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    // "here" leads back to the folder, so with no prefix each copy would replace its source. With
    // "k-", the copy k-a.jpg does not exist and nothing is reported.
    EXPECT_FALSE(CopiesOverSources({dir.folder(), dir.folder() + "here", ""}).empty());
    EXPECT_TRUE(CopiesOverSources({dir.folder(), dir.folder() + "here", "k-"}).empty());

    // A copy's name already taken by a link to the source.
    fs::create_directory(dir.path() / "out");
    // The relative link out/k-a.jpg resolves to ../a.jpg, the source, so the copy's name is
    // reported even though its own path differs.
    fs::create_symlink("../a.jpg", dir.path() / "out" / "k-a.jpg");
    const std::vector<std::string> hit =
        CopiesOverSources({dir.folder(), dir.folder() + "out", "k-"});
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0], dir.folder() + "out/k-a.jpg");

    // The folder reached through a link: the copies are still the sources.
    fs::create_directory_symlink(
        dir.path(), dir.path().parent_path() / (dir.path().filename().string() + "-link"));
    const std::string viaLink = dir.path().string() + "-link/";
    // The source folder is given through the link and the target is the real folder, so with no
    // prefix the copies are the sources once both paths are resolved.
    EXPECT_FALSE(CopiesOverSources({viaLink, dir.folder(), ""}).empty());
    // The link sits beside the temporary folder, not inside it, so the test removes it itself.
    fs::remove(dir.path().string() + "-link");
}

// "x/.." and "a/./b/../c" end inside, and "..x" and "x.." are plain names. "./..", "a/../../b" and
// "a/b/../../.." climb one level above, and absolute names like "/tmp/x" are refused. An empty
// name or "." counts as inside here, though CopiesOverSources refuses it without a prefix.
TEST(TargetNameStaysInside, AbsoluteNamesAndClimbingOutAreRefused) {
    const struct Case {
        const char* name;
        bool inside;
    } cases[] = {
        {"verkleinert", true},   {"a/b", true},        {"", true},      {".", true},
        {"x/..", true},          {"a/./b/../c", true}, {"..x", true},   {"x..", true},
        {"a//b/", true},         {"..", false},        {"../x", false}, {"x/../..", false},
        {"a/../../b", false},    {"/tmp/x", false},    {"/", false},    {"./..", false},
        {"a/b/../../..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TargetNameStaysInside(c.name), c.inside) << '"' << c.name << '"';
}
