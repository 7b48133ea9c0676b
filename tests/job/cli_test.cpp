// pixelquetscher-batch: its options and defaults, and real runs of the program with their exit
// codes, refusals and outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_args.h"
#include "job/defaults.h"
#include "job/messages.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "tests/job/batch_program.h"
#include "tests/job/job_fixtures.h"

namespace fs = std::filesystem;
using namespace jobtest;

// With only a folder given, every field checked here must come out at the parser's default. The
// folder string must come back exactly as passed, not resolved to another form.
TEST(BatchArgs, DefaultsAreTheWindowsDefaults) {
    std::string error;
    const auto command = ParseBatchArgs({"/some/folder"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->folder, "/some/folder");
    EXPECT_EQ(command->targetName, "verkleinert");
    EXPECT_EQ(command->prefix, "k-");
    EXPECT_EQ(command->options.targetWidth, 640);
    EXPECT_EQ(command->options.targetHeight, 480);
    EXPECT_EQ(command->options.sizeMode, SizeMode::Fixed);
    EXPECT_TRUE(command->options.keepOrientation);
    // Quality uses the parser's own scale: the table below accepts 0, and BadUsageIsRefused shows
    // 11 refused.
    EXPECT_EQ(command->options.jpegQuality, 8);
    EXPECT_EQ(command->options.scaleMode, image::ScaleMode::Smooth);
}

// Each row pairs one argument list with every expected result; "d" is the folder operand. The 0/1
// ints stand for the mode and flag checks made below.
TEST(BatchArgs, OptionsGiveTheWindowsMeanings) {
    struct Case {
        std::vector<std::string> args;
        float width, height;
        // percent, derive, keep and scale are 0/1 flags; quality is the expected jpegQuality. For
        // --percent the width and height hold percentages: "50:" gives 50 for both, while an empty
        // side in --pixels gives 0 and Derived mode.
        int percent, derive, keep, quality, scale;
        const char* prefix;
        // An empty prefix parses here; the real run refuses it only together with an empty or "."
        // target (ExitCodesForUsageRefusalsAndFailures). After "--", "--prefix" is the folder
        // operand, so every default stays.
        const char* target;
    } cases[] = {
        {{"--preset", "1024x768", "d"}, 1024, 768, 0, 0, 1, 8, 0, "k-", "verkleinert"},
        {{"--preset=320x240", "d"}, 320, 240, 0, 0, 1, 8, 0, "k-", "verkleinert"},
        {{"--pixels", "800:", "d"}, 800, 0, 0, 1, 1, 8, 0, "k-", "verkleinert"},
        {{"--pixels", ":300", "d"}, 0, 300, 0, 1, 1, 8, 0, "k-", "verkleinert"},
        {{"--pixels", "800:600", "d"}, 800, 600, 0, 0, 1, 8, 0, "k-", "verkleinert"},
        {{"--percent", "50:", "d"}, 50, 50, 1, 0, 1, 8, 0, "k-", "verkleinert"},
        {{"--percent", "50:25", "--no-orientation", "d"},
         50,
         25,
         1,
         0,
         0,
         8,
         0,
         "k-",
         "verkleinert"},
        {{"--raw", "--quality", "0", "d"}, 640, 480, 0, 0, 1, 0, 1, "k-", "verkleinert"},
        {{"--prefix", "", "--target", "out", "d"}, 640, 480, 0, 0, 1, 8, 0, "", "out"},
        {{"--", "--prefix"}, 640, 480, 0, 0, 1, 8, 0, "k-", "verkleinert"},
    };
    // Each row is parsed on its own with a fresh error string, so no row's message can leak into
    // the next.
    for (const Case& c : cases) {
        std::string error;
        const auto command = ParseBatchArgs(c.args, error);
        // ASSERT ends the whole test at the first row that does not parse, since the checks below
        // would otherwise read an empty command.
        ASSERT_TRUE(command) << c.args[0] << ": " << error;
        const ResizeOptions& o = command->options;
        EXPECT_EQ(o.targetWidth, c.width) << c.args[0];
        EXPECT_EQ(o.targetHeight, c.height) << c.args[0];
        // A row with both percent and derive at 0 only requires a mode that is neither Percent nor
        // Derived.
        EXPECT_EQ(o.sizeMode == SizeMode::Percent, c.percent == 1) << c.args[0];
        EXPECT_EQ(o.sizeMode == SizeMode::Derived, c.derive == 1) << c.args[0];
        EXPECT_EQ(o.keepOrientation, c.keep == 1) << c.args[0];
        EXPECT_EQ(o.jpegQuality, c.quality) << c.args[0];
        EXPECT_EQ(o.scaleMode == image::ScaleMode::Raw, c.scale == 1) << c.args[0];
        EXPECT_EQ(command->prefix, c.prefix) << c.args[0];
        EXPECT_EQ(command->targetName, c.target) << c.args[0];
    }
}

// "--files-from -" with no folder operand leaves folder empty. "-0" and "--null" both set
// nulSeparated. The same error string is reused across the parses, and only the parsed command is
// checked.
TEST(BatchArgs, ListJsonAndVersion) {
    std::string error;
    auto command = ParseBatchArgs({"--files-from", "-", "-0", "--json"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->filesFrom, "-");
    EXPECT_TRUE(command->folder.empty());
    EXPECT_TRUE(command->nulSeparated);
    EXPECT_TRUE(command->json);
    // The "--files-from=liste.txt" form takes its value after "=" instead of as the next argument.
    command = ParseBatchArgs({"--files-from=liste.txt", "--null"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->filesFrom, "liste.txt");
    EXPECT_TRUE(command->nulSeparated);
    EXPECT_FALSE(command->json);
    // A plain folder run leaves the list, NUL, JSON and version switches all off.
    command = ParseBatchArgs({"d"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_TRUE(command->filesFrom.empty());
    EXPECT_FALSE(command->nulSeparated);
    EXPECT_FALSE(command->json);
    EXPECT_FALSE(command->version);
    // --version parses on its own, with no folder operand.
    command = ParseBatchArgs({"--version"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_TRUE(command->version);
}

// 0 in memoryBytes marks "not given". A given value is megabytes, turned into bytes by shifting
// left 20: "256" gives 268435456.
TEST(BatchArgs, MemoryIsGivenInMegabytesAndDefaultsToNone) {
    std::string error;
    auto command = ParseBatchArgs({"d"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->memoryBytes, 0u);  // the engine's default budget
    for (const auto& [text, megabytes] :
         {std::pair{"8", 8u}, std::pair{"256", 256u}, std::pair{"1048576", 1048576u}}) {
        command = ParseBatchArgs({"--memory", text, "d"}, error);
        ASSERT_TRUE(command) << text << ": " << error;
        // The value is widened to 64 bits before the shift: 1048576 << 20 is 2^40, which a 32-bit
        // unsigned cannot hold. BadUsageIsRefused shows 7 and 1048577 refused, just outside the
        // values tried here.
        EXPECT_EQ(command->memoryBytes, std::uint64_t{megabytes} << 20) << text;
    }
    command = ParseBatchArgs({"--memory=64", "d"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->memoryBytes, std::uint64_t{64} << 20);
    // The help must name the option together with its unit.
    EXPECT_NE(BatchUsage().find("--memory MB"), std::string::npos);
}

namespace {

// The options --help shows at the start of a line: "  --pixels B:H ..." gives "--pixels",
// "  -0, --null ..." gives "-0" and "--null".
std::vector<std::string> OptionsShownBy(const std::string& text) {
    // Splits the text at '\n'. A last row without a newline is still read, because end == npos
    // then stands for the text's end.
    std::vector<std::string> shown;
    std::size_t line = 0;
    while (line < text.size()) {
        const std::size_t end = text.find('\n', line);
        std::string_view row(text.data() + line,
                             (end == std::string::npos ? text.size() : end) - line);
        // Moves past the newline, or to the end when none is left, so the outer loop stops.
        line = end == std::string::npos ? text.size() : end + 1;
        // Only rows with exactly two spaces before a '-' count as option rows. Description rows
        // indented further have a space as their third character and are skipped.
        if (row.substr(0, 3) != "  -")
            continue;
        row.remove_prefix(2);
        // Each pass takes one name, up to a space or a comma. For "-0, --null ...", the first pass
        // takes "-0", then ", " is dropped and the next pass takes "--null". The row then starts
        // with a space and the loop stops, so argument words like "B:H" are never taken.
        while (!row.empty() && row[0] == '-') {
            const std::size_t stop = row.find_first_of(" ,");
            shown.emplace_back(row.substr(0, stop));
            // With no space or comma left, the whole rest is the name; the row empties and the
            // loop ends.
            row.remove_prefix(stop == std::string_view::npos ? row.size() : stop);
            if (row.substr(0, 2) == ", ")
                row.remove_prefix(2);
        }
    }
    return shown;
}

}  // namespace

// Whatever --help lists, the parser takes; whatever the parser takes, --help lists.
TEST(BatchArgs, HelpListsTheOptionsTheParserTakes) {
    // Both directions are checked: help to parser, then parser table to help.
    const std::vector<std::string> shown = OptionsShownBy(BatchUsage());
    for (const std::string& option : shown) {
        std::string error;
        // The result is ignored; only the error text matters. An option needing a value may take
        // "d" as its value, or fail for lack of a value, and either error is fine as long as it is
        // not "unbekannte Option".
        ParseBatchArgs({option, "d"}, error);
        EXPECT_EQ(error.find("unbekannte Option"), std::string::npos) << option << ": " << error;
    }
    // BatchOptions() is the parser's table. Every name must appear in the help, but an alias only
    // when aliasInHelp is set, so some aliases may be accepted without being listed.
    for (const BatchOption& option : BatchOptions()) {
        const bool listed = std::find(shown.begin(), shown.end(), option.name) != shown.end();
        EXPECT_TRUE(listed) << option.name << " is missing in --help";
        if (option.aliasInHelp) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), option.alias), shown.end())
                << option.alias;
        }
    }
}

// "(Vorgabe X)" in --help is what the parser gives when the option is not given.
TEST(BatchArgs, HelpStatesTheDefaultsTheParserGives) {
    // A folder-only parse yields the defaults that the "(Vorgabe ...)" texts must match.
    std::string error;
    const auto plain = ParseBatchArgs({"d"}, error);
    ASSERT_TRUE(plain) << error;
    const ResizeOptions& o = plain->options;
    // Maps each option to its default written the way the help writes it. For example, 640 and 480
    // are cast to int so --preset gives "640x480", not a float form.
    const std::map<std::string, std::string> given = {
        {"--preset", std::to_string(static_cast<int>(o.targetWidth)) + "x" +
                         std::to_string(static_cast<int>(o.targetHeight))},
        {"--quality", std::to_string(o.jpegQuality)},
        {"--prefix", plain->prefix},
        {"--target", plain->targetName},
    };
    std::set<std::string> stated;
    for (const BatchOption& option : BatchOptions()) {
        // Options whose help states no default are skipped here; the loop at the end catches any
        // default left unstated.
        const std::size_t at = option.help.find("(Vorgabe ");
        if (at == std::string::npos)
            continue;
        // "(Vorgabe " is 9 characters long, so from is the first character of the value.
        const std::size_t from = at + 9;
        // Takes the text up to the next ')': "(Vorgabe 640x480)" gives "640x480".
        const std::string shown = option.help.substr(from, option.help.find(')', from) - from);
        const auto it = given.find(std::string(option.name));
        // ASSERT stops the test before it->second would be read from the end iterator.
        ASSERT_NE(it, given.end()) << option.name << " states a default no check knows";
        EXPECT_EQ(shown, it->second) << option.name;
        stated.insert(it->first);
    }
    // The reverse check: every default in the map must have been stated by some option.
    for (const auto& [option, value] : given)
        EXPECT_TRUE(stated.count(option)) << option << " states no default";
    // The memory limit's upper bound must appear in the usage as "höchstens N)", with N taken from
    // DefaultMemoryCapMegabytes.
    EXPECT_NE(BatchUsage().find("höchstens " + std::to_string(DefaultMemoryCapMegabytes) + ")"),
              std::string::npos);
}

TEST(BatchArgs, BadUsageIsRefused) {
    // Each list must be refused. The cases are: no operand, a size that is not a preset, a pixel
    // size without a colon or with only a colon, non-digits, a negative size, quality out of range
    // or empty, zero jobs, memory below 8 or above 1048576, a unit suffix or a non-number, preset
    // together with pixels, an unknown option, two folders, --target without a value, a folder
    // together with a list, an empty or missing list name, and -0 without a list.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--preset", "640x481", "d"},
        {"--pixels", "800", "d"},
        {"--pixels", ":", "d"},
        {"--pixels", "80x:", "d"},
        {"--pixels", "-5:10", "d"},
        {"--percent", "abc:", "d"},
        {"--quality", "11", "d"},
        {"--quality", "", "d"},
        {"--jobs", "0", "d"},
        {"--memory", "7", "d"},
        {"--memory", "1048577", "d"},
        {"--memory", "64M", "d"},
        {"--memory", "d"},
        {"--preset", "640x480", "--pixels", "1:1", "d"},
        {"--bogus", "d"},
        {"d", "e"},
        {"d", "--target"},
        {"d", "--files-from", "list"},
        {"--files-from", ""},
        {"--files-from"},
        {"-0", "d"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(ParseBatchArgs(args, error)) << (args.empty() ? "(none)" : args[0]);
        // A refusal must also leave a message for the user, not just a null result.
        EXPECT_FALSE(error.empty());
    }
}

// With "200:" the height follows the picture's shape: 800x600 gives 200x150. 600x800 gives
// 800*200/600 = 266.67, expected as 266. --no-orientation keeps the portrait picture's width at
// 200 instead of fitting it lying down.
TEST(BatchProgram, WritesEveryPictureAndSaysSo) {
    TempFolder dir;
    WritePicture(dir.path() / "a.png", PictureFormat::Png, 800, 600);
    WritePicture(dir.path() / "b.jpg", PictureFormat::Jpeg, 600, 800);
    WritePicture(dir.path() / "c.bmp", PictureFormat::Bmp, 400, 300);
    const Ran ran =
        RunBatch({"--pixels", "200:", "--no-orientation", "--jobs", "2", dir.path().string()});
    EXPECT_EQ(ran.code, 0) << ran.err;
    const fs::path out = dir.path() / "verkleinert";
    const std::string expected =
        dir.folder() + "b.jpg -> " + platform::JoinPath(out.string(), "k-b.jpg") + " 200x266\n" +
        dir.folder() + "a.png -> " + platform::JoinPath(out.string(), "k-a.png") + " 200x150\n" +
        dir.folder() + "c.bmp -> " + platform::JoinPath(out.string(), "k-c.bmp") + " 200x150\n";
    // ran.out has its CR LF pairs reduced to "\n", so one expected string serves every system.
    EXPECT_EQ(ran.out, expected);
    // MagicOf reads the written file's format signature: each copy keeps its source's format.
    EXPECT_EQ(MagicOf(out / "k-b.jpg"), Magic::Jpeg);
    EXPECT_EQ(PictureSizeOf(out / "k-b.jpg"), (PixelSize{200, 266}));
    EXPECT_EQ(MagicOf(out / "k-a.png"), Magic::Png);
    EXPECT_EQ(MagicOf(out / "k-c.bmp"), Magic::Bmp);
}

// The exit codes are 2 for usage errors and refusals, 0 for --help and --version, and 1 when not
// every picture was written.
TEST(BatchProgram, ExitCodesForUsageRefusalsAndFailures) {
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
    // The bytes taken here prove afterwards that none of the refused runs touched the picture.
    const std::string before = jobtest::ReadFile(dir.path() / "a.jpg");

    EXPECT_EQ(RunBatch({"--quality", "12", dir.path().string()}).code, 2);
    // A folder that does not exist counts as usage (2), not as a failed picture.
    EXPECT_EQ(RunBatch({(dir.path() / "missing").string()}).code, 2);
    const Ran help = RunBatch({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--pixels"), std::string::npos);
    EXPECT_EQ(RunBatch({"--version"}).code, 0);

    // Copies that would replace the originals: refused, nothing written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--target", "", "--prefix", "", dir.path().string()},
          std::vector<std::string>{"--target", ".", "--prefix", "", dir.path().string()}}) {
        // An empty or "." target with an empty prefix would give each copy the original's own
        // path.
        const Ran ran = RunBatch(args);
        EXPECT_EQ(ran.code, 2);
        EXPECT_NE(ran.err.find("überschreiben"), std::string::npos);
    }
    // A prefix that leads out of the target folder: no separator belongs in it.
    const Ran climbing = RunBatch({"--prefix", "../", dir.path().string()});
    EXPECT_EQ(climbing.code, 2);
    EXPECT_EQ(climbing.err,
              "pixelquetscher-batch: Die Zeichenfolge vor den Dateinamen (--prefix) darf das "
              "Zeichen „/“ nicht enthalten. Bitte geben Sie eine andere an.\n");
    // Only a.jpg is left: none of the refused runs created a target folder.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(jobtest::ReadFile(dir.path() / "a.jpg"), before);

    // A damaged picture and a target that cannot be made: not all written.
    dir.WriteFile("b.jpg", "not a picture");
    // a.jpg still converts, so exit code 1 marks a partial run, not a refusal.
    const Ran damaged = RunBatch({dir.path().string()});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_NE(damaged.err.find("nicht gelesen (kein Bild): " + dir.folder() + "b.jpg"),
              std::string::npos)
        << damaged.err;
}

namespace {

// The one line of a run that ends before any picture because its target folder takes no file.
std::string NoTargetLine(const TempFolder& dir, const std::string& target,
                         const std::string& reason) {
    // The target as given, then the system's separator.
    return "pixelquetscher-batch: Im Zielverzeichnis " + dir.folder() + target +
           platform::PathSeparator + " kann nichts gespeichert werden (" + reason +
           "). Es wurde kein Bild verkleinert.\n";
}

// Two pictures, and their bytes to compare with afterwards.
std::map<std::string, std::string> TwoSources(const TempFolder& dir) {
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "b.png", PictureFormat::Png, 64, 48);
    return {{"a.jpg", ReadFile(dir.path() / "a.jpg")}, {"b.png", ReadFile(dir.path() / "b.png")}};
}

}  // namespace

// A target folder that cannot be made ends the run before any picture, with one line naming the
// folder and the reason; the pictures and whatever had the target's name stay as they were.
TEST(BatchProgram, TargetFolderThatCannotBeMadeEndsTheRunWithTheReason) {
    // what labels the trace; blockWithFile puts a file where the folder should go; reason is the
    // expected text in the parentheses.
    const struct {
        const char* what;
        std::string target;
        bool blockWithFile;
        const char* reason;
    } cases[] = {
        {"a file has the target's name", "verkleinert", true, "kein Ordner"},
        {"inside a folder that does not exist", "fehlt/verkleinert", false, "kein Ordner"},
        {"name longer than the file system allows", std::string(300, 'v'), false, "Name zu lang"},
    };
    // A fresh folder for each case, so a target from one case cannot block the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto sources = TwoSources(dir);
        if (c.blockWithFile)
            dir.WriteFile(c.target, "keep me");
        // The target is given relative to the picture folder, as NoTargetLine writes it.
        const Ran ran = RunBatch({"--target", c.target, dir.path().string()});
        EXPECT_EQ(ran.code, 1);
        // The error is checked whole: one line naming the target with the separator appended, and
        // the reason.
        EXPECT_EQ(ran.err, NoTargetLine(dir, c.target, c.reason));
        EXPECT_EQ(ran.out, "");
        for (const auto& [name, bytes] : sources)
            EXPECT_EQ(ReadFile(dir.path() / name), bytes) << name;
        std::vector<std::string> names = {"a.jpg", "b.png"};
        if (c.blockWithFile) {
            EXPECT_EQ(ReadFile(dir.path() / c.target), "keep me");
            names.push_back(c.target);
        }
        // The folder's exact names must be unchanged, so no partial target such as a "fehlt"
        // folder is left behind.
        EXPECT_EQ(NamesIn(dir.path()), names) << "something was left in the folder";
    }
}

// A target folder that is there but takes no file of this user ends the run as one that cannot
// be made: the run tries a file in it before any picture. Root writes into any folder, and on
// Windows the mode does not keep files out, so there it skips; the read-only disk of the fault
// tests covers them.
TEST(BatchProgram, TargetFolderWithoutWritePermissionEndsTheRunAtOnce) {
    TempFolder dir;
    const auto sources = TwoSources(dir);
    fs::create_directory(dir.path() / "verkleinert");
    // 0555 gives read and search but no write permission.
    fs::permissions(dir.path() / "verkleinert", fs::perms(0555));
    // Probes the permission directly, since whether it holds depends on the user and the system.
    const bool writable = std::ofstream(dir.path() / "verkleinert" / "try").is_open();
    if (writable) {
        // The probe is removed and the mode restored so the TempFolder can be cleaned up before
        // skipping.
        fs::remove(dir.path() / "verkleinert" / "try");
        fs::permissions(dir.path() / "verkleinert", fs::perms(0755));
        GTEST_SKIP() << "this user writes into a folder of mode 0555 (root, or Windows)";
    }
    const Ran ran = RunBatch({dir.path().string()});
    // The mode is restored right after the run, before any check, so cleanup works whatever the
    // checks find.
    fs::permissions(dir.path() / "verkleinert", fs::perms(0755));
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.err, NoTargetLine(dir, "verkleinert", "keine Schreibrechte")) << ran.out;
    EXPECT_EQ(ran.out, "");
    for (const auto& [name, bytes] : sources)
        EXPECT_EQ(ReadFile(dir.path() / name), bytes) << name;
    // The file the program tries in the target before any picture is not left there.
    EXPECT_TRUE(NamesIn(dir.path() / "verkleinert").empty());
}

// A target outside the folder would let a copy replace an unrelated picture of the parent
// folder: refused before anything is written, for a folder and for a list alike.
TEST(BatchProgram, TargetOutsideTheFolderIsRefused) {
    // Both g2 and g2/sub hold an IMG_1234.JPG. With target ".." and an empty prefix, the copy from
    // sub would land on g2/IMG_1234.JPG.
    TempFolder root;
    fs::create_directories(root.path() / "g2" / "sub");
    WritePicture(root.path() / "g2" / "IMG_1234.JPG", PictureFormat::Jpeg, 64, 48);
    WritePicture(root.path() / "g2" / "sub" / "IMG_1234.JPG", PictureFormat::Jpeg, 80, 60);
    const std::string parentPicture = ReadFile(root.path() / "g2" / "IMG_1234.JPG");
    // The list names the sub picture, so the list form meets the same clash as the folder form.
    root.WriteFile("list", (root.path() / "g2" / "sub" / "IMG_1234.JPG").string() + "\n");
    const std::string sub = (root.path() / "g2" / "sub").string();
    const std::string list = (root.path() / "list").string();
    // The targets are plain "..", a name under it, "a/../../b" (which climbs out only after its
    // ".." parts are resolved), and an absolute path.
    for (const std::string& target : {std::string(".."), std::string("../x"),
                                      std::string("a/../../b"), root.path().string() + "/abs"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--prefix", "", "--target", target, sub},
              std::vector<std::string>{"--prefix", "", "--target", target, "--files-from", list}}) {
            const Ran ran = RunBatch(args);
            EXPECT_EQ(ran.code, 2) << target;
            EXPECT_EQ(ran.out, "");
            // Both forms must give the same single line, built from OutsideTargetText.
            EXPECT_EQ(ran.err, "pixelquetscher-batch: " + OutsideTargetText("--target") + "\n");
        }
    }
    EXPECT_EQ(ReadFile(root.path() / "g2" / "IMG_1234.JPG"), parentPicture);
    // Nothing new appears at any level of the tree, including no "abs" folder.
    EXPECT_EQ(NamesIn(root.path()), (std::vector<std::string>{"g2", "list"}));
    EXPECT_EQ(NamesIn(root.path() / "g2"), (std::vector<std::string>{"IMG_1234.JPG", "sub"}));
    EXPECT_EQ(NamesIn(root.path() / "g2" / "sub"), std::vector<std::string>{"IMG_1234.JPG"});
}

// A prefix whose copies would land beside the folder (in its parent) is refused, and the
// user's picture there stays as it was; so are names Windows does not take, there.
TEST(BatchProgram, NamesTheSystemDoesNotTakeAreRefused) {
    TempFolder root;
    fs::create_directories(root.path() / "bilder");
    WritePicture(root.path() / "bilder" / "a.jpg", PictureFormat::Jpeg, 64, 48);
    // This file stands where the first case would write: bilder/verkleinert/ plus "../../x-a.jpg"
    // resolves to root/x-a.jpg.
    root.WriteFile("x-a.jpg", "the user's own picture");
    const std::string folder = (root.path() / "bilder").string();
    // The list names bilder/a.jpg, so the list form resolves the same destination.
    root.WriteFile("liste", folder + platform::PathSeparator + "a.jpg\n");
    const std::string list = (root.path() / "liste").string();
    struct Case {
        const char* target;
        const char* prefix;
        // Cases marked false use a backslash, "*" or the name "aux.", which are checked only where
        // PathsHaveDrives holds.
        bool everywhere;  // refused on Linux too
    } cases[] = {{"verkleinert", "../../x-", true},
                 {"verkleinert", "..\\..\\x-", false},
                 {"a*b", "k-", false},
                 {"verkleinert", "aux.", false}};
    for (const Case& c : cases) {
        if (!c.everywhere && !platform::PathsHaveDrives)
            continue;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--target", c.target, "--prefix", c.prefix, folder},
              std::vector<std::string>{"--target", c.target, "--prefix", c.prefix, "--files-from",
                                       list}}) {
            // Each case is run once with the folder and once with the list.
            const Ran ran = RunBatch(args);
            EXPECT_EQ(ran.code, 2) << c.target << " " << c.prefix;
            EXPECT_EQ(ran.out, "");
            // The expected text comes from NameFaultText with the same target, prefix and option
            // names the run got.
            EXPECT_EQ(ran.err, "pixelquetscher-batch: " +
                                   NameFaultText(c.target, c.prefix, "--target", "--prefix") +
                                   "\n");
        }
    }
    EXPECT_EQ(ReadFile(root.path() / "x-a.jpg"), "the user's own picture");
    // The exact names prove nothing was added at the root.
    EXPECT_EQ(NamesIn(root.path()), (std::vector<std::string>{"bilder", "liste", "x-a.jpg"}));
    EXPECT_EQ(NamesIn(root.path() / "bilder"), std::vector<std::string>{"a.jpg"});
}

// A folder with no picture: said in the window's words, nothing is missing (exit code 0), and no
// empty target folder is left; one that was there before stays.
TEST(BatchProgram, FolderWithoutPicturesSaysSoAndStaysAsItWas) {
    // The run is made once without and once with a target folder already present.
    for (const bool targetThere : {false, true}) {
        TempFolder dir;
        dir.WriteFile("notiz.txt", "text");
        if (targetThere)
            fs::create_directory(dir.path() / "verkleinert");
        // The snapshot includes a pre-existing verkleinert in the second pass, so it must survive
        // while none may appear in the first.
        const std::vector<std::string> before = NamesIn(dir.path());
        const Ran ran = RunBatch({dir.path().string()});
        // No pictures is not a failure: the exit code is 0 and the message goes to standard error.
        EXPECT_EQ(ran.code, 0);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err,
                  "pixelquetscher-batch: Im angegebenen Verzeichnis befinden sich leider "
                  "keine Bilder.\n");
        EXPECT_EQ(NamesIn(dir.path()), before);
    }
}

// Output is UTF-8 with the system's line ends, CR LF on Windows also into a file or a pipe.
TEST(BatchProgram, TextIsUtf8WithTheSystemsLineEnds) {
    TempFolder dir;
    // Named through platform/, which takes UTF-8 whatever the system's code page.
    ASSERT_TRUE(image::EncodeFile(GradientPicture(64, 48), PictureFormat::Jpeg, 8,
                                  platform::JoinPath(dir.path().string(), "Größe ä.jpg")));
    // Checks help text, a plain run and a --json run, on raw bytes before WithNewlines.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{dir.path().string()},
          std::vector<std::string>{"--json", dir.path().string()}}) {
        const Ran ran = RunBatch(args);
        ASSERT_EQ(ran.code, 0) << args[0];
        ASSERT_FALSE(ran.rawOut.empty());
        const std::string lineEnd = platform::LineEnd;
        std::size_t lines = 0;
        for (std::size_t at = ran.rawOut.find('\n'); at != std::string::npos;
             at = ran.rawOut.find('\n', at + 1)) {
            ++lines;
            // Looks at the byte before each '\n' to see whether the line ends in CR LF.
            const bool crlf = at > 0 && ran.rawOut[at - 1] == '\r';
            // Every line must end with exactly the system's LineEnd: CR LF when LineEnd is "\r\n",
            // a bare LF otherwise.
            EXPECT_EQ(crlf, lineEnd == "\r\n") << args[0] << " line " << lines;
        }
        EXPECT_GT(lines, 0u);
        // The output ends with a complete line.
        EXPECT_EQ(ran.rawOut.back(), '\n');
    }
    // Umlauts must come through as the same UTF-8 text in the help and in the copy's name.
    EXPECT_NE(RunBatch({"--help"}).out.find("Größe in Pixeln"), std::string::npos);
    EXPECT_NE(RunBatch({dir.path().string()}).out.find("k-Größe ä.jpg"), std::string::npos);
}

// The manual's option headings (".TP" then ".BR \\-\\-help \", \" \\-h") are the table's options.
TEST(BatchManual, DescribesEveryOptionOfTheTable) {
    const std::string page = jobtest::ReadFile(PQ_BATCH_MANUAL);
    ASSERT_FALSE(page.empty()) << PQ_BATCH_MANUAL;
    std::set<std::string> headed;
    // Each ".TP\n." starts an option heading; the search resumes at at + 1 to find the next one.
    for (std::size_t at = page.find(".TP\n."); at != std::string::npos;
         at = page.find(".TP\n.", at + 1)) {
        // Skips the 4 characters of ".TP\n" and keeps the rest of that line.
        std::string heading = page.substr(at + 4, page.find('\n', at + 4) - (at + 4));
        // Drops the backslash of each "\-", so "\-\-help" becomes "--help".
        for (std::size_t minus; (minus = heading.find("\\-")) != std::string::npos;)
            heading.erase(minus, 1);
        // `.BR --help ", " -h` splits into ".BR", "--help", "\",", "\"" and "-h". Once quotes are
        // removed, only "--help" and "-h" start with '-' and are longer than one character.
        std::istringstream words(heading);
        for (std::string word; words >> word;) {
            word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
            if (word.size() > 1 && word[0] == '-')
                headed.insert(word);
        }
    }
    std::set<std::string> known;
    // Every name and every non-empty alias must have a heading, even an alias the help does not
    // list.
    for (const BatchOption& option : BatchOptions()) {
        known.insert(std::string(option.name));
        EXPECT_TRUE(headed.count(std::string(option.name)))
            << option.name << " is not in the manual";
        if (!option.alias.empty()) {
            known.insert(std::string(option.alias));
            EXPECT_TRUE(headed.count(std::string(option.alias))) << option.alias;
        }
    }
    // The reverse check: every heading must be a name or alias in the table.
    for (const std::string& option : headed)
        EXPECT_TRUE(known.count(option)) << option << " is in the manual, not in the program";
}
