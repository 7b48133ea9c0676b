// The batch run as the window drives it: options read from the gadgets, the progress window's
// list and count, the final message, the refusals, the preview button while a batch works, and
// the end of a run at shutdown. They need no toolkit: run over the real one and over the fake
// back end; cancelling, watched as the toolkit takes the window down, is run_cancel_test.cpp's.
#include "job/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "common/numbers.h"
#include "job/engine.h"
#include "job/messages.h"
#include "job/options.h"
#include "job/read_options.h"
#include "platform/paths.h"
#include "tests/job/job_fixtures.h"
#include "tests/job/run_fixture.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

namespace fs = std::filesystem;
namespace t = ui::testing;
using namespace jobtest;

namespace {

// Line breaks as the box shows them, whichever way they were written.
std::string Lines(std::string text) {
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

}  // namespace

TEST(ReadJobOptions, TakesTheSelectedSizeAndTheOtherSettings) {
    TempFolder dir;
    OpenMainWindow(dir.folder());
    struct Case {
        const char* what;
        int option;  // the option button selected; 0: none
        const char* w;
        const char* h;
        int smooth, keep, quality;
        struct {
            int targetWidth, targetHeight, percentMode, deriveOtherSide, keepOrientation,
                jpegQuality, scaleMode;
        } expect;
    } cases[] = {
        {"preset 800x600", GadgetPreset800, "", "", 1, 1, 8, {800, 600, 0, 0, 1, 8, 0}},
        {"pixels with text after the digits",
         GadgetModePixel,
         "640px",
         "480 Pixel",
         1,
         0,
         3,
         {640, 480, 0, 0, 0, 3, 0}},
        {"pixels, height empty", GadgetModePixel, "200", "", 0, 1, 10, {200, 0, 0, 1, 1, 10, 1}},
        {"pixels, both letters", GadgetModePixel, "abc", "", 1, 1, 0, {0, 0, 0, 1, 1, 0, 0}},
        {"percent, one side empty", GadgetModePercent, "", "25", 1, 1, 8, {25, 25, 1, 0, 1, 8, 0}},
        {"percent, both empty", GadgetModePercent, "", "", 1, 1, 8, {0, 0, 1, 0, 1, 8, 0}},
        {"nothing selected keeps the sizes", 0, "", "", 1, 1, 8, {0, 0, 0, 0, 1, 8, 0}},
        {"preset after percent", GadgetPreset640, "", "", 1, 1, 8, {640, 480, 0, 0, 1, 8, 0}},
        {"nothing selected after a preset", 0, "", "", 1, 1, 8, {640, 480, 0, 0, 1, 8, 0}},
    };
    for (const Case& c : cases) {
        if (c.option == 0) {
            for (int option : {GadgetPreset320, GadgetPreset640, GadgetPreset800, GadgetPreset1024,
                               GadgetModePixel, GadgetModePercent})
                ui::SetGadgetState(option, 0);
        } else {
            ui::SetGadgetState(c.option, 1);
        }
        const bool percent = c.option == GadgetModePercent;
        ui::SetGadgetText(percent ? GadgetPercentWidth : GadgetPixelWidth, c.w);
        ui::SetGadgetText(percent ? GadgetPercentHeight : GadgetPixelHeight, c.h);
        ui::SetGadgetState(GadgetSmooth, c.smooth);
        ui::SetGadgetState(GadgetKeepOrientation, c.keep);
        ui::SetGadgetState(GadgetQuality, c.quality);
        ReadJobOptions();
        EXPECT_EQ(JobOptions.targetWidth, c.expect.targetWidth) << c.what;
        EXPECT_EQ(JobOptions.targetHeight, c.expect.targetHeight) << c.what;
        EXPECT_EQ(JobOptions.sizeMode == SizeMode::Percent, c.expect.percentMode == 1) << c.what;
        EXPECT_EQ(JobOptions.sizeMode == SizeMode::Derived, c.expect.deriveOtherSide == 1)
            << c.what;
        EXPECT_EQ(JobOptions.keepOrientation, c.expect.keepOrientation == 1) << c.what;
        EXPECT_EQ(JobOptions.jpegQuality, c.expect.jpegQuality) << c.what;
        EXPECT_EQ(JobOptions.scaleMode == image::ScaleMode::Raw, c.expect.scaleMode == 1) << c.what;
    }
}

TEST(BatchRun, ExampleFolderListsFormatsAndEndsWithFertig) {
    TempFolder dir;
    WritePicture(dir.path() / "a.png", PictureFormat::Png, 800, 600);
    WritePicture(dir.path() / "b.jpg", PictureFormat::Jpeg, 800, 600);
    WritePicture(dir.path() / "c.bmp", PictureFormat::Bmp, 800, 600);
    dir.WriteFile("d.gif", "GIF89a");
    WritePicture(dir.path() / "e.jpg", PictureFormat::Jpeg, 600, 800);
    OpenMainWindow(dir.folder());

    const BatchSeen seen = RunBatch();

    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].title, "Fertig");
    EXPECT_EQ(Lines(seen.boxes[0].text),
              "Okay, das war's, die verkleinerten Bilder befinden sich nun in " + dir.folder() +
                  NativePath("verkleinert/") + ". Viel Spaß noch!");
    const std::vector<std::string> list = {dir.folder() + "b.jpg", dir.folder() + "e.jpg",
                                           dir.folder() + "a.png", dir.folder() + "c.bmp"};
    EXPECT_EQ(seen.list, list);
    EXPECT_EQ(seen.count, "4 von 4");
    EXPECT_EQ(seen.startText, "Bitte warten...");
    EXPECT_FALSE(seen.startEnabled);
    EXPECT_FALSE(seen.previewEnabled);
    EXPECT_FALSE(seen.progressOpenAfter);
    ExpectStartButtonReset();
    EXPECT_EQ(JobStatus(), 0);

    const fs::path out = dir.path() / "verkleinert";
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"k-a.png", "k-b.jpg", "k-c.bmp", "k-e.jpg"}));
    EXPECT_EQ(MagicOf(out / "k-b.jpg"), Magic::Jpeg);
    EXPECT_EQ(MagicOf(out / "k-a.png"), Magic::Png);
    EXPECT_EQ(MagicOf(out / "k-c.bmp"), Magic::Bmp);
    EXPECT_EQ(PictureSizeOf(out / "k-e.jpg"), (PixelSize{480, 640}));
}

