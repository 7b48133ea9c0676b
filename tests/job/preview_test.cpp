// The preview: the kilobyte and window-width rules, the window with its alternating title and
// the click that closes it, the message for a folder without pictures, and the private folder
// that leaves nothing behind.
#include "job/preview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "common/numbers.h"
#include "job/engine.h"
#include "job/run.h"
#include "tests/image/format_fixtures.h"
#include "tests/job/job_fixtures.h"
#include "tests/support/system.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

namespace fs = std::filesystem;
namespace t = ui::testing;
using namespace jobtest;

TEST(KByteValue, WholeKilobytesTruncated) {
    struct Case {
        std::int64_t bytes;
        std::int32_t kbytes;
    } cases[] = {
        {0, 0},
        {1023, 0},
        {1024, 1},
        {2047, 1},
        {2048, 2},
        {58400, 57},
        // From 16 MiB on the byte count is rounded to 24 significant bits first, so these
        // come out one higher than whole-number division would give.
        {(std::int64_t{1} << 24) + 1023, 16385},
        {(std::int64_t{1} << 34) - 1, 16777216},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KByteValue(c.bytes), c.kbytes) << c.bytes;
}

TEST(PreviewWindowWidth, AtLeast300) {
    EXPECT_EQ(PreviewWindowWidth(200), 300);
    EXPECT_EQ(PreviewWindowWidth(300), 300);
    EXPECT_EQ(PreviewWindowWidth(301), 301);
    EXPECT_EQ(PreviewWindowWidth(640), 640);
}

TEST(PreviewShownSize, FitsTheRoomKeepingTheProportions) {
    const struct Case {
        int width, height, roomWidth, roomHeight;
        ShownSize shown;
    } cases[] = {
        {640, 480, 1584, 952, {640, 480}},     // fits: as it is
        {1584, 952, 1584, 952, {1584, 952}},   // exactly
        {3000, 2250, 1584, 952, {1269, 952}},  // too high for the room: height decides
        {3000, 1000, 1584, 952, {1584, 528}},  // too wide: width decides
        {100, 20000, 1584, 952, {4, 952}},     // a sliver keeps at least a pixel
        {40000, 1, 1584, 952, {1584, 1}},
        {640, 480, 0, 0, {640, 480}},  // no screen known: as it is
        {0, 480, 1584, 952, {0, 0}},
    };
    for (const Case& c : cases) {
        const ShownSize shown = PreviewShownSize(c.width, c.height, c.roomWidth, c.roomHeight);
        EXPECT_EQ(shown.width, c.shown.width) << c.width << "x" << c.height;
        EXPECT_EQ(shown.height, c.shown.height) << c.width << "x" << c.height;
    }
}

namespace {

// Each preview test gets a temporary folder of its own (TMPDIR), so that the preview's private
// folder can be looked for there without seeing those of tests running beside it.
class ShowPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        oldTmp_ = platform::testing::Environment("TMPDIR");
        platform::testing::SetEnvironment("TMPDIR", tmp_.path().string());
    }
    void TearDown() override { platform::testing::SetEnvironment("TMPDIR", oldTmp_); }

  private:
    TempFolder tmp_;
    std::optional<std::string> oldTmp_;
};

// The preview's private folders under the temporary folder.
std::vector<std::string> Scratches() {
    std::vector<std::string> found;
    for (const std::string& name : NamesIn(fs::temp_directory_path()))
        if (name.rfind("pixelquetscher-", 0) == 0)
            found.push_back(name);
    return found;
}

struct PreviewSeen {
    bool windowOpened = false;
    t::WindowLook look;
    std::vector<std::string> titles;  // each title once, in the order seen
    bool waitWindowOpenWithPreview = true;
    std::vector<std::string> folderWhileShown;
    std::vector<t::MessageBoxInfo> boxes;
};

