// platform/ on Windows, where it differs from Linux: drive letters and both separators in path
// rules, Unicode names through UTF-8 paths, device names, long paths, identities by volume and
// file index, the replacement of a file another program holds, the user's folders, child runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/win32/wide.h"

namespace {

using testsupport::TempFolder;

using testsupport::Wide;

// The temporary folder's path as UTF-8, without a separator at its end.
std::string Folder(const TempFolder& dir) {
    return platform::WithoutTrailingSeparators(dir.folder());
}

std::string Slurp(const std::string& path) {
    return platform::ReadWholeFile(path, 1 << 20).value_or("<missing>");
}

// A handle like a viewer's: reading, and sharing neither writes nor deletion.
HANDLE HoldOpen(const std::string& path) {
    return CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

}  // namespace

TEST(Win32PathRules, DrivesSharesAndBothSeparators) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {R"(C:\Bilder\a.jpg)", R"(C:\Bilder)", "a.jpg"},
        {"C:/Bilder/a.jpg", "C:/Bilder", "a.jpg"},
        {R"(C:\a.jpg)", R"(C:\)", "a.jpg"},  // in the root of a drive: that root
        {R"(\a.jpg)", R"(\)", "a.jpg"},
        {"a.jpg", ".", "a.jpg"},
        {R"(Bilder\Urlaub\a.jpg)", R"(Bilder\Urlaub)", "a.jpg"},
        {R"(\\server\fotos\a.jpg)", R"(\\server\fotos\)", "a.jpg"},
        {R"(\\server\fotos\2024\a.jpg)", R"(\\server\fotos\2024)", "a.jpg"},
        {R"(C:\Bilder\)", R"(C:\Bilder)", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::NameOf(c.path), c.name) << c.path;
    }
    for (const char* path :
         {"C:\\Bilder", "C:/Bilder", "C:Bilder", "\\Bilder", "/Bilder", "\\\\server\\fotos"})
        EXPECT_TRUE(platform::IsAbsolutePath(path)) << path;
    for (const char* path : {"Bilder", "Bilder\\C:", "..\\Bilder", "", "ab:c"})
        EXPECT_FALSE(platform::IsAbsolutePath(path)) << path;
    EXPECT_EQ(platform::PathSeparator, '\\');
    EXPECT_EQ(platform::JoinPath("C:\\Bilder", "a.jpg"), "C:\\Bilder\\a.jpg");
    EXPECT_EQ(platform::WithTrailingSeparator("C:\\Bilder"), "C:\\Bilder\\");
    EXPECT_EQ(platform::WithTrailingSeparator("C:/Bilder/"), "C:/Bilder/");
    EXPECT_EQ(platform::WithoutTrailingSeparators("C:\\Bilder\\\\"), "C:\\Bilder");
    EXPECT_EQ(platform::WithoutTrailingSeparators("C:\\"), "C:\\");  // the root keeps its own
    EXPECT_EQ(platform::WithoutTrailingSeparators("\\"), "\\");
}

TEST(Win32PathRules, AbsoluteCanonicalAndCurrent) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    ASSERT_TRUE(platform::MakeFolder(folder + "\\Übersicht"));
    const std::optional<std::string> canonical = platform::CanonicalFolder(folder + "/Übersicht/.");
    ASSERT_TRUE(canonical);
    EXPECT_EQ(canonical->back(), '\\');
    EXPECT_EQ(platform::NameOf(platform::WithoutTrailingSeparators(*canonical)), "Übersicht");
    EXPECT_EQ(canonical->find('/'), std::string::npos);
    EXPECT_FALSE(platform::CanonicalFolder(folder + "\\fehlt"));

    const std::optional<std::string> before = platform::CurrentFolder();
    ASSERT_TRUE(before);
    ASSERT_TRUE(platform::testing::SetCurrentFolder(folder + "\\Übersicht"));
    EXPECT_EQ(platform::CurrentFolder(), canonical);
    // A relative name resolves against the current folder, with the drive in front.
    const std::string absolute = platform::AbsolutePath("Bild.jpg");
    EXPECT_EQ(absolute, *canonical + "Bild.jpg");
    EXPECT_EQ(absolute[1], ':');
    EXPECT_EQ(platform::ResolvedPath("..\\Übersicht\\Bild.jpg"), *canonical + "Bild.jpg");
    ASSERT_TRUE(platform::testing::SetCurrentFolder(*before));
}

