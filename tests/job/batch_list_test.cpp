// pixelquetscher-batch over a list of pictures and with JSON lines: every entry's fate through
// the real program, the overwrite guard per folder and across folders, and the JSON text of
// paths that are not UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/files_from.h"
#include "cli/report.h"
#include "job/messages.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "tests/job/batch_program.h"
#include "tests/job/job_fixtures.h"

namespace fs = std::filesystem;
using namespace jobtest;

namespace {

// Two folders as a list run meets them: pictures of each pass, a damaged one, a name no pass
// takes, a sub-folder.
struct TwoFolders {
    TempFolder root;
    std::string a = platform::WithTrailingSeparator(root.folder() + "a");
    std::string b = platform::WithTrailingSeparator(root.folder() + "b");
    TwoFolders() {
        fs::create_directories(root.path() / "a" / "sub");
        fs::create_directories(root.path() / "b");
        WritePicture(root.path() / "a" / "x.png", PictureFormat::Png, 800, 600);
        WritePicture(root.path() / "a" / "z.JPG", PictureFormat::Jpeg, 400, 400);
        WritePicture(root.path() / "b" / "y.bmp", PictureFormat::Bmp, 300, 200);
        root.WriteFile("a/bad.jpg", "not a picture");
        root.WriteFile("a/note.txt", "text");
    }
};

// A text as it stands inside a JSON string: the separators of Windows paths come escaped.
std::string InJson(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The copies' folder of a picture's folder, with the start of a copy's name.
std::string CopyStart(const std::string& folder) {
    return platform::JoinPath(folder + "verkleinert", "k-");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Two folders with a picture each; a file stands where the first one's target folder would be.
struct BlockedTarget {
    TempFolder root;
    BlockedTarget() {
        fs::create_directories(root.path() / "a");
        fs::create_directories(root.path() / "b");
        WritePicture(root.path() / "a" / "x.png", PictureFormat::Png, 64, 48);
        root.WriteFile("a/verkleinert", "a file in the way");
        WritePicture(root.path() / "b" / "y.png", PictureFormat::Png, 64, 48);
    }
};

}  // namespace

// A list's lines: empty ones skipped; where no name may hold a CR (Windows), a list written with
// CR LF line ends (by Windows' own tools) gives the same paths as one with LF.
TEST(BatchList, LinesOfAListWithEitherLineEnd) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitList("a.jpg\n\nb c.jpg\nd.jpg", '\n'), (V{"a.jpg", "b c.jpg", "d.jpg"}));
    EXPECT_EQ(SplitList(std::string("a\nb\0c\0\0", 8), '\0'), (V{"a\nb", "c"}));
    const V crlf = SplitList("a.jpg\r\nb.jpg\r\n", '\n');
    if (platform::PathsHaveDrives) {
        EXPECT_EQ(crlf, (V{"a.jpg", "b.jpg"}));
    } else {
        EXPECT_EQ(crlf, (V{"a.jpg\r", "b.jpg\r"}));  // a name may end in CR there
    }
}

// A list from Windows' "dir /b /s" ends its lines in CR LF; every picture is still found.
TEST(BatchList, ListWithCrLfLineEnds) {
    TwoFolders two;
    const std::string list = two.a + "x.png\r\n" + two.b + "y.bmp\r\n";
    const Ran ran = RunBatch({"--files-from", "-"}, list);
    if (!platform::PathsHaveDrives) {
        EXPECT_EQ(ran.code, 1);  // the names end in CR on Linux: not found
        return;
    }
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(NamesIn(two.root.path() / "a" / "verkleinert"), std::vector<std::string>{"k-x.png"});
    EXPECT_EQ(NamesIn(two.root.path() / "b" / "verkleinert"), std::vector<std::string>{"k-y.bmp"});
}