// Runs ShowPreview on the main thread; a timer watches from inside its loop, clicks the picture
// once both titles were seen, and confirms any message box.
PreviewSeen RunPreview(const fs::path& folder) {
    PreviewSeen seen;
    const t::Ticker ticker(20, [&] {
        for (const auto& box : t::OpenMessageBoxes())
            seen.boxes.push_back(box);
        if (!seen.boxes.empty()) {
            ui::DismissMessageBoxes();
            return;
        }
        if (!ui::testing::IsWindowOpen(WindowPreview))
            return;
        if (!seen.windowOpened) {
            seen.windowOpened = true;
            seen.look = t::LookOfWindow(WindowPreview);
            seen.waitWindowOpenWithPreview = ui::testing::IsWindowOpen(WindowPreviewWait);
            seen.folderWhileShown = NamesIn(folder);
        }
        const std::string title = ui::testing::GetWindowTitle(WindowPreview);
        if (seen.titles.empty() || seen.titles.back() != title)
            seen.titles.push_back(title);
        if (seen.titles.size() >= 3)
            t::Click(GadgetPreviewImage);
    });
    ShowPreview();
    return seen;
}

}  // namespace

TEST_F(ShowPreviewTest, ShowsTheFirstJpegWithItsSizeAndLeavesNothingBehind) {
    TempFolder dir;
    WritePicture(dir.path() / "a.png", PictureFormat::Png, 400, 200);  // PNG comes later
    dir.WriteFile("b.jpg", "damaged");
    WritePicture(dir.path() / "c.jpg", PictureFormat::Png, 400, 200);  // loads by content
    OpenMainWindow(dir.folder());
    ui::SetGadgetState(GadgetModePixel, 1);  // pixels: 200 wide, height from the picture
    ui::SetGadgetText(GadgetPixelWidth, "200");
    ui::SetGadgetText(GadgetPixelHeight, "");
    const auto before = NamesIn(dir.path());
    const auto scratchesBefore = Scratches();

    const PreviewSeen seen = RunPreview(dir.path());

    ASSERT_TRUE(seen.windowOpened);
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_FALSE(seen.waitWindowOpenWithPreview);
    EXPECT_EQ(seen.look.client.width, 300);  // the copy is 200 wide
    EXPECT_EQ(seen.look.client.height, 100);
    EXPECT_EQ(seen.folderWhileShown, before);

    // A JPEG copy's size cannot be foretold; the BMP test below checks the number itself.
    ASSERT_GE(seen.titles.size(), 3u);
    // Spelled out rather than as a regular expression: GoogleTest's own on Windows has no [0-9].
    const std::string& title = seen.titles[0];
    const std::string start = "Vorschaubild - ", end = " KByte";
    ASSERT_GT(title.size(), start.size() + end.size()) << title;
    EXPECT_EQ(title.substr(0, start.size()), start) << title;
    EXPECT_EQ(title.substr(title.size() - end.size()), end) << title;
    const std::string number = title.substr(start.size(), title.size() - start.size() - end.size());
    EXPECT_TRUE(std::all_of(number.begin(), number.end(), [](char c) {
        return c >= '0' && c <= '9';
    })) << title;
    EXPECT_EQ(seen.titles[1], seen.titles[0] + " - zum Schließen auf das Bild klicken");
    EXPECT_EQ(seen.titles[2], seen.titles[0]);

    EXPECT_FALSE(ui::testing::IsWindowOpen(WindowPreview));
    EXPECT_FALSE(ui::testing::IsWindowOpen(WindowPreviewWait));
    EXPECT_EQ(NamesIn(dir.path()), before);
    EXPECT_EQ(Scratches(), scratchesBefore);

    // The same run again, without the window: the copy is of the first picture that loads, in
    // the private folder, which goes with everything in it.
    const PreviewRun run = RunPreviewJob();
    ASSERT_GE(run.copy.size(), 8u);
    EXPECT_EQ(run.copy.substr(run.copy.size() - 8), NativePath("/k-c.jpg"));
    EXPECT_TRUE(fs::exists(run.copy));
    RemovePreviewScratch();
    EXPECT_FALSE(fs::exists(fs::path(run.copy).parent_path()));
    EXPECT_EQ(Scratches(), scratchesBefore);
}

