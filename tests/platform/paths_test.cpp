// Path rules over '/' and the system's answers about files, folders, the user and the program:
// each one fact, asked of platform/ the way the program asks it.
#include "platform/paths.h"
#include "platform/files.h"
#include "platform/system.h"
#include "tests/support/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempFolder;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    // Records the variable's current value (nullopt when it is unset) before changing it, so the
    // destructor can put it back. Setting one name twice records it twice: first its value from
    // before the test, then the value the first Set gave it.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        saved_.emplace_back(name, platform::testing::Environment(name));
        platform::testing::SetEnvironment(name, value);
    }
    // Restores in the reverse order of the Set calls, so the value saved first is put back last.
    // For example, XDG_CONFIG_HOME set to "/x/config//" and then to "relativ" goes back to
    // "/x/config//", then to what it was before the test.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            platform::testing::SetEnvironment(it->first, it->second);
    }

  private:
    // Pairs of a name and the value it held just before the matching Set. A nullopt entry is
    // handed back to SetEnvironment, so a variable that was unset ends up unset again.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// Each case gives a path, the folder FolderOf must return and the name NameOf must return. A path
// without a folder part yields ".", and the root keeps "/" as its folder.
TEST(PathRules, SplitAndJoinByTheSeparator) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/p/Bilder/a.jpg", "/p/Bilder", "a.jpg"},
        {"/a.jpg", "/", "a.jpg"},  // in the root: the root
        {"a.jpg", ".", "a.jpg"},   // a bare name lies in the current folder
        {"Bilder/a.jpg", "Bilder", "a.jpg"},
        {"/p/Bilder/", "/p/Bilder", ""},  // a trailing separator: no name after it
        {"/", "/", ""},
        {"", ".", ""},
    };
    // Both functions are checked against every case, and the path is streamed into the message so
    // a failure names the case.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::NameOf(c.path), c.name) << c.path;
    }
    EXPECT_EQ(platform::PathSeparator, '/');
    EXPECT_EQ(platform::JoinPath("/p", "a.jpg"), "/p/a.jpg");
    EXPECT_EQ(platform::JoinPath("/p/", "a.jpg"), "/p//a.jpg");  // as given, never tidied
    // WithTrailingSeparator adds a '/' only when one is missing and leaves an empty path empty.
    // WithoutTrailingSeparators strips every trailing '/', but it keeps the root "/" as it is.
    EXPECT_EQ(platform::WithTrailingSeparator("/p"), "/p/");
    EXPECT_EQ(platform::WithTrailingSeparator("/p/"), "/p/");
    EXPECT_EQ(platform::WithTrailingSeparator(""), "");
    EXPECT_EQ(platform::WithoutTrailingSeparators("/p//"), "/p");
    EXPECT_EQ(platform::WithoutTrailingSeparators("/"), "/");
}

// A name on Linux is any bytes but '/' and NUL: nothing else is refused, no device has a name.
TEST(PathRules, NamesLinuxDoesNotTake) {
    using Kind = platform::NameFault::Kind;
    // Wildcards, quotes, backslashes, reserved device names and a tab all give Kind::None. Only
    // '/' and NUL are refused, as the two checks below show.
    for (const char* name : {"verkleinert", "a?b*<c>|d:\"e\\", "CON", "nul.txt", "tab\tx"})
        EXPECT_EQ(platform::FaultInName(name).kind, Kind::None) << name;
    // With true as the second argument, the slash in "../k-" is reported as a Character fault, and
    // the fault's text is that slash alone.
    const platform::NameFault slash = platform::FaultInName("../k-", true);
    EXPECT_EQ(slash.kind, Kind::Character);
    EXPECT_EQ(slash.text, "/");
    // The length argument keeps the embedded NUL. A plain literal would end at it and give just
    // "a". NUL is classed as Control, not as Character.
    EXPECT_EQ(platform::FaultInName(std::string("a\0b", 3)).kind, Kind::Control);
    EXPECT_FALSE(platform::PathsHaveDrives);
}

