// The main window as built at start-up, as the real toolkit shows it: its frame, its gadgets and
// their fonts, the Tab order and the prompt's text; its states are main_window_states_test.cpp's.
#include "app/main_window.h"

#include "common/numbers.h"
#include "common/version.h"
#include "main_window_fixture.h"
#include "platform/paths.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace t = ui::testing;

namespace {

using MainWindowTest = MainWindowFixture;

struct Row {
    int number;
    const char* kind;
    int x, y, width, height;
    const char* text;
};

// The gadgets in the order they are created.
const Row Table[] = {
    {0, "foldertree", 10, 50, 250, 360, ""},
    {1, "text", 10, 10, 250, 30,
     "Bitte wählen Sie ein Verzeichnis aus, in dem sich JPG-, PNG oder BMP-Dateien befinden:"},
    {2, "frame", 270, 50, 260, 360, "Optionen"},
    {3, "option", 290, 80, 90, 20, "320x240"},
    {4, "option", 290, 100, 90, 20, "640x480"},
    {5, "option", 290, 120, 90, 20, "800x600"},
    {6, "option", 290, 140, 90, 20, "1024x768"},
    {7, "option", 290, 170, 100, 20, "Pixel:"},
    {8, "option", 290, 200, 100, 20, "Prozent:"},
    {25, "button", 450, 10, 80, 30, "» Hilfe «"},
    {9, "string", 400, 170, 50, 20, "640"},
    {10, "string", 470, 170, 50, 20, "480"},
    {11, "string", 400, 200, 50, 20, "50"},
    {12, "string", 470, 200, 50, 20, "50"},
    {13, "button", 220, 420, 90, 30, "Los geht's"},
    {14, "text", 390, 430, 140, 20, nullptr},  // our own credit line
    {15, "text", 390, 90, 120, 20, "sogar mit Presets!"},
    {27, "checkbox", 290, 235, 110, 20, "Kantenglättung"},
    {28, "checkbox", 290, 255, 180, 20, "Seitenverhältnis retten"},
    {33, "button", 450, 235, 70, 20, "Vorschau"},
    {16, "text", 290, 290, 70, 15, "JPEG-Qualität:"},
    {17, "trackbar", 370, 290, 150, 20, ""},
    {18, "text", 380, 315, 30, 15, "würg"},
    {19, "text", 480, 315, 30, 15, "geil"},
    {20, "text", 420, 315, 50, 15, "mittel"},
    {21, "text", 290, 353, 150, 20, "Zeichenfolge vor Dateinamen:"},
    {22, "string", 450, 350, 60, 20, "k-"},
    {23, "text", 290, 383, 150, 20, "Name des Zielverzeichnisses:"},
    {24, "string", 450, 380, 60, 20, "verkleinert"},
    {29, "checkbox", 10, 425, 145, 20, "\"Senden an\" aktivieren"},
};

TEST_F(MainWindowTest, WindowProperties) {
    const t::WindowLook look = t::LookOfWindow(WindowMain);
    EXPECT_TRUE(look.visible);
    EXPECT_EQ(look.client.width, 538);
    EXPECT_EQ(look.client.height, 459);
    EXPECT_TRUE(look.closeBox);
    EXPECT_FALSE(look.minimiseBox);
    EXPECT_FALSE(look.maximiseBox);
    EXPECT_FALSE(look.resizable);
    EXPECT_EQ(
        ui::testing::GetWindowTitle(WindowMain),
        std::string("Der grandiose Pixelquetscher (oder auch -vergrößerer, je nach Einsatz) v") +
            ProgramVersion);
}

TEST_F(MainWindowTest, GadgetTable) {
    for (const Row& row : Table) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(t::GadgetWindow(row.number), WindowMain);
        EXPECT_EQ(t::GadgetKind(row.number), row.kind);
        const t::Geometry g = t::GadgetGeometry(row.number);
        EXPECT_EQ(g.x, row.x);
        EXPECT_EQ(g.y, row.y);
        EXPECT_EQ(g.width, row.width);
        EXPECT_EQ(g.height, row.height);
        if (row.text) {
            EXPECT_EQ(ui::GetGadgetText(row.number), row.text);
        }
        EXPECT_TRUE(t::GadgetTextFits(row.number)) << "text cut off";
        const t::FontInfo font = t::GadgetFont(row.number);
        EXPECT_EQ(font.family, ui::GuiFace);
        EXPECT_NEAR(font.points, ui::GuiPoints, 0.01);
        EXPECT_FALSE(font.bold);
    }
    EXPECT_EQ(t::GadgetKind(26), "");
    const std::string credit = ui::GetGadgetText(GadgetCredit);
    EXPECT_FALSE(credit.empty());
    EXPECT_EQ(credit.find('\r'), std::string::npos) << "one line";