TEST(BatchList, EveryEntryGetsItsFateInListOrder) {
    TwoFolders f;
    // Relative paths against the working folder, a second spelling of a picture, entries that
    // are missing, a folder, a name no pass takes and a damaged picture.
    const std::string list =
        "a/x.png\n"
        "b/y.bmp\n"
        "\n"
        "a/bad.jpg\n"
        "a/note.txt\n"
        "a/missing.png\n"
        "a/sub\n"
        "./a/../a/x.png\n"
        "a/z.JPG\n";
    const std::string a = InJson(f.a);
    const std::string b = InJson(f.b);
    const std::string ka = InJson(CopyStart(f.a));
    const std::string kb = InJson(CopyStart(f.b));
    const std::vector<std::string> expected = {
        R"({"source":")" + a + R"(x.png","copy":")" + ka +
            R"(x.png","written":true,"width":200,"height":150})",
        R"({"source":")" + b + R"(y.bmp","copy":")" + kb +
            R"(y.bmp","written":true,"width":200,"height":133})",
        R"({"source":")" + a + R"(bad.jpg","copy":")" + ka +
            R"(bad.jpg","written":false,"reason":"not-loaded","why":"not-a-picture",)"
            R"j("text":"nicht gelesen (kein Bild)"})j",
        R"({"source":")" + a + R"(note.txt","copy":null,"written":false,)" +
            R"("reason":"unknown-name","text":"keine Bildendung"})",
        R"({"source":"a/missing.png","copy":null,"written":false,"reason":"not-found",)"
        R"("text":"nicht gefunden"})",
        R"({"source":"a/sub","copy":null,"written":false,"reason":"folder",)"
        R"("text":"ein Ordner, kein Bild"})",
        R"({"source":")" + a + R"(x.png","copy":")" + ka +
            R"(x.png","written":false,"reason":"duplicate","text":"doppelt aufgeführt"})",
        R"({"source":")" + a + R"(z.JPG","copy":")" + ka +
            R"(z.JPG","written":true,"width":200,"height":200})",
    };
    // The same fates whether the list comes from a file or standard input, and whatever the
    // number of threads; a second run rewrites the same copies.
    for (const char* jobs : {"1", "3"}) {
        for (const bool fromStdin : {false, true}) {
            f.root.WriteFile("list", list);
            const std::vector<std::string> args = {"--pixels",
                                                   "200:",
                                                   "--json",
                                                   "--jobs",
                                                   jobs,
                                                   "--files-from",
                                                   fromStdin ? "-" : "list"};
            const Ran ran = RunBatch(args, fromStdin ? list : "", f.root.path());
            EXPECT_EQ(ran.code, 1) << ran.err;  // a damaged picture and a missing entry
            EXPECT_EQ(Lines(ran.out), expected) << "jobs " << jobs << ", stdin " << fromStdin;
            EXPECT_NE(ran.err.find("1 nicht gelesen, 1 nicht gefunden"), std::string::npos)
                << ran.err;
        }
    }
    EXPECT_EQ(NamesIn(f.root.path() / "a" / "verkleinert"),
              (std::vector<std::string>{"k-x.png", "k-z.JPG"}));
    EXPECT_EQ(NamesIn(f.root.path() / "b" / "verkleinert"), std::vector<std::string>{"k-y.bmp"});
    EXPECT_EQ(MagicOf(f.root.path() / "a" / "verkleinert" / "k-x.png"), Magic::Png);
    EXPECT_EQ(MagicOf(f.root.path() / "a" / "verkleinert" / "k-z.JPG"), Magic::Jpeg);
    EXPECT_EQ(MagicOf(f.root.path() / "b" / "verkleinert" / "k-y.bmp"), Magic::Bmp);
    EXPECT_EQ(PictureSizeOf(f.root.path() / "b" / "verkleinert" / "k-y.bmp"),
              (PixelSize{200, 133}));
    EXPECT_FALSE(fs::exists(f.root.path() / "a" / "sub" / "verkleinert"));
}