// "//server" counts as absolute because it starts with '/'. "~/x" does not, because no home
// expansion happens in IsAbsolutePath.
TEST(PathRules, AbsoluteStartsAtTheRoot) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"/", true},     {"/tmp/x", true}, {"//server", true}, {"", false}, {"verkleinert", false},
        {"../x", false}, {"./x", false},   {"~/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(PathRules, CanonicalFolderAndResolvedPath) {
    TempFolder dir;
    fs::create_directories(dir / "Bilder/Urlaub");
    dir.WriteFile("Bilder/a.jpg", "x");
    fs::create_directory_symlink(dir / "Bilder/Urlaub", dir / "zeiger");
    // base is the temp folder with its links resolved. The expectations below are built on it, so
    // they still hold when the temp folder's own path runs through a symlink.
    const std::string base = platform::ResolvedPath(dir.path().string());

    // CanonicalFolder returns the resolved folder with exactly one trailing separator. "." and
    // ".." are collapsed, so "Bilder/./../Bilder/" gives the same result, and the link zeiger
    // gives its target.
    EXPECT_EQ(platform::CanonicalFolder(dir / "Bilder"), base + "/Bilder/");
    EXPECT_EQ(platform::CanonicalFolder(dir / "Bilder/./../Bilder/"), base + "/Bilder/");
    EXPECT_EQ(platform::CanonicalFolder(dir / "zeiger"), base + "/Bilder/Urlaub/");
    EXPECT_EQ(platform::CanonicalFolder("/"), "/");
    EXPECT_EQ(platform::CanonicalFolder(dir / "Bilder/a.jpg"), std::nullopt);  // no folder
    EXPECT_EQ(platform::CanonicalFolder(dir / "fehlt"), std::nullopt);

    // ResolvedPath resolves links in the part that exists and keeps a missing tail such as x.jpg.
    // Its result has no trailing separator. "fehlt/.." collapses even though fehlt does not exist.
    EXPECT_EQ(platform::ResolvedPath(dir / "zeiger/x.jpg"), base + "/Bilder/Urlaub/x.jpg");
    EXPECT_EQ(platform::ResolvedPath(dir / "Bilder/"), base + "/Bilder");
    EXPECT_EQ(platform::ResolvedPath(dir / "fehlt/../Bilder"), base + "/Bilder");
    EXPECT_EQ(platform::AbsolutePath("/p/x"), "/p/x");
    // AbsolutePath puts the current folder in front of a relative path. CurrentFolder ends with
    // '/', so "x" becomes cwd + "x" with no separator added.
    const std::optional<std::string> cwd = platform::CurrentFolder();
    ASSERT_TRUE(cwd);
    EXPECT_EQ(platform::AbsolutePath("x"), *cwd + "x");
    EXPECT_EQ(cwd->back(), '/');
}

// KindOf and IdentityOf both follow symlinks. Both the symlink and the hard link therefore share
// a.jpg's identity, while b.jpg has the same contents and still another identity.
TEST(FileFacts, KindsIdentitiesAndLinks) {
    TempFolder dir;
    dir.WriteFile("a.jpg", "x");
    fs::create_directory(dir / "ordner");
    fs::create_symlink(dir / "a.jpg", dir / "verweis.jpg");
    fs::create_hard_link(dir / "a.jpg", dir / "zweiter.jpg");
    dir.WriteFile("b.jpg", "x");

    EXPECT_EQ(platform::KindOf(dir / "a.jpg"), platform::FileKind::File);
    EXPECT_EQ(platform::KindOf(dir / "verweis.jpg"), platform::FileKind::File);  // followed
    EXPECT_EQ(platform::KindOf(dir / "ordner"), platform::FileKind::Folder);
    EXPECT_EQ(platform::KindOf(dir / "fehlt"), platform::FileKind::Missing);
    // /dev/null is a device, neither a file nor a folder, so it is classed as Other.
    EXPECT_EQ(platform::KindOf("/dev/null"), platform::FileKind::Other);

    const auto a = platform::IdentityOf(dir / "a.jpg");
    ASSERT_TRUE(a);
    EXPECT_EQ(platform::IdentityOf(dir / "verweis.jpg"), a);
    EXPECT_EQ(platform::IdentityOf(dir / "zweiter.jpg"), a);
    EXPECT_NE(platform::IdentityOf(dir / "b.jpg"), a);
    EXPECT_EQ(platform::IdentityOf(dir / "fehlt"), std::nullopt);

    const std::string base = platform::ResolvedPath(dir.path().string());
    // LinkTarget gives the resolved absolute target, so it is compared with base. It gives nullopt
    // for a non-link and for a link whose target is missing.
    EXPECT_EQ(platform::LinkTarget(dir / "verweis.jpg"), base + "/a.jpg");
    EXPECT_EQ(platform::LinkTarget(dir / "a.jpg"), std::nullopt);  // no link
    fs::create_symlink(dir / "fehlt", dir / "tot.jpg");
    EXPECT_EQ(platform::LinkTarget(dir / "tot.jpg"), std::nullopt);  // dangling
}

