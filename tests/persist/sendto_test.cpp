// The Send-To actions: what each file manager's file holds, that a folder with any name reaches
// the program unchanged, that the set comes and goes as a whole, and that folders keep their
// default application.
// Linux only in part: the read-only cases mount a tmpfs in a forked child (tests/support/tmpfs.h).
#include "persist/sendto.h"
#include "persist/sendto_text.h"
#include "tests/support/system.h"

#include "common/icon.h"
#include "job/plan.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "test_support.h"
#include "tests/support/tmpfs.h"

extern char** environ;

using namespace persist_test;
using namespace std::string_literals;

namespace {

const std::string FakePng = "\x89PNG\r\n\x1a\n-a-tiny-stand-in-icon-"s;

// A stand-in for the program: records its working directory and every argument (NUL-separated)
// in "<its own path>.out".
std::string MakeStandIn(const std::string& folder) {
    fs::create_directories(folder);
    const std::string path = folder + "/echo args";
    testsupport::WriteFile(
        path,
        "#!/bin/sh\n"
        "{ printf '%s\\0' \"$PWD\"; for a; do printf '%s\\0' \"$a\"; done; } > \"$0.tmp\"\n"
        "mv \"$0.tmp\" \"$0.out\"\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// What the stand-in recorded: working directory first, then the arguments; waits for it a while,
// since some launchers start the program in the background.
std::vector<std::string> Recorded(const std::string& standIn) {
    const std::string out = standIn + ".out";
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::vector<std::string> items;
    std::string all = Slurp(out);
    if (all == "<missing>")
        return {"<nothing recorded>"};
    std::size_t start = 0;
    for (std::size_t nul; (nul = all.find('\0', start)) != std::string::npos; start = nul + 1)
        items.push_back(all.substr(start, nul - start));
    fs::remove(out);
    return items;
}

// Runs a program with the arguments, in `cwd`; returns its exit code, or -1 when it did not run.
int RunProgram(const std::vector<std::string>& argv, const std::string& cwd = ".") {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto oldCwd = fs::current_path();
    fs::current_path(cwd);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    fs::current_path(oldCwd);
    if (err != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Output of a command line (stdout only).
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool HaveProgram(const std::string& name) {
    return RunProgram({"sh", "-c", "command -v " + name + " >/dev/null"}) == 0;
}

using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// The raw values, as the file stands (no unescaping).
KeyFile ParseKeyFile(const std::string& text) {
    KeyFile groups;
    std::string group, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            groups[group][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return groups;
}

bool IsExecutable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// Names that need quoting in one format or another.
const std::vector<std::string> AwkwardNames = {
    "Meine Bilder",
    "it's",
    "say \"cheese\"",
    "$HOME and $(id) ${x}",
    "100% sicher %f %F %%",
    "back\\slash\\",
    "Grüße € 😀",
    "tab\there",
    "`uname`",
    "semi;colon & pipe | <in> *?[a]",
    "-n",
    "~tilde",
    "line\nbreak",
    "#hash",
    "  blanks around  ",
};

class SendToTest : public ::testing::Test {
  protected:
    std::string IconFile() {
        const std::string path = home_.root() + "/icon.png";
        testsupport::WriteFile(path, FakePng);
        return path;
    }
    std::string Link() const { return home_.data() + "/nautilus/scripts/Pixelquetscher"; }
    TempHome home_;
};

}  // namespace

TEST(SendToHelp, NamesTheFileManagersMenus) {
    // Linux file managers have no "Senden an" menu: the help names where the action shows up.
    EXPECT_STREQ(persist::SendToHelpText(),
                 "Ist diese Option aktiviert, so können Sie fortan, wenn Sie einen Ordner oder "
                 "einzelne Bilder im Dateimanager mit der rechten Maustaste anklicken, im "
                 "erscheinenden Menü (je nach Dateimanager unter 'Skripte' oder 'Aktionen') den "
                 "Pixelquetscher direkt anwählen, um die Bilder im gewählten Ordner (oder nur die "
                 "gewählten Bilder) zu verkleinern.");
}

// The actions are offered for every picture a run takes: each pass's extension is among Nemo's,
// and each has its MIME type in the other file managers' lists.
TEST(SendToText, OfferedForThePicturesOfEveryPass) {
    const std::string nemo = persist::NemoActionText({{"/p"}, "P", "", ""});
    const std::string kde = persist::KdeServiceMenuText({{"/p"}, "P", "", ""});
    const std::string caja = persist::FileManagerActionText({{"/p"}, "P", "", ""});
    for (const JobPass& pass : JobPasses) {
        for (std::string_view pattern : pass.patterns) {
            ASSERT_EQ(pattern.substr(0, 2), "*.");
            const std::string extension(pattern.substr(2));
            EXPECT_NE(nemo.find(";" + extension + ";"), std::string::npos) << extension;
        }
    }
    for (const char* type : {"image/jpeg;", "image/png;", "image/bmp;", "image/heif;",
                             "image/avif;", "image/webp;", "image/tiff;", "inode/directory;"}) {
        EXPECT_NE(kde.find(type), std::string::npos) << type;
        EXPECT_NE(caja.find(type), std::string::npos) << type;
    }
}

TEST(SendToQuoting, EachFormatsRules) {
    struct Case {
        const char* in;
        const char* shell;
        const char* exec;
    } cases[] = {
        {"/usr/bin/pq", "'/usr/bin/pq'", "\"/usr/bin/pq\""},
        {"/a b/it's", "'/a b/it'\\''s'", "\"/a b/it's\""},
        {"/x/\"q\"", "'/x/\"q\"'", "\"/x/\\\"q\\\"\""},
        {"/$HOME/`id`", "'/$HOME/`id`'", "\"/\\$HOME/\\`id\\`\""},
        {"/100%/%f", "'/100%/%f'", "\"/100%%/%%f\""},
        {"/b\\s", "'/b\\s'", "\"/b\\\\s\""},
        {"/Grüße", "'/Grüße'", "\"/Grüße\""},
        {"", "''", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(persist::ShellQuote(c.in), c.shell) << c.in;
        EXPECT_EQ(persist::DesktopExecQuote(c.in), c.exec) << c.in;
    }
    // Key-file level: a backslash inside a quoted Exec argument ends up as four.
    EXPECT_EQ(persist::DesktopValueEscape(persist::DesktopExecQuote("/b\\s")), "\"/b\\\\\\\\s\"");
    EXPECT_EQ(persist::DesktopValueEscape(" a\tb\nc\rd\\"), "\\sa\\tb\\nc\\rd\\\\");
}

TEST(SendToQuoting, ArgumentsSplitAtBlanksWithDoubleQuotes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(persist::SplitArguments(""), V{});
    EXPECT_EQ(persist::SplitArguments("   "), V{});
    EXPECT_EQ(persist::SplitArguments("-a  -b"), (V{"-a", "-b"}));
    EXPECT_EQ(persist::SplitArguments("\"zwei drei\" vier"), (V{"zwei drei", "vier"}));
    EXPECT_EQ(persist::SplitArguments("\"a\"b"), (V{"a", "b"}));
    EXPECT_EQ(persist::SplitArguments("x\"y z"), (V{"x\"y", "z"}));
    EXPECT_EQ(persist::SplitArguments("\"offen bis zum Ende"), (V{"offen bis zum Ende"}));
    EXPECT_EQ(persist::SplitArguments("tab\there"), (V{"tab\there"}));
}

TEST_F(SendToTest, GnomeScriptHandsOverAnyFolderName) {
    // The program's own path is awkward too.
    const std::string program = MakeStandIn(home_.root() + "/Pro gramm 'x' $HOME 100% \\ `q` ü");
    ASSERT_TRUE(persist::WriteSendToEntry(
        Link(), {.program = program, .description = "Pixelquetscher", .iconPath = IconFile()}));
    ASSERT_TRUE(IsExecutable(Link()));
    for (const auto& name : AwkwardNames) {
        const std::string folder = home_.root() + "/pics/" + name + "/";
        fs::create_directories(folder);
        ASSERT_EQ(RunProgram({Link(), folder}), 0) << name;
        EXPECT_EQ(Recorded(program), (std::vector<std::string>{home_.work(), folder})) << name;
        // As GNOME Files runs it: in the shown folder, with the name relative to it. The program
        // gets an absolute path, so no name can pass for an option.
        ASSERT_EQ(RunProgram({Link(), name}, home_.root() + "/pics"), 0) << name;
        EXPECT_EQ(Recorded(program), (std::vector<std::string>{home_.root() + "/pics",
                                                               home_.root() + "/pics/" + name}))
            << name;
    }
    // Run from the background of a folder view: no selection, no argument.
    ASSERT_EQ(RunProgram({Link()}), 0);
    EXPECT_EQ(Recorded(program), (std::vector<std::string>{home_.work()}));
    // Several entries chosen together: every one arrives, in its order, each absolute; an empty
    // one stays empty.
    std::vector<std::string> chosen = {"/abs/a.jpg", ""};
    std::vector<std::string> arrived = {home_.root() + "/pics", "/abs/a.jpg", ""};
    for (const auto& name : AwkwardNames) {
        chosen.push_back(name + ".jpg");
        arrived.push_back(home_.root() + "/pics/" + name + ".jpg");
    }
    chosen.insert(chosen.begin(), Link());
    ASSERT_EQ(RunProgram(chosen, home_.root() + "/pics"), 0);
    EXPECT_EQ(Recorded(program), arrived);
}

// After the program is removed (apt purge leaves the user's files), the file managers hide the
// key-file entries by their TryExec and Dependencies, and the GNOME Files script, which has no
// such key, removes the whole set when it is chosen, without a word.
TEST_F(SendToTest, EntriesGoWhenTheProgramIsGone) {
    const std::string program = MakeStandIn(home_.root() + "/bin 'x'");
    ASSERT_TRUE(persist::WriteSendToEntry(
        Link(), {.program = program, .description = "Pixelquetscher", .iconPath = IconFile()}));
    const auto files = persist::SendToFilesFor(Link());
    const std::vector<std::string> set = {Link(), files.kdeServiceMenu, files.nemoAction,
                                          files.fileManagerAction};
    // While the program is there the script hands it the folder and leaves the set alone.
    ASSERT_EQ(RunProgram({Link(), home_.work()}), 0);
    EXPECT_EQ(Recorded(program), (std::vector<std::string>{home_.work(), home_.work()}));
    for (const std::string& file : set)
        EXPECT_TRUE(fs::exists(file)) << file;

    fs::remove(program);
    const std::string said =
        Capture("sh -c " + persist::ShellQuote(persist::ShellQuote(Link()) + " /x 2>&1; echo $?"));
    EXPECT_EQ(said, "0\n");  // nothing on either stream, and success
    for (const std::string& file : set)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(files.icon));  // the icon may serve a program installed again
}

TEST_F(SendToTest, ArgumentsAndWorkingDirectoryReachTheProgram) {
    const std::string program = MakeStandIn(home_.root() + "/bin");
    const std::string workdir = home_.root() + "/Arbeits ordner $x";
    fs::create_directories(workdir);
    fs::create_directories(home_.work() + "/Meine Bilder");
    ASSERT_TRUE(persist::WriteSendToEntry(Link(), {.program = program,
                                                   .arguments = "--eins \"zwei drei\"",
                                                   .description = "Beschreibung",
                                                   .workingDirectory = workdir,
                                                   .iconPath = IconFile()}));
    // A name relative to the file manager's folder still names that folder after the cd.
    ASSERT_EQ(RunProgram({Link(), "Meine Bilder"}, home_.work()), 0);
    EXPECT_EQ(Recorded(program), (std::vector<std::string>{workdir, "--eins", "zwei drei",
                                                           home_.work() + "/Meine Bilder"}));
    ASSERT_EQ(RunProgram({Link(), "/abs/olut"}, home_.work()), 0);
    EXPECT_EQ(Recorded(program),
              (std::vector<std::string>{workdir, "--eins", "zwei drei", "/abs/olut"}));
}

TEST_F(SendToTest, EachFileManagerGetsItsEntry) {
    const std::string program = "/opt/Pixel quetscher/pixelquetscher";
    ASSERT_TRUE(persist::WriteSendToEntry(
        Link(),
        {.program = program, .description = "Bilder auf 50% verkleinern", .iconPath = IconFile()}));
    const auto files = persist::SendToFilesFor(Link());
    EXPECT_EQ(files.kdeServiceMenu, home_.data() + "/kio/servicemenus/pixelquetscher.desktop");
    EXPECT_EQ(files.nemoAction, home_.data() + "/nemo/actions/pixelquetscher.nemo_action");
    EXPECT_EQ(files.fileManagerAction,
              home_.data() + "/file-manager/actions/pixelquetscher.desktop");
    EXPECT_EQ(Slurp(home_.data() + "/icons/hicolor/32x32/apps/pixelquetscher.png"), FakePng);

    const std::string quoted = "\"/opt/Pixel quetscher/pixelquetscher\"";
    auto kde = ParseKeyFile(Slurp(files.kdeServiceMenu));
    EXPECT_EQ(kde["Desktop Entry"]["Type"], "Service");
    const std::string types =
        "inode/directory;image/jpeg;image/png;image/bmp;image/x-bmp;image/x-ms-bmp;image/heif;"
        "image/heic;image/avif;image/webp;image/tiff;";
    EXPECT_EQ(kde["Desktop Entry"]["MimeType"], types);
    EXPECT_EQ(kde["Desktop Entry"]["X-KDE-ServiceTypes"], "KonqPopupMenu/Plugin");
    EXPECT_EQ(kde["Desktop Entry"]["Actions"], "pixelquetscher;");
    EXPECT_EQ(kde["Desktop Entry"]["TryExec"], program);
    EXPECT_EQ(kde["Desktop Action pixelquetscher"]["Name"], "Pixelquetscher");
    EXPECT_EQ(kde["Desktop Action pixelquetscher"]["Icon"], "pixelquetscher");
    EXPECT_EQ(kde["Desktop Action pixelquetscher"]["Exec"], quoted + " %F");
    EXPECT_TRUE(IsExecutable(files.kdeServiceMenu));  // Dolphin ignores it otherwise

    auto nemo = ParseKeyFile(Slurp(files.nemoAction));
    EXPECT_EQ(nemo["Nemo Action"]["Name"], "Pixelquetscher");
    EXPECT_EQ(nemo["Nemo Action"]["Comment"], "Bilder auf 50%% verkleinern");  // Nemo expands %
    EXPECT_EQ(nemo["Nemo Action"]["Exec"], quoted + " %F");
    EXPECT_EQ(nemo["Nemo Action"]["Icon-Name"], "pixelquetscher");
    EXPECT_EQ(nemo["Nemo Action"]["Selection"], "notnone");
    EXPECT_EQ(nemo["Nemo Action"]["Extensions"],
              "dir;jpg;jpeg;jpe;jfif;png;bmp;heic;heif;hif;avif;webp;tif;tiff;");
    EXPECT_EQ(nemo["Nemo Action"]["Quote"], "double");
    EXPECT_EQ(nemo["Nemo Action"]["Dependencies"], program + ";");

    auto caja = ParseKeyFile(Slurp(files.fileManagerAction));
    EXPECT_EQ(caja["Desktop Entry"]["Type"], "Action");
    EXPECT_EQ(caja["Desktop Entry"]["Name"], "Pixelquetscher");
    EXPECT_EQ(caja["Desktop Entry"]["Tooltip"], "Bilder auf 50% verkleinern");
    EXPECT_EQ(caja["Desktop Entry"]["Icon"], "pixelquetscher");
    EXPECT_EQ(caja["Desktop Entry"]["Profiles"], "folder;");
    EXPECT_EQ(caja["Desktop Entry"]["TryExec"], program);
    EXPECT_EQ(caja["X-Action-Profile folder"]["MimeTypes"], types);
    EXPECT_EQ(caja["X-Action-Profile folder"]["Exec"], quoted + " %F");

    // Nothing that could make this program the opener of folders.
    EXPECT_FALSE(fs::exists(home_.data() + "/applications"));
}

TEST_F(SendToTest, DesktopEntryExecLinesStartTheProgramWithTheFolder) {
    if (!HaveProgram("gio"))
        GTEST_SKIP() << "gio (package libglib2.0-bin) is missing: cannot run the Exec lines";
    // GLib reads Exec lines by the desktop-entry rules. It looks the program up before expanding
    // %%, so this path holds every awkward character but the percent sign (tested above).
    const std::string program = MakeStandIn(home_.root() + "/Pro gramm 'x' \"$HOME\" \\ `q` ü");
    const std::string workdir = home_.root() + "/Arbeit $x";
    fs::create_directories(workdir);
    struct Variant {
        std::string arguments, workdir;
        std::vector<std::string> fixed;
    } variants[] = {{"", "", {}}, {"--eins \"zwei drei\"", workdir, {"--eins", "zwei drei"}}};
    for (const auto& v : variants) {
        ASSERT_TRUE(persist::WriteSendToEntry(Link(), {.program = program,
                                                       .arguments = v.arguments,
                                                       .description = "Pixelquetscher",
                                                       .workingDirectory = v.workdir,
                                                       .iconPath = IconFile()}));
        const auto files = persist::SendToFilesFor(Link());
        // Nemo actions have no working-directory key.
        const std::tuple<std::string, std::string, bool> entries[] = {
            {files.kdeServiceMenu, "Desktop Action pixelquetscher", true},
            {files.nemoAction, "Nemo Action", false},
            {files.fileManagerAction, "X-Action-Profile folder", true},
        };
        for (const auto& [file, group, hasPath] : entries) {
            auto keys = ParseKeyFile(Slurp(file))[group];
            const std::string exec = keys["Exec"];
            ASSERT_GE(exec.size(), 3u) << file;
            EXPECT_EQ(exec.substr(exec.size() - 3), " %F") << file;  // every item chosen
            std::string entry = "[Desktop Entry]\nType=Application\nName=t\nExec=" + exec + "\n";
            if (hasPath && !v.workdir.empty())
                entry += "Path=" + keys["Path"] + "\n";
            EXPECT_EQ(keys.count("Path"), hasPath && !v.workdir.empty() ? 1u : 0u) << file;
            const std::string desktop = home_.root() + "/launch.desktop";
            testsupport::WriteFile(desktop, entry);
            for (const char* name : {"Meine Bilder", "it's \"x\" $y 100% \\ ü"}) {
                const std::string folder = home_.root() + "/pics/" + name + "/";
                fs::create_directories(folder);
                ASSERT_EQ(RunProgram({"gio", "launch", desktop, folder}), 0) << file << "\n"
                                                                             << entry;
                std::vector<std::string> expected = {hasPath && !v.workdir.empty() ? v.workdir
                                                                                   : home_.work()};
                expected.insert(expected.end(), v.fixed.begin(), v.fixed.end());
                // GLib hands over the folder without its trailing slash.
                expected.push_back(folder.substr(0, folder.size() - 1));
                EXPECT_EQ(Recorded(program), expected) << file << "\n" << entry;
                // Two pictures chosen: both arrive.
                const std::string a = folder + "a b.jpg", c = folder + "c%.png";
                testsupport::WriteFile(a, "x");
                testsupport::WriteFile(c, "x");
                ASSERT_EQ(RunProgram({"gio", "launch", desktop, a, c}), 0) << file;
                expected.pop_back();
                expected.push_back(a);
                expected.push_back(c);
                EXPECT_EQ(Recorded(program), expected) << file << "\n" << entry;
            }
        }
    }
}

TEST_F(SendToTest, SetIsRemovedAndWrittenAgainAsAWhole) {
    const std::string program = "/usr/local/bin/pixelquetscher";
    ASSERT_TRUE(persist::WriteSendToEntry(
        Link(), {.program = program, .description = "Pixelquetscher", .iconPath = IconFile()}));
    const auto files = persist::SendToFilesFor(Link());
    const std::vector<std::string> set = {files.script, files.kdeServiceMenu, files.nemoAction,
                                          files.fileManagerAction};
    std::vector<std::string> first;
    for (const auto& f : set)
        first.push_back(Slurp(f));

    persist::DeleteSendToShortcut();
    for (const auto& f : set)
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(files.icon));  // may belong to an installation into ~/.local
    persist::DeleteSendToShortcut();      // already gone: nothing happens

    ASSERT_TRUE(persist::WriteSendToEntry(
        Link(), {.program = program, .description = "Pixelquetscher", .iconPath = IconFile()}));
    for (std::size_t i = 0; i < set.size(); ++i)
        EXPECT_EQ(Slurp(set[i]), first[i]) << set[i];
    // Nothing but the files themselves: no temporary names left beside them.
    EXPECT_EQ(NamesIn(home_.data() + "/nemo/actions"),
              std::vector<std::string>{"pixelquetscher.nemo_action"});
    EXPECT_EQ(NamesIn(home_.data() + "/nautilus/scripts"),
              std::vector<std::string>{"Pixelquetscher"});
}

TEST_F(SendToTest, ProgramPathThatKeyFilesCannotHold) {
    const std::string icon = IconFile();
    ASSERT_TRUE(persist::WriteSendToEntry(
        Link(), {.program = "/opt/pq", .description = "Pixelquetscher", .iconPath = icon}));
    // A Latin-1 file name: the script still works, the UTF-8-only formats are dropped rather than
    // left pointing at the old place.
    const std::string latin1 = home_.root() +
                               "/Gr\xFC\xDF"
                               "e";
    const std::string program = MakeStandIn(latin1);
    EXPECT_FALSE(persist::WriteSendToEntry(
        Link(), {.program = program, .description = "Pixelquetscher", .iconPath = icon}));
    const auto files = persist::SendToFilesFor(Link());
    EXPECT_FALSE(fs::exists(files.kdeServiceMenu));
    EXPECT_FALSE(fs::exists(files.nemoAction));
    EXPECT_FALSE(fs::exists(files.fileManagerAction));
    ASSERT_EQ(RunProgram({Link(), "/x/"}), 0);
    EXPECT_EQ(Recorded(program), (std::vector<std::string>{home_.work(), "/x/"}));
}

TEST_F(SendToTest, LinkOutsideTheScriptsFolderWritesOnlyItself) {
    const std::string link = home_.root() + "/elsewhere/Pixelquetscher";
    EXPECT_TRUE(persist::WriteSendToEntry(
        link, {.program = "/opt/pq", .description = "Pixelquetscher", .iconPath = IconFile()}));
    EXPECT_TRUE(IsExecutable(link));
    EXPECT_EQ(NamesIn(home_.root() + "/elsewhere"), std::vector<std::string>{"Pixelquetscher"});
    EXPECT_FALSE(fs::exists(home_.data()));
}

TEST_F(SendToTest, UnwritableDataFolderFailsQuietly) {
    const std::string disk = home_.root() + "/disk";
    fs::create_directory(disk);
    const std::string icon = IconFile();
    const int result = testsupport::RunWithTmpfs(disk, 64 * 1024, true, nullptr, [&] {
        platform::testing::SetEnvironment("XDG_DATA_HOME", disk + "/share");
        const std::string link = persist::SendToLinkPath();
        if (persist::WriteSendToEntry(
                link, {.program = "/opt/pq", .description = "Pixelquetscher", .iconPath = icon}))
            return 1;
        persist::DeleteSendToShortcut();
        return fs::exists(disk + "/share") ? 2 : 0;
    });
    if (result == testsupport::NoMounts)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root and mount namespaces)";
    EXPECT_EQ(result, 0);
}

TEST_F(SendToTest, FoldersKeepTheirDefaultApplication) {
    if (!HaveProgram("gio"))
        GTEST_SKIP() << "gio (package libglib2.0-bin) is missing";
    const std::string before = Capture("gio mime inode/directory 2>&1");
    persist::CreateSendToShortcut();
    ASSERT_TRUE(fs::exists(persist::SendToLinkPath()));
    const std::string after = Capture("gio mime inode/directory 2>&1");
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.find("pixelquetscher"), std::string::npos) << after;
    EXPECT_FALSE(fs::exists(home_.data() + "/applications"));
}

TEST_F(SendToTest, ShortcutNamesTheRunningProgram) {
    const std::string program = persist::GetProgramPath();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.front(), '/');
    EXPECT_TRUE(fs::equivalent(program, program_invocation_name));

    EXPECT_EQ(persist::SendToLinkPath(), home_.data() + "/nautilus/scripts/Pixelquetscher");
    persist::CreateSendToShortcut();
    const std::string script = Slurp(persist::SendToLinkPath());
    EXPECT_NE(script.find("exec " + persist::ShellQuote(program) + " \"$@\"\n"), std::string::npos)
        << script;
    const auto kde =
        ParseKeyFile(Slurp(persist::SendToFilesFor(persist::SendToLinkPath()).kdeServiceMenu));
    EXPECT_EQ(kde.at("Desktop Action pixelquetscher").at("Exec"),
              persist::DesktopValueEscape(persist::DesktopExecQuote(program)) + " %F");
}

TEST_F(SendToTest, DataFolderFollowsTheXdgRules) {
    EXPECT_EQ(persist::SendToFolder(), home_.data());
    platform::testing::SetEnvironment("XDG_DATA_HOME", home_.data() + "//");
    EXPECT_EQ(persist::SendToFolder(), home_.data());
    platform::testing::SetEnvironment("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(persist::SendToFolder(), home_.root() + "/home/.local/share");
    platform::testing::SetEnvironment("XDG_DATA_HOME", "not/absolute");
    EXPECT_EQ(persist::SendToFolder(), home_.root() + "/home/.local/share");
}