TEST(BatchList, HumanLinesAndExitCodes) {
    TwoFolders f;
    struct Case {
        std::string list;
        int code;
        std::string out;  // exactly
        std::string err;  // contained
    } cases[] = {
        // Every picture written; names no pass takes and folders are passed over, as a folder
        // run passes them over.
        {f.a + "x.png\n" + f.a + "note.txt\n" + f.a + "sub\n", 0,
         f.a + "x.png -> " + CopyStart(f.a) + "x.png 200x150\n",
         "keine Bildendung: " + f.a + "note.txt\nein Ordner, kein Bild: " + f.a + "sub\n"},
        {f.a + "bad.jpg\n", 1, "", "nicht gelesen (kein Bild): " + f.a + "bad.jpg\n"},
        {f.root.folder() + "nowhere/x.png\n", 1, "",
         "nicht gefunden: " + f.root.folder() + "nowhere/x.png\n"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        const Ran ran = RunBatch({"--pixels", "200:", "--files-from", "-"}, c.list);
        EXPECT_EQ(ran.code, c.code) << c.list << ran.err;
        EXPECT_EQ(ran.out, c.out) << c.list;
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << c.list << ran.err;
    }
    const Ran unreadable = RunBatch({"--files-from", f.root.folder() + "no-list"});
    EXPECT_EQ(unreadable.code, 2);
    EXPECT_NE(unreadable.err.find("Liste nicht lesbar"), std::string::npos);
}

TEST(BatchList, NulSeparatedNamesThatAreNotUtf8) {
    TempFolder dir;
    // A name with a line end and bytes that are no UTF-8: only NUL separation can list it.
    const std::string odd = "zeile\nneu \xff\xfe.png";
    if (!platform::WriteFileAtomically(dir.folder() + odd, "probe"))
        GTEST_SKIP()
            << "this system's file names cannot hold a line end or bytes that are no UTF-8";
    WritePicture(dir.path() / odd, PictureFormat::Png, 64, 48);
    WritePicture(dir.path() / "ä.png", PictureFormat::Png, 64, 48);
    const std::string list = dir.folder() + odd + '\0' + dir.folder() + "ä.png" + '\0';
    const Ran ran = RunBatch({"-0", "--json", "--files-from", "-"}, list);
    EXPECT_EQ(ran.code, 0) << ran.err;
    const std::string copyDir = dir.folder() + "verkleinert/";
    ASSERT_TRUE(fs::exists(copyDir + "k-" + odd));
    const std::vector<std::string> lines = Lines(ran.out);
    ASSERT_EQ(lines.size(), 2u) << ran.out;
    const std::string shown = "zeile\\nneu \\ufffd\\ufffd.png";
    EXPECT_NE(lines[0].find(R"("source":")" + dir.folder() + shown + R"(","source_base64":")"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(R"("copy":")" + copyDir + "k-" + shown + R"(","copy_base64":")"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], R"({"source":")" + dir.folder() + R"(ä.png","copy":")" + copyDir +
                            R"(k-ä.png","written":true,"width":640,"height":480})");
    // Split at line ends instead, the odd name falls apart into two entries that do not exist.
    const Ran byLines = RunBatch({"--json", "--files-from", "-"}, dir.folder() + odd + "\n");
    EXPECT_EQ(byLines.code, 1);
    EXPECT_EQ(Lines(byLines.out).size(), 2u) << byLines.out;
}

