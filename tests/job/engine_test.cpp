// The batch engine on real folders: order, names and formats of the copies, what is passed over,
// cancelling, the listing taken at each pass's start, refusals and failed saves.
// Linux only in part: the full-disk cases mount a tmpfs in a forked child (tests/support/tmpfs.h).
#include "job/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/job/job_fixtures.h"
#include "tests/support/tmpfs.h"

namespace fs = std::filesystem;
using namespace jobtest;

namespace {

EngineSettings Preset640() {
    EngineSettings settings;
    settings.options.targetWidth = 640;
    settings.options.targetHeight = 480;
    settings.options.keepOrientation = true;
    settings.options.jpegQuality = 8;
    settings.options.scaleMode = image::ScaleMode::Smooth;
    return settings;
}

// The engine's tests run with the caller working alone and with pools of two and three threads:
// the outcome must not depend on it.
class EngineRun : public ::testing::TestWithParam<int> {
  protected:
    EngineSettings Settings() const {
        EngineSettings settings = Preset640();
        settings.threads = GetParam();
        return settings;
    }
};

RunPlan DefaultPlan(const TempFolder& dir) {
    return {dir.folder(), dir.folder() + "verkleinert", "k-"};
}

struct Recorder {
    std::vector<FileReport> reports;    // pictures that loaded
    std::vector<FileReport> notLoaded;  // files that matched but did not load
    std::vector<std::string> started;
    std::vector<int> totals;
    int polls = 0;

    EngineHooks Hooks() {
        EngineHooks hooks;
        hooks.fileDone = [this](const FileReport& r) {
            (r.sized ? reports : notLoaded).push_back(r);
        };
        hooks.entryStarted = [this](const std::string& copy) { started.push_back(copy); };
        hooks.totalKnown = [this](int total) { totals.push_back(total); };
        hooks.poll = [this] { ++polls; };
        return hooks;
    }
    std::vector<std::string> Sources() const {
        std::vector<std::string> out;
        for (const auto& r : reports)
            out.push_back(r.source);
        return out;
    }
};

}  // namespace

TEST_P(EngineRun, ExampleFolderGivesOrderNamesAndFormats) {
    TempFolder dir;
    WritePicture(dir.path() / "a.png", PictureFormat::Png, 800, 600);
    WritePicture(dir.path() / "b.jpg", PictureFormat::Jpeg, 600, 800);
    WritePicture(dir.path() / "c.bmp", PictureFormat::Bmp, 1000, 1000);
    dir.WriteFile("d.gif", "GIF89a not read");
    WritePicture(dir.path() / "e.jpg", PictureFormat::Jpeg, 320, 240);

    Recorder rec;
    const EngineResult result = RunEngine(DefaultPlan(dir), Settings(), rec.Hooks());

    EXPECT_EQ(result.end, RunEnd::Finished);
    EXPECT_EQ(result.listed, 4);
    EXPECT_EQ(result.failedSaves, 0);
    EXPECT_EQ(result.total, 4);
    const std::vector<std::string> order = {dir.folder() + "b.jpg", dir.folder() + "e.jpg",
                                            dir.folder() + "a.png", dir.folder() + "c.bmp"};
    EXPECT_EQ(rec.Sources(), order);
    EXPECT_EQ(rec.totals, std::vector<int>{4});
    for (const FileReport& report : rec.reports)
        EXPECT_EQ(report.fate, FileFate::Written);

    const fs::path out = dir.path() / "verkleinert";
    const std::vector<std::string> names = {"k-a.png", "k-b.jpg", "k-c.bmp", "k-e.jpg"};
    EXPECT_EQ(NamesIn(out), names);  // nothing else, no temporary files
    struct Expect {
        const char* name;
        Magic magic;
        PixelSize size;
    } expect[] = {
        {"k-b.jpg", Magic::Jpeg, {480, 640}},  // upright picture, target turned upright
        {"k-e.jpg", Magic::Jpeg, {640, 480}},  // enlarged
        {"k-a.png", Magic::Png, {640, 480}},
        {"k-c.bmp", Magic::Bmp, {640, 480}},  // square picture: the target as it stands
    };
    for (const Expect& e : expect) {
        EXPECT_EQ(MagicOf(out / e.name), e.magic) << e.name;
        EXPECT_EQ(PictureSizeOf(out / e.name), e.size) << e.name;
    }
}