// A BMP copy's size follows from its pixel size alone (54 bytes of header, rows padded to four
// bytes), so the title's number is known beforehand.
TEST_F(ShowPreviewTest, TitleGivesTheCopysWholeKilobytes) {
    const struct Case {
        int width, height;  // of the source
        int pixelWidth;     // 0: the default preset 640x480
        const char* title;
    } cases[] = {
        {400, 200, 200, "Vorschaubild - 58 KByte"},  // 200 x 100: 60054 bytes, 58.6 KB
        {402, 200, 201, "Vorschaubild - 59 KByte"},  // 201 x 100, rows of 604: 60454 bytes
        {800, 600, 0, "Vorschaubild - 900 KByte"},   // 640 x 480: 921654 bytes
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WritePicture(dir.path() / "a.bmp", PictureFormat::Bmp, c.width, c.height);
        OpenMainWindow(dir.folder());
        if (c.pixelWidth > 0) {
            ui::SetGadgetState(GadgetModePixel, 1);
            ui::SetGadgetText(GadgetPixelWidth, std::to_string(c.pixelWidth));
            ui::SetGadgetText(GadgetPixelHeight, "");
        }
        const PreviewSeen seen = RunPreview(dir.path());
        ASSERT_TRUE(seen.windowOpened) << c.title;
        ASSERT_FALSE(seen.titles.empty());
        EXPECT_EQ(seen.titles[0], c.title);
    }
}

TEST_F(ShowPreviewTest, PngCopyWiderThan300IsRemovedToo) {
    TempFolder dir;
    WritePicture(dir.path() / "only.png", PictureFormat::Png, 800, 600);
    OpenMainWindow(dir.folder());  // preset 640x480
    const auto scratchesBefore = Scratches();
    const PreviewSeen seen = RunPreview(dir.path());
    ASSERT_TRUE(seen.windowOpened);
    EXPECT_EQ(seen.look.client.width, 640);
    EXPECT_EQ(seen.look.client.height, 480);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"only.png"});
    EXPECT_EQ(Scratches(), scratchesBefore);
}

// A copy larger than the screen's free area is shown scaled down to fit it; the title still
// gives the real copy's size.
TEST_F(ShowPreviewTest, CopyLargerThanTheScreenIsShownScaledDown) {
    TempFolder dir;
    WritePicture(dir.path() / "a.bmp", PictureFormat::Bmp, 800, 600);
    OpenMainWindow(dir.folder());
    ui::SetGadgetState(GadgetModePixel, 1);  // 3000 x 2250, a BMP of 20250054 bytes
    ui::SetGadgetText(GadgetPixelWidth, "3000");
    ui::SetGadgetText(GadgetPixelHeight, "");
    int roomWidth = 0;
    int roomHeight = 0;
    ui::AvailableClientSize(roomWidth, roomHeight);
    ASSERT_GT(roomWidth, 300);
    ASSERT_LT(roomWidth, 3000);  // the offscreen screen is smaller than the copy
    const ShownSize fit = PreviewShownSize(3000, 2250, roomWidth, roomHeight);
    const PreviewSeen seen = RunPreview(dir.path());
    ASSERT_TRUE(seen.windowOpened);
    EXPECT_EQ(seen.look.client.width, std::max(fit.width, 300));
    EXPECT_EQ(seen.look.client.height, fit.height);
    EXPECT_LE(seen.look.client.height, roomHeight);
    ASSERT_FALSE(seen.titles.empty());
    EXPECT_EQ(seen.titles[0], "Vorschaubild - 19775 KByte");
}

// The fourth pass counts for the preview too: with no JPEG, PNG or BMP that loads, the first WebP
// is shown, from its JPEG copy under the ".jpg" name.
TEST_F(ShowPreviewTest, ReadOnlyFormatIsPreviewedAsItsJpegCopy) {
    TempFolder dir;
    dir.WriteFile("a.heic", "no HEIF at all");
    dir.WriteFile("b.webp", formattest::WebpLossless(jobtest::GradientPicture(800, 600)));
    OpenMainWindow(dir.folder());  // preset 640x480
    const auto scratchesBefore = Scratches();
    const PreviewSeen seen = RunPreview(dir.path());
    ASSERT_TRUE(seen.windowOpened);
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(seen.look.client.width, 640);
    EXPECT_EQ(seen.look.client.height, 480);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"a.heic", "b.webp"}));
    EXPECT_EQ(Scratches(), scratchesBefore);
    const PreviewRun run = RunPreviewJob();
    ASSERT_GE(run.copy.size(), 8u);
    EXPECT_EQ(run.copy.substr(run.copy.size() - 8), NativePath("/k-b.jpg"));
    RemovePreviewScratch();
}