TEST(BatchList, OverwriteGuardHoldsPerFolderAndAcrossFolders) {
    TempFolder root;
    fs::create_directories(root.path() / "a");
    fs::create_directories(root.path() / "b");
    fs::create_directories(root.path() / "c");
    // In a, the copy of x.png would be k-x.png, another picture of a (even though that one is
    // not listed); b is safe on its own.
    WritePicture(root.path() / "a" / "x.png", PictureFormat::Png, 64, 48);
    WritePicture(root.path() / "a" / "k-x.png", PictureFormat::Png, 32, 24);
    WritePicture(root.path() / "b" / "y.png", PictureFormat::Png, 64, 48);
    const std::string kx = ReadFile(root.path() / "a" / "k-x.png");
    const Ran perFolder = RunBatch({"--target", "", "--files-from", "-"},
                                   root.folder() + "a/x.png\n" + root.folder() + "b/y.png\n");
    EXPECT_EQ(perFolder.code, 2);
    EXPECT_NE(perFolder.err.find("abgelehnt, die Kopie würde ein Original überschreiben: " +
                                 platform::JoinPath(root.folder() + "a", "x.png")),
              std::string::npos)
        << perFolder.err;
    // An empty target name joins as a folder run joins it.
    EXPECT_EQ(perFolder.out,
              platform::JoinPath(root.folder() + "b", "y.png") + " -> " +
                  platform::JoinPath(platform::JoinPath(root.folder() + "b", ""), "k-y.png") +
                  " 640x480\n");
    EXPECT_EQ(ReadFile(root.path() / "a" / "k-x.png"), kx);
    EXPECT_EQ(NamesIn(root.path() / "a"), (std::vector<std::string>{"k-x.png", "x.png"}));

    // Copies of c go to c/t, a link to b: the copy of c/p.png lands on b/p.png, which the list
    // also holds. Neither folder's guard sees that alone; the list's does. (A target name
    // written with ".." is refused before any of this.)
    WritePicture(root.path() / "c" / "p.png", PictureFormat::Png, 64, 48);
    WritePicture(root.path() / "b" / "p.png", PictureFormat::Png, 32, 24);
    std::error_code linkError;
    fs::create_directory_symlink(fs::path("..") / "b", root.path() / "c" / "t", linkError);
    if (linkError)
        GTEST_SKIP() << "no symbolic links here (" << linkError.message()
                     << "): the guard across folders goes untested";
    const std::string bp = ReadFile(root.path() / "b" / "p.png");
    const Ran across =
        RunBatch({"--target", "t", "--prefix", "", "--json", "--files-from", "-"},
                 root.folder() + NativePath("c/p.png\n") + root.folder() + NativePath("b/p.png\n"));
    EXPECT_EQ(across.code, 2);
    const std::vector<std::string> lines = Lines(across.out);
    ASSERT_EQ(lines.size(), 2u) << across.out;
    EXPECT_NE(lines[0].find(R"("reason":"refused")"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadFile(root.path() / "b" / "p.png"), bp);
}

// One rule for "copy" in both modes: the planned copy of every file a pass took, written or
// not; the same file gives the same line from a folder run and from a list.
TEST(BatchList, FolderRunSpeaksJsonToo) {
    TempFolder dir;
    WritePicture(dir.path() / "a.png", PictureFormat::Png, 80, 60);
    dir.WriteFile("b.jpg", "not a picture");
    dir.WriteFile("leer.jpg", "");
    const std::string k = InJson(dir.folder() + NativePath("verkleinert/k-"));
    const std::string d = InJson(dir.folder());
    const std::vector<std::string> expected = {
        R"({"source":")" + d + R"(b.jpg","copy":")" + k +
            R"(b.jpg","written":false,"reason":"not-loaded","why":"not-a-picture",)"
            R"j("text":"nicht gelesen (kein Bild)"})j",
        R"({"source":")" + d + R"(leer.jpg","copy":")" + k +
            R"(leer.jpg","written":false,"reason":"not-loaded","why":"not-a-picture",)"
            R"j("text":"nicht gelesen (kein Bild)"})j",
        R"({"source":")" + d + R"(a.png","copy":")" + k +
            R"(a.png","written":true,"width":40,"height":30})"};
    const Ran ran = RunBatch({"--pixels", "40:", "--json", dir.path().string()});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(Lines(ran.out), expected);
    dir.WriteFile(
        "list", dir.folder() + "b.jpg\n" + dir.folder() + "leer.jpg\n" + dir.folder() + "a.png\n");
    const Ran listed =
        RunBatch({"--pixels", "40:", "--json", "--files-from", (dir.path() / "list").string()});
    EXPECT_EQ(listed.code, 1);
    EXPECT_EQ(Lines(listed.out), expected);
}