TEST_P(EngineRun, MatchesByExtensionLoadsByContentAndPassesOverTheRest) {
    TempFolder dir;
    WritePicture(dir.path() / "A.JPG", PictureFormat::Jpeg, 100, 80);
    WritePicture(dir.path() / "p.jpg", PictureFormat::Png, 100, 80);    // PNG named .jpg
    WritePicture(dir.path() / "q.Png", PictureFormat::Bmp, 100, 80);    // BMP named .Png
    WritePicture(dir.path() / "a.jpeg", PictureFormat::Jpeg, 100, 80);  // the JPEG pass's too
    fs::create_directory(dir.path() / "x.jpg");                         // a folder
    WritePicture(dir.path() / "x.jpg" / "inner.jpg", PictureFormat::Jpeg, 10, 10);
    dir.WriteFile("broken.jpg", "\xFF\xD8\xFF\xE0 this is no JPEG at all");
    std::string truncated = jobtest::ReadFile(dir.path() / "A.JPG");
    dir.WriteFile("cut.bmp", std::string("BM") + truncated.substr(2, 40));  // damaged header
    WritePicture(dir.path() / "z.bmp", PictureFormat::Bmp, 50, 40);

    Recorder rec;
    EngineSettings settings = Settings();
    settings.options.sizeMode = SizeMode::Percent;
    settings.options.targetWidth = 50;
    settings.options.targetHeight = 50;
    const EngineResult result = RunEngine(DefaultPlan(dir), settings, rec.Hooks());

    const std::vector<std::string> order = {dir.folder() + "a.jpeg", dir.folder() + "A.JPG",
                                            dir.folder() + "p.jpg", dir.folder() + "q.Png",
                                            dir.folder() + "z.bmp"};
    EXPECT_EQ(rec.Sources(), order);
    EXPECT_EQ(result.failedSaves, 0);
    EXPECT_EQ(result.total, 7);  // the two damaged files count as matched, not as listed
    // Each damaged file was tried: its copy's path was announced before loading.
    EXPECT_EQ(rec.started.size(), 7u);
    const fs::path out = dir.path() / "verkleinert";
    const std::vector<std::string> names = {"k-A.JPG", "k-a.jpeg", "k-p.jpg", "k-q.Png", "k-z.bmp"};
    EXPECT_EQ(NamesIn(out), names);
    EXPECT_EQ(MagicOf(out / "k-A.JPG"), Magic::Jpeg);
    EXPECT_EQ(MagicOf(out / "k-p.jpg"), Magic::Jpeg);  // written in the pass's format
    EXPECT_EQ(MagicOf(out / "k-q.Png"), Magic::Png);
    EXPECT_EQ(PictureSizeOf(out / "k-p.jpg"), (PixelSize{50, 40}));
    EXPECT_EQ(PictureSizeOf(out / "k-z.bmp"), (PixelSize{25, 20}));
}

TEST(Engine, StopAskedWhileTheThirdPictureIsInHandFinishesAndListsIt) {
    TempFolder dir;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.png"})
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 64, 48);
    Recorder rec;
    EngineHooks hooks = rec.Hooks();
    bool clicked = false;
    // Working alone, the click arrives at the poll between loading and scaling the third.
    hooks.poll = [&] {
        if (rec.started.size() == 3 && rec.reports.size() == 2)
            clicked = true;
    };
    hooks.stopRequested = [&] { return clicked; };
    const EngineResult result = RunEngine(DefaultPlan(dir), Preset640(), hooks);

    EXPECT_EQ(result.end, RunEnd::Stopped);
    ASSERT_EQ(rec.reports.size(), 3u);
    EXPECT_EQ(rec.reports[2].source, dir.folder() + "3.jpg");
    const std::vector<std::string> names = {"k-1.jpg", "k-2.jpg", "k-3.jpg"};
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"), names);
}

TEST_P(EngineRun, StopEndsAfterThePicturesInFlightAreListed) {
    TempFolder dir;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.png"})
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 64, 48);
    Recorder rec;
    EngineHooks hooks = rec.Hooks();
    hooks.entryStarted = [&](const std::string& copy) { rec.started.push_back(copy); };
    // Asked as soon as the third picture has been started, wherever the others are.
    hooks.stopRequested = [&] { return rec.started.size() >= 3; };
    const EngineResult result = RunEngine(DefaultPlan(dir), Settings(), hooks);

    EXPECT_EQ(result.end, RunEnd::Stopped);
    const std::vector<std::string> order = {dir.folder() + "1.jpg", dir.folder() + "2.jpg",
                                            dir.folder() + "3.jpg"};
    EXPECT_EQ(rec.Sources(), order);
    const std::vector<std::string> names = {"k-1.jpg", "k-2.jpg", "k-3.jpg"};
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"), names);
}