// A prefix that makes every copy's name too long for the file system: the target folder takes
// files, but each save fails, with its reason in the list, and the final text does not claim that
// the copies are there.
TEST(BatchRun, FinalMessageCountsCopiesThatCouldNotBeWritten) {
    struct Case {
        int pictures;
        const char* warning;
    } cases[] = {
        {1, "Achtung: 1 Bild konnte nicht gespeichert werden."},
        {3, "Achtung: 3 Bilder konnten nicht gespeichert werden."},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        std::vector<std::string> listed;
        for (int i = 0; i < c.pictures; ++i) {
            const std::string name = std::to_string(i) + ".jpg";
            WritePicture(dir.path() / name, PictureFormat::Jpeg, 64, 48);
            listed.push_back(dir.folder() + name + " – nicht gespeichert (Name zu lang)");
        }
        OpenMainWindow(dir.folder());
        ui::SetGadgetText(GadgetPrefix, std::string(260, 'p'));
        const BatchSeen seen = RunBatch();
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_EQ(seen.boxes[0].title, "Fertig");
        EXPECT_EQ(Lines(seen.boxes[0].text),
                  std::string("Okay, das war's, es wurde jedoch kein verkleinertes Bild "
                              "gespeichert.\n") +
                      c.warning);
        EXPECT_EQ(seen.list, listed);
        EXPECT_TRUE(NamesIn(dir.path() / "verkleinert").empty());
    }
}

// A target folder that cannot be made (a file has its name) or takes no file ends the run before
// any picture is decoded, with one box that names the folder and the reason; nothing is listed.
TEST(BatchRun, TargetFolderThatTakesNoFileEndsTheRunAtOnce) {
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
    dir.WriteFile("verkleinert", "a file where the target folder should be");
    OpenMainWindow(dir.folder());
    const BatchSeen seen = RunBatch();
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].title, "Pixelquetscher");
    EXPECT_EQ(seen.boxes[0].text, "Im Zielverzeichnis " + dir.folder() +
                                      NativePath("verkleinert/") +
                                      " kann nichts gespeichert werden (kein Ordner). "
                                      "Es wurde kein Bild verkleinert.");
    EXPECT_FALSE(seen.progressOpenAfter);
    ExpectStartButtonReset();
    EXPECT_EQ(jobtest::ReadFile(dir.path() / "verkleinert"),
              "a file where the target folder should be");
}