// A JPEG cut short is written and counted, with its reason in both kinds of line; the exit code
// says that not every copy is complete.
TEST(BatchList, CutJpegIsWrittenAndSaysSo) {
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 640, 480);
    const std::string whole = ReadFile(dir.path() / "a.jpg");
    dir.WriteFile("a.jpg", whole.substr(0, whole.size() * 4 / 10));
    const std::string copy = dir.folder() + NativePath("verkleinert/k-a.jpg");
    const Ran json = RunBatch({"--pixels", "320:", "--json", dir.path().string()});
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(Lines(json.out),
              std::vector<std::string>{R"({"source":")" + InJson(dir.folder()) +
                                       R"(a.jpg","copy":")" + InJson(copy) +
                                       R"(","written":true,"width":320,"height":240,)"
                                       R"("incomplete":true,"why":"incomplete",)"
                                       R"j("text":"unvollständig gelesen (Rest grau)"})j"});
    const Ran human = RunBatch({"--pixels", "320:", dir.path().string()});
    EXPECT_EQ(human.code, 1);
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, dir.folder() + "a.jpg -> " + copy +
                             " 320x240, unvollständig gelesen (Rest grau)\n" +
                             "pixelquetscher-batch: 0 nicht gespeichert, 0 nicht gelesen, 1 "
                             "unvollständig gelesen.\n");
    EXPECT_EQ(PictureSizeOf(copy), (PixelSize{320, 240}));
}

TEST(JsonText, PathsAreBytes) {
    const struct {
        std::string bytes;
        std::string json;
        bool valid;
    } cases[] = {
        {"plain/ä€😀.jpg", "\"plain/ä€😀.jpg\"", true},
        {"q\"b\\s", R"("q\"b\\s")", true},
        {"\n\t\r\x01\x1f\x7f", R"("\n\t\r\u0001\u001f\u007f")", true},
        {std::string("a\0b", 3), R"("a\u0000b")", true},
        {"\xff", R"("\ufffd")", false},
        {"\x80x", R"("\ufffdx")", false},                              // a stray continuation byte
        {"\xc0\x80", R"("\ufffd\ufffd")", false},                      // an overlong NUL
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", false},            // a surrogate
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", false},  // beyond U+10FFFF
        {"\xe2\x82", R"("\ufffd\ufffd")", false},                      // cut short
        {"\xe2\x82\xac\xe2", "\"€\\ufffd\"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
        EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << c.json;
    }
    FileReport report;
    report.fate = FileFate::NotSaved;
    report.source = "/b/\xff.png";
    report.copy = "/b/v/k-\xff.png";
    report.sized = true;
    report.width = 3;
    report.height = 2;
    report.saveError = platform::WriteError::NoPermission;
    EXPECT_EQ(JsonLine(report), R"({"source":"/b/\ufffd.png","source_base64":"L2Iv/y5wbmc=",)"
                                R"("copy":"/b/v/k-\ufffd.png","copy_base64":"L2Ivdi9rLf8ucG5n",)"
                                R"("written":false,"width":3,"height":2,"reason":"not-saved",)"
                                R"j("why":"permission","text":"nicht gespeichert (keine )j"
                                R"j(Schreibrechte)"})j");
}