TEST_P(EngineRun, ReportsKeepListingOrderWhenLaterPicturesFinishFirst) {
    TempFolder dir;
    WritePicture(dir.path() / "a.png", PictureFormat::Png, 1600, 1200);  // slow
    for (const char* name : {"b.png", "c.png", "d.png", "e.png"})
        WritePicture(dir.path() / name, PictureFormat::Png, 40, 30);
    Recorder rec;
    const EngineResult result = RunEngine(DefaultPlan(dir), Settings(), rec.Hooks());
    EXPECT_EQ(result.listed, 5);
    const std::vector<std::string> order = {dir.folder() + "a.png", dir.folder() + "b.png",
                                            dir.folder() + "c.png", dir.folder() + "d.png",
                                            dir.folder() + "e.png"};
    EXPECT_EQ(rec.Sources(), order);
    EXPECT_EQ(PictureSizeOf(dir.path() / "verkleinert" / "k-a.png"), (PixelSize{640, 480}));
}

// Stopped before any picture, the run leaves nothing: the target folder it made goes again, one
// that was there before stays.
TEST_P(EngineRun, StopBeforeTheFirstEntryLeavesTheFolderAsItWas) {
    for (const bool targetThere : {false, true}) {
        TempFolder dir;
        WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
        if (targetThere)
            fs::create_directory(dir.path() / "verkleinert");
        Recorder rec;
        EngineHooks hooks = rec.Hooks();
        hooks.stopRequested = [] { return true; };
        const EngineResult result = RunEngine(DefaultPlan(dir), Settings(), hooks);
        EXPECT_EQ(result.end, RunEnd::Stopped);
        EXPECT_TRUE(rec.started.empty());
        EXPECT_EQ(fs::is_directory(dir.path() / "verkleinert"), targetThere);
        EXPECT_TRUE(NamesIn(dir.path() / "verkleinert").empty());
    }
}

// A run that finds nothing to work on (no picture, or only files no pass takes) takes away the
// target folder it made; a folder that was there before stays, empty or not.
TEST_P(EngineRun, EmptyRunLeavesNoTargetFolderItMade) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool targetThere;
    } cases[] = {
        {"empty folder", {}, false},
        {"only text files", {"a.txt", "liesmich.TXT"}, false},
        {"target there before", {"a.txt"}, true},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        for (const std::string& name : c.files)
            dir.WriteFile(name, "text");
        if (c.targetThere)
            fs::create_directory(dir.path() / "verkleinert");
        const std::vector<std::string> before = NamesIn(dir.path());
        Recorder rec;
        const EngineResult result = RunEngine(DefaultPlan(dir), Settings(), rec.Hooks());
        EXPECT_EQ(result.end, RunEnd::Finished) << c.what;
        EXPECT_EQ(result.total, 0) << c.what;
        EXPECT_EQ(NamesIn(dir.path()), before) << c.what;
    }
    // Pictures that all fail leave no empty folder either; a folder with a copy stays.
    TempFolder dir;
    dir.WriteFile("a.jpg", "damaged");
    RunEngine(DefaultPlan(dir), Settings(), {});
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"a.jpg"});
    WritePicture(dir.path() / "b.jpg", PictureFormat::Jpeg, 64, 48);
    RunEngine(DefaultPlan(dir), Settings(), {});
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"), std::vector<std::string>{"k-b.jpg"});
}