// MakeFolders creates every missing parent and succeeds when the folder already exists. It fails
// when a file stands in the way, at the end of the path or in the middle.
TEST(Folders, MadeRemovedAndTemporary) {
    TempFolder dir;
    const std::string deep = dir / "a/b/c";
    EXPECT_TRUE(platform::MakeFolders(deep));
    EXPECT_EQ(platform::KindOf(deep), platform::FileKind::Folder);
    EXPECT_TRUE(platform::MakeFolders(deep));  // already there
    // Private to the user, as the user's base folders must be.
    EXPECT_EQ(fs::status(dir / "a").permissions() & fs::perms::all, fs::perms::owner_all);
    dir.WriteFile("datei", "x");
    EXPECT_FALSE(platform::MakeFolders(dir / "datei"));
    EXPECT_FALSE(platform::MakeFolders(dir / "datei/unter"));

    EXPECT_TRUE(platform::MakeFolder(dir / "eins"));
    // MakeFolder creates one level and fails on an existing folder, unlike MakeFolders.
    EXPECT_FALSE(platform::MakeFolder(dir / "eins"));  // exists

    EXPECT_TRUE(platform::RemoveFile(dir / "datei"));
    EXPECT_EQ(platform::KindOf(dir / "datei"), platform::FileKind::Missing);
    // RemoveFile counts a missing file as success.
    EXPECT_TRUE(platform::RemoveFile(dir / "datei"));  // nothing left to remove

    // The temp folder's name starts with the prefix and a dash. Two calls give distinct folders,
    // each private to the user.
    const std::optional<std::string> temp = platform::MakeTempFolder("pq-platform-test");
    ASSERT_TRUE(temp);
    EXPECT_EQ(platform::NameOf(*temp).rfind("pq-platform-test-", 0), 0u) << *temp;
    EXPECT_EQ(fs::status(*temp).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::optional<std::string> other = platform::MakeTempFolder("pq-platform-test");
    ASSERT_TRUE(other);
    EXPECT_NE(*temp, *other);
    testsupport::WriteFile(platform::JoinPath(*temp, "x.jpg"), "x");
    // RemoveTree removes a folder that still holds a file.
    EXPECT_TRUE(platform::RemoveTree(*temp));
    EXPECT_TRUE(platform::RemoveTree(*other));
    EXPECT_EQ(platform::KindOf(*temp), platform::FileKind::Missing);
}

// ReadToEnd keeps embedded NULs and reads a device until it ends, so /dev/null gives "".
// ReadWholeFile, with a limit of 100, refuses that device. Both a missing path and a folder give
// nullopt.
TEST(FileContents, ReadToEndTakesWhatAPlainReadRefuses) {
    TempFolder dir;
    dir.WriteFile("liste", std::string("a\0b\n", 4));
    EXPECT_EQ(platform::ReadToEnd(dir / "liste"), std::string("a\0b\n", 4));
    EXPECT_EQ(platform::ReadToEnd("/dev/null"), "");  // a device: read as far as it goes
    EXPECT_FALSE(platform::ReadWholeFile("/dev/null", 100));
    EXPECT_FALSE(platform::ReadToEnd(dir / "fehlt"));
    fs::create_directory(dir / "ordner");
    EXPECT_FALSE(platform::ReadToEnd(dir / "ordner"));
}

// The executable option sets owner execute. The text file written without it has no execute bit at
// all.
TEST(FileContents, ExecutableOptionLetsReadersRunTheFile) {
    TempFolder dir;
    ASSERT_TRUE(platform::WriteFileAtomically(dir / "skript", "#!/bin/sh\n", false,
                                              platform::CreateOptions{.executable = true}));
    ASSERT_TRUE(platform::WriteFileAtomically(dir / "text", "x", false));
    const auto mode = [&](const char* name) { return fs::status(dir / name).permissions(); };
    EXPECT_NE(mode("skript") & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(
        mode("text") & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
        fs::perms::none);
    // Whoever may read it may run it; nobody else.
    const auto readers = mode("skript");
    // For group and for others, read and execute are either both set or both unset. The owner's
    // execute bit is checked above.
    EXPECT_EQ((readers & fs::perms::group_read) != fs::perms::none,
              (readers & fs::perms::group_exec) != fs::perms::none);
    EXPECT_EQ((readers & fs::perms::others_read) != fs::perms::none,
              (readers & fs::perms::others_exec) != fs::perms::none);
    EXPECT_EQ(platform::ReadWholeFile(dir / "skript", 100), "#!/bin/sh\n");
}

// Every variable set here is put back when env goes out of scope.
TEST(System, UserFoldersFollowTheEnvironment) {
    ScopedEnvironment env;
    env.Set("HOME", "/home/anna/");
    env.Set("XDG_CONFIG_HOME", "/x/config//");
    env.Set("XDG_DATA_HOME", std::nullopt);
    // Trailing separators are stripped from HOME and XDG_CONFIG_HOME. An unset XDG_DATA_HOME falls
    // back to HOME + "/.local/share".
    EXPECT_EQ(platform::UserHomeFolder(), "/home/anna");
    EXPECT_EQ(platform::UserConfigFolder(), "/x/config");
    EXPECT_EQ(platform::UserDataFolder(), "/home/anna/.local/share");
    // A relative value is ignored: the program must not write wherever it was started.
    env.Set("XDG_CONFIG_HOME", "relativ");
    // An empty value is treated like an unset one, so the fallback under HOME is used.
    env.Set("XDG_DATA_HOME", "");
    EXPECT_EQ(platform::UserConfigFolder(), "/home/anna/.config");
    EXPECT_EQ(platform::UserDataFolder(), "/home/anna/.local/share");
    // Without HOME the password database still knows a home for the user.
    env.Set("HOME", std::nullopt);
    // With HOME unset, the config folder no longer lies under "/home/anna", which shows the old
    // HOME value is not used.
    EXPECT_FALSE(platform::UserHomeFolder().empty());
    EXPECT_FALSE(platform::UserConfigFolder().empty());
    EXPECT_NE(platform::UserConfigFolder(), "/home/anna/.config");
}

// ProgramPath names the running test binary, and ProgramIdentity matches the identity of that
// path. The memory floor is 64 << 20 = 67108864 bytes.
TEST(System, TheProgramAndTheMachine) {
    const std::string self = platform::ProgramPath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(platform::NameOf(self), "platform_tests");
    EXPECT_EQ(platform::IdentityOf(self), platform::ProgramIdentity());
    EXPECT_GT(platform::PhysicalMemoryBytes(), std::uint64_t{64} << 20);
}

// Input comes from one file, and output and errors go to others. workFolder sets the child's
// current folder, so pwd prints "/". RunChild returns the exit code, here 3, and -1 both for a
// command that cannot start and for a killed process.
TEST(ChildRun, ExitCodeAndStreams) {
    TempFolder dir;
    dir.WriteFile("in", "hallo");
    platform::testing::ChildRun run;
    run.command = {"/bin/sh", "-c", "cat; echo fehler >&2; pwd >&2; exit 3"};
    run.input = dir / "in";
    run.output = dir / "out";
    run.errors = dir / "err";
    run.workFolder = "/";
    EXPECT_EQ(platform::testing::RunChild(run), 3);
    EXPECT_EQ(testsupport::ReadFile(dir / "out"), "hallo");
    EXPECT_EQ(testsupport::ReadFile(dir / "err"), "fehler\n/\n");
    run.command = {dir / "fehlt"};
    EXPECT_EQ(platform::testing::RunChild(run), -1);
    run.command = {"/bin/sh", "-c", "kill -9 $$"};
    EXPECT_EQ(platform::testing::RunChild(run), -1);  // did not exit by itself
}