// A target name that is absolute or climbs out of the folder is refused at the start button,
// before anything is written; the field keeps the name (it may come from an old settings file)
// so that the user sees what to change.
TEST(BatchRun, TargetOutsideTheFolderIsRefusedAndTheFieldKept) {
    TempFolder root;
    fs::create_directories(root.path() / "g2" / "sub");
    WritePicture(root.path() / "g2" / "IMG_1234.JPG", PictureFormat::Jpeg, 64, 48);
    WritePicture(root.path() / "g2" / "sub" / "IMG_1234.JPG", PictureFormat::Jpeg, 80, 60);
    const std::string parentPicture = jobtest::ReadFile(root.path() / "g2" / "IMG_1234.JPG");
    for (const std::string& target :
         {std::string(".."), std::string("../x"), root.path().string() + "/abs"}) {
        OpenMainWindow((root.path() / "g2" / "sub").string() + "/");
        ui::SetGadgetText(GadgetTargetDir, target);
        ui::SetGadgetText(GadgetPrefix, "");
        const BatchSeen seen = RunBatch();
        ASSERT_EQ(seen.boxes.size(), 1u) << target;
        EXPECT_EQ(seen.boxes[0].title, "Pixelquetscher");
        EXPECT_EQ(seen.boxes[0].text, OutsideTargetText());  // its words: plan_test
        EXPECT_FALSE(seen.progressOpenAfter);
        EXPECT_EQ(ui::GetGadgetText(GadgetTargetDir), target);
        ExpectStartButtonReset();
    }
    EXPECT_EQ(jobtest::ReadFile(root.path() / "g2" / "IMG_1234.JPG"), parentPicture);
    EXPECT_EQ(NamesIn(root.path()), std::vector<std::string>{"g2"});
    EXPECT_EQ(NamesIn(root.path() / "g2"), (std::vector<std::string>{"IMG_1234.JPG", "sub"}));
    EXPECT_EQ(NamesIn(root.path() / "g2" / "sub"), std::vector<std::string>{"IMG_1234.JPG"});
}

// A JPEG cut short is written as far as it goes and said so: a line in the list with the
// reason, and one in the final text.
TEST(BatchRun, CutJpegIsListedWithItsReasonAndCounted) {
    TempFolder dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 640, 480);
    for (const char* name : {"b.jpg", "c.jpg"}) {
        const std::string whole = jobtest::ReadFile(dir.path() / name);
        dir.WriteFile(name, whole.substr(0, whole.size() * 4 / 10));
    }
    OpenMainWindow(dir.folder());
    const BatchSeen seen = RunBatch();
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(Lines(seen.boxes[0].text),
              "Okay, das war's, die verkleinerten Bilder befinden sich nun in " + dir.folder() +
                  NativePath("verkleinert/") +
                  ". Viel Spaß noch!\nAchtung: 2 Bilder konnten nur teilweise "
                  "gelesen werden (Rest grau).");
    EXPECT_EQ(seen.list, (std::vector<std::string>{
                             dir.folder() + "a.jpg",
                             dir.folder() + "b.jpg – unvollständig gelesen (Rest grau)",
                             dir.folder() + "c.jpg – unvollständig gelesen (Rest grau)"}));
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"),
              (std::vector<std::string>{"k-a.jpg", "k-b.jpg", "k-c.jpg"}));
}

// Small pictures come faster than the list is fed; none may be lost or reordered on the way.
TEST(BatchRun, ManyFastPicturesAreAllListedInOrderWithTheirCount) {
    TempFolder dir;
    constexpr int Pictures = 150;
    std::vector<std::string> expected;
    for (int i = 0; i < Pictures; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "b%03d.jpg", i);
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 16, 12);
        expected.push_back(dir.folder() + name);
    }
    OpenMainWindow(dir.folder());
    std::vector<int> listedSeen;
    const BatchSeen seen = RunBatch([&](int listed) { listedSeen.push_back(listed); });
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].title, "Fertig");
    EXPECT_EQ(seen.list, expected);
    EXPECT_EQ(seen.count, "150 von 150");
    EXPECT_TRUE(std::is_sorted(listedSeen.begin(), listedSeen.end()));
}