TEST(BatchList, CopiesAreNamedAsTheFolderRunNamesThem) {
    TempFolder dir;
    // Read-only formats are written as JPEG; a clash with the JPEG pass's copy keeps the whole
    // name. Pictures load by content, so PNG bytes under these names do.
    WritePicture(dir.path() / "IMG_0001.jpg", PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "IMG_0001.webp", PictureFormat::Png, 64, 48);
    WritePicture(dir.path() / "Foto.TIF", PictureFormat::Png, 64, 48);
    // Only the two of the last pass are listed: the clash is still seen.
    const Ran listed = RunBatch({"--json", "--files-from", "-"},
                                dir.folder() + "IMG_0001.webp\n" + dir.folder() + "Foto.TIF\n");
    EXPECT_EQ(listed.code, 0) << listed.err;
    const fs::path out = dir.path() / "verkleinert";
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"k-Foto.jpg", "k-IMG_0001.webp.jpg"}));
    EXPECT_EQ(MagicOf(out / "k-IMG_0001.webp.jpg"), Magic::Jpeg);
    EXPECT_EQ(Lines(listed.out)[0], R"({"source":")" + InJson(dir.folder()) +
                                        R"(IMG_0001.webp","copy":")" +
                                        InJson(CopyStart(dir.folder())) + R"(IMG_0001.webp.jpg",)" +
                                        R"("written":true,"width":640,"height":480})");
    // The folder run writes the same names again, and one more.
    const Ran folder = RunBatch({dir.path().string()});
    EXPECT_EQ(folder.code, 0) << folder.err;
    EXPECT_EQ(NamesIn(out),
              (std::vector<std::string>{"k-Foto.jpg", "k-IMG_0001.jpg", "k-IMG_0001.webp.jpg"}));
}

// A folder whose target folder takes no file settles its pictures as not saved, with the reason,
// before any of them is read; the other folders of the list are done.
TEST(BatchList, FolderWhoseTargetTakesNoFileSettlesItsPictures) {
    const BlockedTarget folders;
    const TempFolder& root = folders.root;
    const std::string list =
        root.folder() + NativePath("a/x.png\n") + root.folder() + NativePath("b/y.png\n");
    const Ran ran = RunBatch({"--json", "--files-from", "-"}, list);
    EXPECT_EQ(ran.code, 1);
    const auto in = [&](const char* path) { return InJson(root.folder() + NativePath(path)); };
    EXPECT_EQ(Lines(ran.out),
              (std::vector<std::string>{
                  R"({"source":")" + in("a/x.png") + R"(","copy":")" + in("a/verkleinert/k-x.png") +
                      R"(","written":false,"reason":"not-saved",)"
                      R"j("why":"no-folder","text":"nicht gespeichert (kein Ordner)"})j",
                  R"({"source":")" + in("b/y.png") + R"(","copy":")" + in("b/verkleinert/k-y.png") +
                      R"(","written":true,"width":640,"height":480})"}));
    EXPECT_EQ(ReadFile(root.path() / "a" / "verkleinert"), "a file in the way");
}

// When no target folder of the list takes a file, the command says so in the folder run's words
// as well as in each file's line; while any target folder takes files, the files' lines say it
// alone (the folder run's sentence ends "Es wurde kein Bild verkleinert.").
TEST(BatchList, NoTargetFolderTakesAFileSaysWhatTheFolderRunSays) {
    const BlockedTarget folders;
    const TempFolder& root = folders.root;
    const std::string a = root.folder() + NativePath("a/x.png\n");
    const std::string b = root.folder() + NativePath("b/y.png\n");
    const std::string said =
        "pixelquetscher-batch: " +
        NoTargetText(root.folder() + NativePath("a/verkleinert"), platform::WriteError::NotFolder) +
        "\n";

    const Ran folder = RunBatch({(root.path() / "a").string()});
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(folder.err, said);

    const Ran alone = RunBatch({"--files-from", "-"}, a);
    EXPECT_EQ(alone.code, 1);
    EXPECT_EQ(
        Lines(alone.err),
        (std::vector<std::string>{"nicht gespeichert (kein Ordner): " + root.folder() +
                                      NativePath("a/verkleinert/k-x.png"),
                                  said.substr(0, said.size() - 1),
                                  "pixelquetscher-batch: 1 nicht gespeichert, 0 nicht gelesen."}));

    const Ran both = RunBatch({"--files-from", "-"}, a + b);
    EXPECT_EQ(both.code, 1);
    EXPECT_EQ(both.err.find("Im Zielverzeichnis"), std::string::npos) << both.err;
    EXPECT_TRUE(fs::exists(root.path() / "b" / "verkleinert" / "k-y.png"));
}