// Pictures named by the plan (a file manager's selection) are the only ones taken, in the pass
// order and with the copies' names of a run over the whole folder; the rest stays untouched.
TEST_P(EngineRun, PicturesNamedAreTheOnlyOnesTaken) {
    TempFolder dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "d.png", PictureFormat::Png, 64, 48);
    // A TIFF beside a JPEG of its name: its copy keeps the whole name, as in a whole run.
    dir.WriteFile("a.tif", "no TIFF");
    RunPlan plan = DefaultPlan(dir);
    plan.pictures = {"d.png", "b.jpg", "a.tif", "fehlt.jpg"};
    Recorder rec;
    const EngineResult result = RunEngine(plan, Settings(), rec.Hooks());
    EXPECT_EQ(result.end, RunEnd::Finished);
    EXPECT_EQ(result.total, 3);
    EXPECT_EQ(rec.Sources(),
              (std::vector<std::string>{dir.folder() + "b.jpg", dir.folder() + "d.png"}));
    ASSERT_EQ(rec.notLoaded.size(), 1u);
    EXPECT_EQ(rec.notLoaded[0].copy,
              platform::JoinPath(dir.folder() + "verkleinert", "k-a.tif.jpg"));
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"),
              (std::vector<std::string>{"k-b.jpg", "k-d.png"}));
    EXPECT_EQ(rec.totals.front(), 3);
}

// Within a pass the pictures come in the order a file manager lists them: letter case aside,
// numbers by their value.
TEST_P(EngineRun, PicturesInTheOrderFileManagersShowThem) {
    TempFolder dir;
    for (const char* name : {"Wood.jpg", "Bild 10.jpg", "halb.jpg", "Bild 2.jpg", "bild 3.JPG"})
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 32, 24);
    Recorder rec;
    RunEngine(DefaultPlan(dir), Settings(), rec.Hooks());
    std::vector<std::string> expected;
    for (const char* name : {"Bild 2.jpg", "bild 3.JPG", "Bild 10.jpg", "halb.jpg", "Wood.jpg"})
        expected.push_back(dir.folder() + name);
    EXPECT_EQ(rec.Sources(), expected);
}

TEST_P(EngineRun, EachPassWorksOnTheListingTakenAtItsStart) {
    // Copies land in the listed folder itself, under names that sort after their sources.
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "b.png", PictureFormat::Png, 64, 48);
    Recorder rec;
    const RunPlan plan{dir.folder(), dir.folder(), "z-"};
    const EngineResult result = RunEngine(plan, Settings(), rec.Hooks());
    EXPECT_EQ(result.end, RunEnd::Finished);
    const std::vector<std::string> order = {dir.folder() + "a.jpg", dir.folder() + "b.png"};
    EXPECT_EQ(rec.Sources(), order);
    const std::vector<std::string> names = {"a.jpg", "b.png", "z-a.jpg", "z-b.png"};
    EXPECT_EQ(NamesIn(dir.path()), names);
}

TEST(Engine, RefusedRunWritesNothing) {
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "k-a.jpg", PictureFormat::Jpeg, 32, 24);
    const std::string before = jobtest::ReadFile(dir.path() / "k-a.jpg");
    for (const RunPlan& plan : {RunPlan{dir.folder(), dir.folder(), "k-"},
                                RunPlan{dir.folder(), dir.folder() + "x/..", ""},
                                RunPlan{dir.folder(), dir.folder() + "out", "../"}}) {
        Recorder rec;
        const EngineResult result = RunEngine(plan, Preset640(), rec.Hooks());
        EXPECT_EQ(result.end, RunEnd::Refused) << plan.targetDir << " " << plan.prefix;
        EXPECT_TRUE(rec.started.empty());
    }
    const std::vector<std::string> names = {"a.jpg", "k-a.jpg"};
    EXPECT_EQ(NamesIn(dir.path()), names);
    EXPECT_EQ(jobtest::ReadFile(dir.path() / "k-a.jpg"), before);
}

TEST(Engine, FirstOnlyStopsAfterTheFirstPictureThatLoads) {
    TempFolder dir;
    dir.WriteFile("a.jpg", "damaged");
    WritePicture(dir.path() / "b.jpg", PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "c.jpg", PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "0.png", PictureFormat::Png, 64, 48);
    Recorder rec;
    EngineSettings settings = Preset640();
    settings.firstOnly = true;
    const EngineResult result = RunEngine(DefaultPlan(dir), settings, rec.Hooks());
    EXPECT_EQ(result.copy, platform::JoinPath(dir.folder() + "verkleinert", "k-b.jpg"));
    EXPECT_TRUE(rec.reports.empty());  // nothing is listed in this mode
    const std::vector<std::string> names = {"k-b.jpg"};
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"), names);
}