// Files that match a pass but do not load are counted as handled, so "N von M" reaches M, listed
// in their place with the reason, and the final text names them after the failed saves.
TEST(BatchRun, FilesThatDoNotLoadAreCountedAndNamed) {
    const std::string there =
        "Okay, das war's, die verkleinerten Bilder befinden sich nun in %/. Viel Spaß noch!";
    const std::string none =
        "Okay, das war's, es wurde jedoch kein verkleinertes Bild gespeichert.";
    struct Case {
        int good;
        int damaged;
        bool namesTooLong;  // a prefix too long for any name: every save fails
        std::string text;
    } cases[] = {
        {2, 1, false, there + "\nAchtung: 1 Datei konnte nicht gelesen werden."},
        {1, 3, false, there + "\nAchtung: 3 Dateien konnten nicht gelesen werden."},
        {1, 2, true,
         none + "\nAchtung: 1 Bild konnte nicht gespeichert werden."
                "\nAchtung: 2 Dateien konnten nicht gelesen werden."},
        {0, 1, false, none + "\nAchtung: 1 Datei konnte nicht gelesen werden."},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        std::vector<std::string> listed;
        for (int i = 0; i < c.good; ++i) {
            const std::string name = "gut" + std::to_string(i) + ".jpg";
            WritePicture(dir.path() / name, PictureFormat::Jpeg, 64, 48);
            listed.push_back(dir.folder() + name +
                             (c.namesTooLong ? " – nicht gespeichert (Name zu lang)" : ""));
        }
        for (int i = 0; i < c.damaged; ++i) {
            // A whole PNG with its pixel data damaged behind an intact header, then a file that
            // only carries a picture's name.
            const fs::path path = dir.path() / ("kaputt" + std::to_string(i) + ".png");
            if (i % 2 == 0) {
                WritePicture(path, PictureFormat::Png, 64, 48);
                std::string bytes = jobtest::ReadFile(path);
                for (std::size_t k = 60; k < bytes.size() - 20; k += 7)
                    bytes[k] = static_cast<char>(bytes[k] ^ 0x5a);
                dir.WriteFile(path.filename().string(), bytes);
                listed.push_back(path.string() + " – nicht gelesen (beschädigt)");
            } else {
                dir.WriteFile(path.filename().string(), "kein Bild");
                listed.push_back(path.string() + " – nicht gelesen (kein Bild)");
            }
        }
        OpenMainWindow(dir.folder());
        if (c.namesTooLong)
            ui::SetGadgetText(GadgetPrefix, std::string(260, 'p'));
        const BatchSeen seen = RunBatch();
        const std::string all = std::to_string(c.good + c.damaged);
        ASSERT_EQ(seen.boxes.size(), 1u) << all;
        EXPECT_EQ(seen.boxes[0].title, "Fertig");
        std::string text = c.text;
        if (const auto at = text.find('%'); at != std::string::npos)
            text.replace(at, 2, dir.folder() + NativePath("verkleinert/"));  // "%/"
        EXPECT_EQ(Lines(seen.boxes[0].text), text);
        EXPECT_EQ(seen.count, all + " von " + all);
        EXPECT_EQ(seen.list, listed);  // every file in pass order, each failure with its reason
        if (!c.namesTooLong) {
            EXPECT_EQ(static_cast<int>(NamesIn(dir.path() / "verkleinert").size()), c.good);
        }
    }
}

TEST(BatchRun, NoFolderSelectedOnlyAsksForOne) {
    OpenMainWindow("");
    const fs::path here = fs::current_path();
    const auto before = NamesIn(here);
    const BatchSeen seen = RunBatch();
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].title, "Pixelquetscher");
    EXPECT_EQ(seen.boxes[0].text, "Bitte wählen Sie zuerst ein Verzeichnis aus.");
    EXPECT_EQ(seen.startText, "Los geht's");  // not touched
    EXPECT_FALSE(seen.progressOpenAfter);
    EXPECT_EQ(NamesIn(here), before);  // nothing made in the current folder
}