TEST(Win32Files, UnicodeNamesTravelAsUtf8) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    const std::string names[] = {"Grüße aus Köln.jpg", "Ärger-ß.png", "写真.bmp", "Фото.jpg",
                                 "😀.webp"};
    for (const std::string& name : names) {
        const std::string path = folder + "\\" + name;
        ASSERT_TRUE(platform::WriteFileAtomically(path, name)) << name;
        // The W calls see the same name, so other programs see it right too.
        EXPECT_NE(GetFileAttributesW(Wide(path).c_str()), INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_EQ(Slurp(path), name);
        EXPECT_EQ(platform::FileSize(path), static_cast<std::int64_t>(name.size()));
        EXPECT_EQ(platform::KindOf(path), platform::FileKind::File);
    }
    const auto list = platform::ListFolder(folder, "*");
    ASSERT_EQ(list.size(), std::size(names));
    // Byte order of the UTF-8 names.
    EXPECT_EQ(list[0].name, "Grüße aus Köln.jpg");
    EXPECT_EQ(list[1].name, "Ärger-ß.png");
    EXPECT_EQ(list[2].name, "Фото.jpg");
    EXPECT_EQ(list[3].name, "写真.bmp");
    EXPECT_EQ(list[4].name, "😀.webp");
    EXPECT_EQ(platform::ListFolder(folder, "*.JPG").size(), 2u);
    // Bytes that are not UTF-8 name no file.
    EXPECT_FALSE(platform::InputFile::Open(folder + "\\\xC4rger.png"));
    EXPECT_FALSE(platform::WriteFileAtomically(folder + "\\\xFF.png", "x"));
}

// Names near the 255-unit limit are written: the hidden name a file is written under first is cut
// to fit. The Chinese name is 364 bytes in UTF-8 but 124 units in UTF-16.
TEST(Win32Files, NamesNearTheLimitAreWritten) {
    std::string chinese;
    for (int i = 0; i < 120; ++i)
        chinese += "写";
    for (const std::string& name : {std::string(251, 'n') + ".jpg", chinese + ".jpg"}) {
        TempFolder dir;
        const std::string path = Folder(dir) + "\\" + name;
        ASSERT_TRUE(platform::WriteFileAtomically(path, "abc")) << name.size();
        EXPECT_EQ(Slurp(path), "abc");
        EXPECT_EQ(testsupport::NamesIn(dir.path()).size(), 1u);
    }
}

TEST(Win32Files, DeviceNamesAreRefused) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    for (const char* name : {"CON.jpg", "nul.png", "Aux", "PRN.jpeg", "COM1.bmp", "lpt9.tif",
                             "NUL .png", "con.tar.jpg"}) {
        const std::string path = folder + "\\" + name;
        EXPECT_FALSE(platform::InputFile::Open(path)) << name;
        EXPECT_FALSE(platform::ReadWholeFile(path, 1000)) << name;
        EXPECT_FALSE(platform::WriteFileAtomically(path, "x")) << name;
        EXPECT_EQ(platform::KindOf(path), platform::FileKind::Other) << name;
    }
    // Names that only start like a device are ordinary files.
    for (const char* name : {"CONSOLE.jpg", "NULL.png", "COM10.bmp", "LPT.jpg", "xCON.jpg"}) {
        const std::string path = folder + "\\" + name;
        EXPECT_TRUE(platform::WriteFileAtomically(path, name)) << name;
        EXPECT_EQ(Slurp(path), name);
    }
}

TEST(Win32Files, FoldersAreNotFiles) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    ASSERT_TRUE(platform::MakeFolder(folder + "\\Bilder.jpg"));
    EXPECT_FALSE(platform::MakeFolder(folder + "\\Bilder.jpg"));  // exists already
    EXPECT_FALSE(platform::InputFile::Open(folder + "\\Bilder.jpg"));
    EXPECT_EQ(platform::KindOf(folder + "\\Bilder.jpg"), platform::FileKind::Folder);
    EXPECT_EQ(platform::KindOf(folder + "\\fehlt.jpg"), platform::FileKind::Missing);
    const auto list = platform::ListFolder(folder, "*.jpg");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].isDirectory);
    EXPECT_TRUE(platform::ListFolder(folder + "\\fehlt", "*").empty());
}