// A target folder that cannot be made ends the run before any picture is started, with the
// reason; the first cases climb through a file or a missing folder, the last one's name is too
// long for the file system.
TEST_P(EngineRun, TargetFolderThatCannotBeMadeEndsTheRunBeforeAnyPicture) {
    const struct Case {
        const char* target;
        platform::WriteError why;
    } cases[] = {
        {"verkleinert", platform::WriteError::NotFolder},  // a file of that name is in the way
        {"fehlt/verkleinert", platform::WriteError::NotFolder},
        {"", platform::WriteError::NameTooLong},  // filled in below
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
        WritePicture(dir.path() / "b.bmp", PictureFormat::Bmp, 64, 48);
        dir.WriteFile("verkleinert", "a file in the way");
        const std::string target = *c.target ? c.target : std::string(300, 'v');
        Recorder rec;
        const EngineResult result =
            RunEngine({dir.folder(), dir.folder() + target, "k-"}, Settings(), rec.Hooks());
        EXPECT_EQ(result.end, RunEnd::NoTarget) << target;
        ASSERT_EQ(result.unwritable.size(), 1u) << target;
        EXPECT_EQ(result.unwritable[0].folder, dir.folder() + target);
        EXPECT_EQ(result.unwritable[0].why, c.why) << target;
        EXPECT_EQ(result.listed, 0);
        EXPECT_TRUE(rec.started.empty()) << "a picture was started";
        EXPECT_TRUE(rec.reports.empty());
        EXPECT_TRUE(rec.notLoaded.empty());
        EXPECT_EQ(rec.totals, std::vector<int>{2});  // the count was known before the check
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"a.jpg", "b.bmp", "verkleinert"}));
    }
}