TEST(BatchRun, CopiesOverTheOriginalsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* target;
        const char* prefix;
    } cases[] = {{"", ""}, {".", ""}, {"x/..", ""}, {"", "k-"}};
    for (const Case& c : cases) {
        TempFolder dir;
        WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
        WritePicture(dir.path() / "k-a.jpg", PictureFormat::Jpeg, 32, 24);
        const std::string original = jobtest::ReadFile(dir.path() / "a.jpg");
        OpenMainWindow(dir.folder());
        ui::SetGadgetText(GadgetTargetDir, c.target);
        ui::SetGadgetText(GadgetPrefix, c.prefix);
        const BatchSeen seen = RunBatch();
        ASSERT_EQ(seen.boxes.size(), 1u) << c.target << c.prefix;
        EXPECT_EQ(seen.boxes[0].title, "Pixelquetscher");
        EXPECT_EQ(seen.boxes[0].text,
                  "Die verkleinerten Bilder würden die Originale überschreiben. Bitte geben Sie "
                  "ein Zielverzeichnis oder eine Zeichenfolge vor den Dateinamen an.");
        EXPECT_EQ(seen.startText, "Los geht's");
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"a.jpg", "k-a.jpg"}));
        EXPECT_EQ(jobtest::ReadFile(dir.path() / "a.jpg"), original);
        EXPECT_EQ(PictureSizeOf(dir.path() / "k-a.jpg"), (PixelSize{32, 24}));
    }
}

// A prefix with a separator would lead the copies out of the target folder (up to replacing a
// picture beside the source folder); like a name Windows does not take, it is refused before
// anything is written, and the box names the character.
TEST(BatchRun, NamesTheFileSystemDoesNotTakeAreRefusedFirst) {
    struct Case {
        const char* target;
        const char* prefix;
        bool everywhere;  // refused on Linux too
    } cases[] = {{"verkleinert", "../../x-", true},
                 {"verkleinert", "klein/", true},
                 {"wer?", "k-", false},
                 {"verkleinert", "a|b", false},
                 {"CON", "k-", false}};
    for (const Case& c : cases) {
        if (!c.everywhere && !platform::PathsHaveDrives)
            continue;
        TempFolder root;
        fs::create_directories(root.path() / "bilder");
        WritePicture(root.path() / "bilder" / "a.jpg", PictureFormat::Jpeg, 64, 48);
        root.WriteFile("x-a.jpg", "the user's own picture beside the folder");
        OpenMainWindow((root.path() / "bilder").string() + platform::PathSeparator);
        ui::SetGadgetText(GadgetTargetDir, c.target);
        ui::SetGadgetText(GadgetPrefix, c.prefix);
        const BatchSeen seen = RunBatch();
        ASSERT_EQ(seen.boxes.size(), 1u) << c.target << " " << c.prefix;
        EXPECT_EQ(seen.boxes[0].title, "Pixelquetscher");
        EXPECT_EQ(seen.boxes[0].text, NameFaultText(c.target, c.prefix));
        EXPECT_FALSE(seen.boxes[0].text.empty());
        EXPECT_FALSE(seen.progressOpenAfter);
        ExpectStartButtonReset();
        EXPECT_EQ(NamesIn(root.path()), (std::vector<std::string>{"bilder", "x-a.jpg"}));
        EXPECT_EQ(NamesIn(root.path() / "bilder"), std::vector<std::string>{"a.jpg"});
        EXPECT_EQ(jobtest::ReadFile(root.path() / "x-a.jpg"),
                  "the user's own picture beside the folder");
    }
}

// A folder with nothing to work on ends with the preview's words, and the run takes away the
// target folder it made; one that was there before stays.
TEST(BatchRun, EmptyFolderSaysSoAndIsLeftAsItWas) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool targetThere;
    } cases[] = {
        {"empty", {}, false},
        {"only text files", {"notiz.txt", "b.TXT"}, false},
        {"target folder there before", {}, true},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        for (const std::string& name : c.files)
            dir.WriteFile(name, "text");
        if (c.targetThere)
            fs::create_directory(dir.path() / "verkleinert");
        const std::vector<std::string> before = NamesIn(dir.path());
        OpenMainWindow(dir.folder());
        const BatchSeen seen = RunBatch();
        ASSERT_EQ(seen.boxes.size(), 1u) << c.what;
        EXPECT_EQ(seen.boxes[0].title, "Fertig") << c.what;
        EXPECT_EQ(seen.boxes[0].text,
                  "Im angegebenen Verzeichnis befinden sich leider keine Bilder.")
            << c.what;
        EXPECT_EQ(seen.count, "0 von 0") << c.what;
        EXPECT_FALSE(seen.progressOpenAfter);
        ExpectStartButtonReset();
        EXPECT_EQ(NamesIn(dir.path()), before) << c.what;
    }
}