// Pictures handed over: the preview shows the first of them, not the folder's first picture.
TEST_F(ShowPreviewTest, ShowsTheFirstPictureHandedOver) {
    TempFolder dir;
    WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 800, 600);
    WritePicture(dir.path() / "b.bmp", PictureFormat::Bmp, 400, 200);
    WritePicture(dir.path() / "c.bmp", PictureFormat::Bmp, 800, 600);
    HandOverPictures(dir.folder(), {"c.bmp", "b.bmp"});
    OpenMainWindow(dir.folder());
    ui::SetGadgetState(GadgetModePixel, 1);
    ui::SetGadgetText(GadgetPixelWidth, "200");
    ui::SetGadgetText(GadgetPixelHeight, "");
    const PreviewSeen seen = RunPreview(dir.path());
    ForgetHandedOverPictures();
    ASSERT_TRUE(seen.windowOpened);
    EXPECT_EQ(seen.look.client.height, 100);  // b.bmp's copy, 200 x 100, not a.jpg's
    ASSERT_FALSE(seen.titles.empty());
    EXPECT_EQ(seen.titles[0], "Vorschaubild - 58 KByte");
}

TEST_F(ShowPreviewTest, FolderWithoutPicturesGivesTheMessageAndLeavesNothing) {
    TempFolder dir;
    dir.WriteFile("a.jpg", "damaged");
    dir.WriteFile("b.gif", "GIF89a");
    OpenMainWindow(dir.folder());
    const auto scratchesBefore = Scratches();
    const PreviewSeen seen = RunPreview(dir.path());
    EXPECT_FALSE(seen.windowOpened);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].title, "Vorschau");
    EXPECT_EQ(seen.boxes[0].text, "Im angegebenen Verzeichnis befinden sich leider keine Bilder.");
    EXPECT_FALSE(ui::testing::IsWindowOpen(WindowPreviewWait));
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"a.jpg", "b.gif"}));
    EXPECT_EQ(Scratches(), scratchesBefore);
}

TEST_F(ShowPreviewTest, RefusalsComeBeforeAnyWindow) {
    struct Case {
        const char* folder;  // "" for nothing selected, else the test's folder
        const char* prefix;
        const char* title;
        const char* text;
    } cases[] = {
        {"", "k-", "Pixelquetscher", "Bitte wählen Sie zuerst ein Verzeichnis aus."},
        // A prefix that would lead the copy out of the private folder onto the source: no
        // separator belongs in a prefix.
        {"dir", "", "Pixelquetscher",
         "Die Zeichenfolge vor den Dateinamen darf das Zeichen „/“ nicht enthalten. Bitte geben "
         "Sie eine andere an."},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
        const std::string original = jobtest::ReadFile(dir.path() / "a.jpg");
        OpenMainWindow(std::string(c.folder).empty() ? "" : dir.folder());
        // From the private folder's preview folder up to the root, then down to the source.
        std::string prefix = c.prefix;
        if (prefix.empty())
            prefix = "../../../../../../../../../../../" + dir.path().relative_path().string() +
                     platform::PathSeparator;  // without a drive: the same drive as the folder
        ui::SetGadgetText(GadgetPrefix, prefix);
        const auto scratchesBefore = Scratches();
        const PreviewSeen seen = RunPreview(dir.path());
        EXPECT_FALSE(seen.windowOpened);
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_EQ(seen.boxes[0].title, c.title);
        EXPECT_EQ(seen.boxes[0].text, c.text);
        EXPECT_FALSE(ui::testing::IsWindowOpen(WindowPreviewWait));
        EXPECT_EQ(jobtest::ReadFile(dir.path() / "a.jpg"), original);
        EXPECT_EQ(Scratches(), scratchesBefore);
    }
}