TEST(Win32Files, PathsLongerThanTheClassicLimit) {
    TempFolder dir;
    std::string path = Folder(dir);
    // Eight levels of 40 characters: well past 260 in all.
    for (int level = 0; level < 8; ++level) {
        path += "\\" + std::string(36, static_cast<char>('a' + level)) + "-ö";
        ASSERT_TRUE(platform::MakeFolder(path)) << path.size();
    }
    ASSERT_GT(path.size(), 300u);
    const std::string file = path + "\\Größe.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(file, "deep"));
    EXPECT_EQ(Slurp(file), "deep");
    EXPECT_EQ(platform::FileSize(file), 4);
    EXPECT_TRUE(platform::IdentityOf(file));
    const auto list = platform::ListFolder(path, "*.jpg");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Größe.jpg");
    EXPECT_TRUE(platform::RemoveTree(Folder(dir) + "\\" + std::string(36, 'a') + "-ö"));
    EXPECT_TRUE(platform::ListFolder(Folder(dir), "*").empty());
}

TEST(Win32Files, IdentityByVolumeAndFileIndex) {
    TempFolder dir;
    const std::string folder = Folder(dir);
    ASSERT_TRUE(platform::WriteFileAtomically(folder + "\\a.jpg", "a"));
    ASSERT_TRUE(platform::WriteFileAtomically(folder + "\\b.jpg", "b"));
    const auto a = platform::IdentityOf(folder + "\\a.jpg");
    ASSERT_TRUE(a);
    // The same file by another spelling: forward slashes, other case, a detour.
    EXPECT_EQ(platform::IdentityOf(folder + "/A.JPG"), a);
    EXPECT_EQ(platform::IdentityOf(folder + "\\x\\..\\a.jpg").value_or(*a), *a);
    EXPECT_NE(platform::IdentityOf(folder + "\\b.jpg"), a);
    // A second name of the same file (a hard link) is the same file.
    ASSERT_TRUE(CreateHardLinkW(Wide(folder + "\\c.jpg").c_str(), Wide(folder + "\\a.jpg").c_str(),
                                nullptr));
    EXPECT_EQ(platform::IdentityOf(folder + "\\c.jpg"), a);
    EXPECT_FALSE(platform::IdentityOf(folder + "\\fehlt.jpg"));
}