    struct Align {
        int gadget, alignment;
    };
    for (const Align a :
         {Align{1, ui::TextCentre}, Align{14, ui::TextLeft}, Align{15, ui::TextRight},
          Align{16, ui::TextLeft}, Align{18, ui::TextLeft}, Align{19, ui::TextRight},
          Align{20, ui::TextCentre}, Align{21, ui::TextLeft}, Align{23, ui::TextLeft}})
        EXPECT_EQ(t::GadgetAlignment(a.gadget), a.alignment) << a.gadget;
    EXPECT_TRUE(t::IsDefaultButton(GadgetStart));
    EXPECT_FALSE(t::IsDefaultButton(GadgetHelp));
    EXPECT_FALSE(t::IsDefaultButton(GadgetPreview));
    EXPECT_EQ(t::TrackBarMinimum(GadgetQuality), 0);
    EXPECT_EQ(t::TrackBarMaximum(GadgetQuality), 10);
    EXPECT_TRUE(t::TrackBarHasTicks(GadgetQuality));
}

TEST_F(MainWindowTest, TabFollowsCreationOrderOverTheGadgetsThatTakeFocus) {
    // The size options are visited one by one, or, on Windows, at the group's one stop.
    const struct {
        int select;  // the option selected, or one cleared so that none is
        bool on;
        int stop;  // the group's one stop
    } cases[] = {
        {GadgetPreset640, true, GadgetPreset640},  // as the window opens
        {GadgetModePercent, true, GadgetModePercent},
        {GadgetModePercent, false, GadgetPreset320},  // none selected: the group's first
    };
    for (const auto& c : cases) {
        ui::SetGadgetState(c.select, c.on ? 1 : 0);
        std::vector<int> expected{GadgetPreset320,  GadgetPreset640, GadgetPreset800,
                                  GadgetPreset1024, GadgetModePixel, GadgetModePercent};
        if (!t::TabStopsAtEveryOption())
            expected = {c.stop};
        expected.insert(expected.end(), {25, 9, 10, 11, 12, 13, 27, 28, 33, 17, 22, 24, 29});
        EXPECT_EQ(t::TabOrder(WindowMain), expected) << c.select << (c.on ? " on" : " off");
    }
}

// Windows' dialogs: the arrow keys move the focus within the size options and not beyond them.
TEST_F(MainWindowTest, ArrowKeysStayWithinTheSizeOptions) {
    if (t::TabStopsAtEveryOption())
        GTEST_SKIP() << "Tab reaches every option here; the arrow keys are the toolkit's own";
    const struct {
        int from;
        bool down;
        int to;
    } cases[] = {
        {GadgetPreset640, true, GadgetPreset800},
        {GadgetPreset640, false, GadgetPreset320},
        {GadgetModePercent, true, GadgetPreset320},   // round to the group's first
        {GadgetPreset320, false, GadgetModePercent},  // and back to its last
    };
    for (const auto& c : cases) {
        t::Focus(c.from);
        ASSERT_EQ(t::FocusedGadget(), c.from);
        t::PressArrow(c.down);
        EXPECT_EQ(t::FocusedGadget(), c.to) << c.from << (c.down ? " down" : " up");
    }
}

// With pictures handed over the prompt says how many and from which folder, in the prompt's two
// lines, a long folder name cut short; without, it asks its question.
TEST_F(MainWindowTest, PromptTellsOfThePicturesHandedOver) {
    const std::string sep(1, platform::PathSeparator);
    struct Case {
        int count;
        std::string folder;
        std::string text;
    } cases[] = {
        {1, sep + "home" + sep + "anna" + sep + "Urlaub" + sep,
         "1 Bild aus „Urlaub“ übergeben; ein anderer Ordner nimmt wieder alle:"},
        {12, sep + "b" + sep + "Äpfel und Birnen" + sep,
         "12 Bilder aus „Äpfel und Birnen“ übergeben; ein anderer Ordner nimmt wieder alle:"},
        {200, sep + "b" + sep + "Sommerferien an der Ostsee mit Oma 2024" + sep,
         "200 Bilder aus „Sommerferien an der…“ übergeben; ein anderer Ordner nimmt wieder "
         "alle:"},
        {0, sep + "b" + sep,
         "Bitte wählen Sie ein Verzeichnis aus, in dem sich JPG-, PNG oder BMP-Dateien "
         "befinden:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderPromptText(c.count, c.folder), c.text) << c.count;
        SetFolderPrompt(c.count, c.folder);
        EXPECT_EQ(ui::GetGadgetText(GadgetPrompt), c.text);
        EXPECT_TRUE(t::GadgetTextFits(GadgetPrompt)) << c.text;
    }
    // The root of a file system has no name of its own: its path stands for it.
    EXPECT_EQ(FolderPromptText(2, sep),
              "2 Bilder aus „" + sep + "“ übergeben; ein anderer Ordner nimmt wieder alle:");
}

}  // namespace