// Pictures handed over (a file manager's selection): the run takes those alone, with their usual
// copies, as long as their folder is the one selected; another folder is taken whole.
TEST(BatchRun, PicturesHandedOverAreTheOnlyOnesTaken) {
    TempFolder dir;
    for (const char* name : {"Bild 1.jpg", "Bild 2.jpg", "Bild 10.jpg", "Bild 20.jpg"})
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 64, 48);
    WritePicture(dir.path() / "e.png", PictureFormat::Png, 64, 48);
    TempFolder other;
    WritePicture(other.path() / "x.jpg", PictureFormat::Jpeg, 64, 48);

    HandOverPictures(dir.folder(), {"Bild 20.jpg", "Bild 2.jpg"});
    OpenMainWindow(dir.folder());
    BatchSeen seen = RunBatch();
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].title, "Fertig");
    EXPECT_EQ(seen.list, (std::vector<std::string>{dir.folder() + "Bild 2.jpg",
                                                   dir.folder() + "Bild 20.jpg"}));
    EXPECT_EQ(seen.count, "2 von 2");
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"),
              (std::vector<std::string>{"k-Bild 2.jpg", "k-Bild 20.jpg"}));

    // Another folder selected: all of it.
    OpenMainWindow(other.folder());
    seen = RunBatch();
    EXPECT_EQ(seen.list, std::vector<std::string>{other.folder() + "x.jpg"});
    ForgetHandedOverPictures();
}

TEST(BatchRun, StartedFromTheLoopItBlocksASecondStartAndThePreview) {
    TempFolder dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 640, 480);
    OpenMainWindow(dir.folder());
    ASSERT_TRUE(StartBatchRun());
    EXPECT_TRUE(BatchRunActive());
    EXPECT_FALSE(
        ui::testing::IsGadgetEnabled(GadgetPreview));  // at once, before the worker is under way
    EXPECT_FALSE(StartBatchRun());
    bool sawFertig = false;
    ASSERT_TRUE(PumpUntil([] { return !BatchRunActive(); },
                          [&] {
                              if (!t::OpenMessageBoxes().empty()) {
                                  sawFertig = t::OpenMessageBoxes()[0].title == "Fertig";
                                  ui::DismissMessageBoxes();
                              }
                          }));
    EXPECT_TRUE(sawFertig);
    ExpectStartButtonReset();
}

TEST(BatchRun, ShutdownStopsAfterThePictureInHandAndWaits) {
    TempFolder dir;
    constexpr int Pictures = 16;
    for (int i = 0; i < Pictures; ++i)
        WritePicture(dir.path() / (std::to_string(10 + i) + ".png"), PictureFormat::Png, 900, 700);
    OpenMainWindow(dir.folder());
    ASSERT_TRUE(StartBatchRun());
    ASSERT_TRUE(PumpUntil([] {
        return ui::testing::IsWindowOpen(WindowProgress) &&
               ui::testing::CountGadgetItems(GadgetProgressList) >= 1;
    }));
    EndBatchRunForShutdown();
    EXPECT_FALSE(BatchRunActive());
    EXPECT_TRUE(t::OpenMessageBoxes().empty());
    EXPECT_FALSE(ui::testing::IsWindowOpen(WindowProgress));
    const std::vector<std::string> copies = NamesIn(dir.path() / "verkleinert");
    EXPECT_LT(static_cast<int>(copies.size()), Pictures);
    for (const std::string& name : copies)  // complete copies only, no temporary names
        EXPECT_EQ(PictureSizeOf(dir.path() / "verkleinert" / name), (PixelSize{640, 480})) << name;
}

TEST(BatchRun, ShutdownConfirmsAnOpenFinalMessage) {
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
    OpenMainWindow(dir.folder());
    ASSERT_TRUE(StartBatchRun());
    ASSERT_TRUE(PumpUntil([] { return !t::OpenMessageBoxes().empty(); }));
    EndBatchRunForShutdown();
    EXPECT_FALSE(BatchRunActive());
    EXPECT_TRUE(t::OpenMessageBoxes().empty());
    EXPECT_EQ(NamesIn(dir.path() / "verkleinert"), std::vector<std::string>{"k-a.jpg"});
}