TEST(Win32Files, ReplaceWaitsForAReaderThatBlocksDeletion) {
    TempFolder dir;
    const std::string path = Folder(dir) + "\\Kopie.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    HANDLE held = HoldOpen(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread viewer([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        CloseHandle(held);
    });
    const bool replaced = platform::WriteFileAtomically(path, "new");
    viewer.join();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(Slurp(path), "new");
    EXPECT_EQ(testsupport::NamesIn(dir.path()), std::vector<std::string>{"Kopie.jpg"});
    // The copy is an ordinary file, not hidden as its temporary was.
    EXPECT_EQ(GetFileAttributesW(Wide(path).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Until its commit the system deletes the file with its last handle, which the process's end
// closes too: a killed writer leaves nothing (HiddenNames.AKilledWriterLeavesOnlyWhatItCommitted
// kills one). (Wine, unlike Windows, lets other programs open such a file and does not report its
// deletion as pending, so only its end shows it.)
TEST(Win32Files, AFileBeingWrittenGoesWithItsProcess) {
    TempFolder dir;
    const std::string path = Folder(dir) + "\\Kopie.jpg";
    for (const bool commit : {false, true}) {
        std::optional<platform::AtomicFile> file = platform::AtomicFile::Create(path);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->VanishesWithProcess());
        ASSERT_TRUE(file->Write("abc", 3));
        EXPECT_EQ(testsupport::NamesIn(dir.path()).size(), 1u);
        if (commit) {
            ASSERT_TRUE(file->Commit());
        }
    }
    EXPECT_EQ(Slurp(path), "abc");
    EXPECT_EQ(testsupport::NamesIn(dir.path()), std::vector<std::string>{"Kopie.jpg"});
    EXPECT_EQ(
        GetFileAttributesW(Wide(path).c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY),
        0u);
}

TEST(Win32Files, AHolderThatNeverLetsGoLeavesTheOldFileWhole) {
    TempFolder dir;
    const std::string path = Folder(dir) + "\\Kopie.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    HANDLE held = HoldOpen(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(platform::WriteFileAtomically(path, "new"));
    CloseHandle(held);
    EXPECT_EQ(Slurp(path), "old");
    EXPECT_EQ(testsupport::NamesIn(dir.path()), std::vector<std::string>{"Kopie.jpg"});
}

// What Windows does not take in a name: the characters it keeps for paths, wildcards and
// redirection, control characters, and the devices' names with any extension.
TEST(Win32PathRules, NamesWindowsDoesNotTake) {
    using Kind = platform::NameFault::Kind;
    struct Case {
        const char* name;
        bool start;  // the beginning of names (a prefix)
        Kind kind;
        const char* text;
    } cases[] = {
        {"verkleinert", false, Kind::None, ""},  {"Größe ½ – Ü", false, Kind::None, ""},
        {"a<b", false, Kind::Character, "<"},    {"a>b", false, Kind::Character, ">"},
        {"C:x", false, Kind::Character, ":"},    {"say \"x\"", false, Kind::Character, "\""},
        {"a/b", false, Kind::Character, "/"},    {"a\\b", false, Kind::Character, "\\"},
        {"a|b", false, Kind::Character, "|"},    {"wer?", false, Kind::Character, "?"},
        {"*.jpg", false, Kind::Character, "*"},  {"tab\there", false, Kind::Control, ""},
        {"CON", false, Kind::Reserved, "CON"},   {"nul.txt", false, Kind::Reserved, "nul"},
        {"Com1", false, Kind::Reserved, "Com1"}, {"LPT9 .x", false, Kind::Reserved, "LPT9"},
        {"AUX", true, Kind::None, ""},  // "AUXbild.jpg" is a name like any other
        {"aux.", true, Kind::Reserved, "aux"},   {"CONTRA", false, Kind::None, ""},
        {"COM10", false, Kind::None, ""},
    };
    for (const Case& c : cases) {
        const platform::NameFault fault = platform::FaultInName(c.name, c.start);
        EXPECT_EQ(fault.kind, c.kind) << c.name;
        if (c.kind == Kind::Character || c.kind == Kind::Reserved) {
            EXPECT_EQ(fault.text, c.text) << c.name;
        }
    }
    EXPECT_TRUE(platform::PathsHaveDrives);
}

TEST(Win32Files, FoldersMadeRemovedAndTemporary) {
    TempFolder dir;
    const std::string deep = Folder(dir) + "\\eins\\zwei/drei";
    EXPECT_TRUE(platform::MakeFolders(deep));
    EXPECT_TRUE(platform::MakeFolders(deep));  // there already
    EXPECT_EQ(platform::KindOf(deep), platform::FileKind::Folder);
    ASSERT_TRUE(platform::WriteFileAtomically(deep + "\\a.jpg", "x"));
    // A read-only file goes as on Linux, where only the folder's rights count.
    ASSERT_TRUE(SetFileAttributesW(Wide(deep + "\\a.jpg").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(platform::RemoveFile(deep + "\\a.jpg"));
    EXPECT_TRUE(platform::RemoveFile(deep + "\\a.jpg"));  // nothing left to remove
    EXPECT_TRUE(platform::RemoveTree(Folder(dir) + "\\eins"));
    EXPECT_EQ(platform::KindOf(Folder(dir) + "\\eins"), platform::FileKind::Missing);

    // A run's target folder: made or found, and removed again only while empty.
    bool made = false;
    EXPECT_EQ(platform::PrepareWritableFolder(Folder(dir) + "\\Ziel", &made),
              platform::WriteError::None);
    EXPECT_TRUE(made);
    EXPECT_EQ(platform::PrepareWritableFolder(Folder(dir) + "\\Ziel", &made),
              platform::WriteError::None);
    EXPECT_FALSE(made);
    ASSERT_TRUE(platform::WriteFileAtomically(Folder(dir) + "\\Ziel\\k-a.jpg", "x"));
    EXPECT_FALSE(platform::RemoveEmptyFolder(Folder(dir) + "\\Ziel"));
    EXPECT_EQ(Slurp(Folder(dir) + "\\Ziel\\k-a.jpg"), "x");
    EXPECT_TRUE(platform::RemoveFile(Folder(dir) + "\\Ziel\\k-a.jpg"));
    EXPECT_TRUE(platform::RemoveEmptyFolder(Folder(dir) + "\\Ziel"));
    EXPECT_EQ(platform::KindOf(Folder(dir) + "\\Ziel"), platform::FileKind::Missing);

    const std::optional<std::string> temp = platform::MakeTempFolder("pq-test");
    ASSERT_TRUE(temp);
    EXPECT_EQ(platform::KindOf(*temp), platform::FileKind::Folder);
    EXPECT_NE(platform::MakeTempFolder("pq-test"), temp);
    EXPECT_TRUE(platform::RemoveTree(*temp));
}

TEST(Win32System, UserFoldersProgramAndMemory) {
    // %APPDATA% as the shell names it: an absolute path with a drive.
    const std::string config = platform::UserConfigFolder();
    ASSERT_GE(config.size(), 3u);
    EXPECT_EQ(config[1], ':');
    EXPECT_EQ(platform::KindOf(config), platform::FileKind::Folder);
    EXPECT_FALSE(platform::IsSeparator(config.back()));
    EXPECT_EQ(platform::UserDataFolder(), config);

    const std::string program = platform::ProgramPath();
    ASSERT_GT(program.size(), 4u);
    EXPECT_EQ(program.substr(program.size() - 4), ".exe");
    EXPECT_EQ(platform::ProgramIdentity(), platform::IdentityOf(program));
    EXPECT_GT(platform::PhysicalMemoryBytes(), 64ull << 20);
}

TEST(Win32System, EnvironmentAndChildRuns) {
    platform::testing::SetEnvironment("PQ_PROBE", "Grüße");
    EXPECT_EQ(platform::testing::Environment("PQ_PROBE"), "Grüße");
    platform::testing::SetEnvironment("PQ_PROBE", std::nullopt);
    EXPECT_FALSE(platform::testing::Environment("PQ_PROBE"));

    // The test program runs itself with a filter that matches nothing: exit code 0, and the
    // output lands in the named file, under a folder with a non-Latin name.
    TempFolder dir;
    const std::string folder = Folder(dir) + "\\Ausgabe-写真";
    ASSERT_TRUE(platform::MakeFolder(folder));
    platform::testing::ChildRun run;
    run.command = {platform::ProgramPath(), "--gtest_filter=Keiner.Passt",
                   "ein Wort mit \"Anführung\""};
    run.output = folder + "\\aus.txt";
    run.errors = folder + "\\fehler.txt";
    run.workFolder = folder;
    EXPECT_EQ(platform::testing::RunChild(run), 0);
    EXPECT_NE(Slurp(run.output).find("0 tests"), std::string::npos) << Slurp(run.output);
    run.command = {folder + "\\fehlt.exe"};
    EXPECT_EQ(platform::testing::RunChild(run), -1);
}

TEST(Win32Volumes, DrivesHomeAndDocuments) {
    // Every drive is a root; the file system's root is the drive Windows lives on.
    const std::string systemRoot = platform::FileSystemRoot();
    ASSERT_EQ(systemRoot.size(), 3u) << systemRoot;
    EXPECT_EQ(systemRoot.substr(1), ":\\");
    const std::vector<platform::Place> places = platform::FolderTreePlaces();
    bool systemDrive = false;
    std::string home;
    for (const platform::Place& place : places) {
        EXPECT_EQ(place.path.back(), '\\') << place.path;
        if (place.kind == platform::PlaceKind::Root) {
            ASSERT_EQ(place.path.size(), 3u) << place.path;
            EXPECT_EQ(place.path.substr(1), ":\\");
            EXPECT_FALSE(place.name.empty()) << place.path;
            systemDrive = systemDrive || place.path == systemRoot;
        } else if (place.kind == platform::PlaceKind::Home) {
            home = place.path;
        }
    }
    EXPECT_TRUE(systemDrive);
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(platform::KindOf(home), platform::FileKind::Folder);
    EXPECT_EQ(places.front().kind, platform::PlaceKind::Root);
}