namespace {

// What the engine did in a child on a private tmpfs, as the child wrote it down: "skipped" when
// the machine allows no private mounts; else "end" (finished, no-target, ...), "target-error"
// (the WriteError's number), "listed", "failed-saves", "other-reasons" (failed saves whose
// reason was not a full disk) and "not-whole" (copies left in the target that are not whole
// pictures), one "key value" a line.
using ChildReport = std::map<std::string, std::string>;

std::string Shown(const ChildReport& report) {
    std::string text;
    for (const auto& [key, value] : report)
        text += key + " " + value + "\n";
    return text;
}

ChildReport ReadChildReport(const std::string& text) {
    ChildReport report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        report[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return report;
}

const char* EndName(RunEnd end) {
    switch (end) {
        case RunEnd::Finished:
            return "finished";
        case RunEnd::Stopped:
            return "stopped";
        case RunEnd::Refused:
            return "refused";
        case RunEnd::NoTarget:
            return "no-target";
        case RunEnd::Failed:
            return "failed";
    }
    return "?";
}

// Runs the engine in a child with a private tmpfs at `where` holding three BMP pictures and an
// empty target folder "out".
ChildReport RunOnTmpfs(const fs::path& where, std::size_t bytes, bool readOnly, const RunPlan& plan,
                       int threads) {
    TempFolder io;  // outside the tmpfs, so that the parent sees what the child wrote
    const fs::path reportFile = io.path() / "report";
    const int code = testsupport::RunWithTmpfs(
        where.string(), bytes, readOnly,
        [&] {
            fs::create_directory(where / "out");
            for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
                WritePicture(where / name, PictureFormat::Bmp, 200, 100);
        },
        [&]() -> int {
            EngineSettings settings;
            settings.threads = threads;
            settings.options.sizeMode = SizeMode::Percent;
            settings.options.targetWidth = 100;
            settings.options.targetHeight = 100;
            std::string otherReasons;
            EngineHooks hooks;
            hooks.fileDone = [&](const FileReport& report) {
                if (report.fate == FileFate::NotSaved &&
                    report.saveError != platform::WriteError::NoSpace)
                    otherReasons += " " + report.copy;
            };
            const EngineResult result = RunEngine(plan, settings, hooks);
            const platform::WriteError targetError =
                result.unwritable.empty() ? platform::WriteError::None : result.unwritable[0].why;
            std::string notWhole;
            for (const std::string& name : NamesIn(where / "out")) {
                if (PictureSizeOf(where / "out" / name) != PixelSize{200, 100})
                    notWhole += " " + name;
            }
            testsupport::WriteFile(reportFile,
                                   std::string("end ") + EndName(result.end) + "\ntarget-error " +
                                       std::to_string(static_cast<int>(targetError)) + "\nlisted " +
                                       std::to_string(result.listed) + "\nfailed-saves " +
                                       std::to_string(result.failedSaves) + "\nother-reasons" +
                                       otherReasons + "\nnot-whole" + notWhole + "\n");
            return 0;
        });
    if (code == testsupport::NoMounts)
        return {{"skipped", ""}};
    ChildReport report = ReadChildReport(ReadFile(reportFile));
    if (code != 0 || report.empty())
        report["child"] = "ended with " + std::to_string(code) + " before its report";
    return report;
}

}  // namespace

TEST_P(EngineRun, ReadOnlyFolderEndsTheRunBeforeAnyPicture) {
    TempFolder dir;
    const ChildReport report = RunOnTmpfs(dir.path(), 1 << 20, true,
                                          {dir.folder(), dir.folder() + "out", "k-"}, GetParam());
    if (report.count("skipped"))
        GTEST_SKIP() << "private tmpfs mounts are not possible here";
    ASSERT_FALSE(report.count("child")) << Shown(report);
    // "out" is there already: only a file made in it tells that it takes none.
    EXPECT_EQ(report.at("end"), "no-target") << Shown(report);
    EXPECT_EQ(report.at("target-error"),
              std::to_string(static_cast<int>(platform::WriteError::ReadOnly)))
        << Shown(report);
    EXPECT_EQ(report.at("listed"), "0") << Shown(report);
}

TEST_P(EngineRun, FullDiskCountsFailedSavesAndLeavesNoPartialCopy) {
    // Each BMP copy takes 60 KiB; the pictures fill most of the 256 KiB.
    TempFolder dir;
    const ChildReport report = RunOnTmpfs(dir.path(), 256 << 10, false,
                                          {dir.folder(), dir.folder() + "out", "k-"}, GetParam());
    if (report.count("skipped"))
        GTEST_SKIP() << "private tmpfs mounts are not possible here";
    ASSERT_FALSE(report.count("child")) << Shown(report);
    EXPECT_EQ(report.at("not-whole"), "") << "a partial or temporary copy was left";
    EXPECT_EQ(report.at("other-reasons"), "") << "a failed save did not say the disk is full";
    EXPECT_EQ(report.at("end"), "finished") << Shown(report);
    EXPECT_EQ(report.at("listed"), "3") << Shown(report);
    const int failed = std::stoi(report.at("failed-saves"));
    EXPECT_GE(failed, 1) << Shown(report);
    EXPECT_LE(failed, 3) << Shown(report);
}

// A JPEG cut short is written as far as its data go and counted as such; one that is no
// picture at all gets the copy it would have had in its report, and no file.
TEST_P(EngineRun, CutJpegIsWrittenAndCountedAsIncomplete) {
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 640, 480);
    WritePicture(dir.path() / "b.jpg", PictureFormat::Jpeg, 640, 480);
    const std::string whole = ReadFile(dir.path() / "b.jpg");
    dir.WriteFile("b.jpg", whole.substr(0, whole.size() * 4 / 10));
    dir.WriteFile("c.jpg", "");
    Recorder rec;
    const EngineResult result = RunEngine(DefaultPlan(dir), Settings(), rec.Hooks());
    EXPECT_EQ(result.end, RunEnd::Finished);
    EXPECT_EQ(result.listed, 2);
    EXPECT_EQ(result.incomplete, 1);
    EXPECT_EQ(result.notLoaded, 1);
    EXPECT_EQ(result.written(), 2);
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_FALSE(rec.reports[0].incomplete);
    EXPECT_EQ(rec.reports[1].fate, FileFate::Written);
    EXPECT_TRUE(rec.reports[1].incomplete);
    EXPECT_EQ(PictureSizeOf(dir.path() / "verkleinert" / "k-b.jpg"), (PixelSize{640, 480}));
    ASSERT_EQ(rec.notLoaded.size(), 1u);
    EXPECT_EQ(rec.notLoaded[0].copy, dir.folder() + NativePath("verkleinert/k-c.jpg"));
    EXPECT_EQ(rec.notLoaded[0].fate, FileFate::NotLoaded);
    EXPECT_EQ(rec.notLoaded[0].load, image::LoadOutcome::NotPicture);
    EXPECT_FALSE(fs::exists(dir.path() / "verkleinert" / "k-c.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Threads, EngineRun, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });
