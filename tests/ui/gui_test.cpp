// The window layer as the program uses it, as the real toolkit shows it: windows' frames and
// places, gadgets' texts, states, looks and fonts, focus and keys. Its rules that need no toolkit
// are gui_rules_test.cpp's.
#include "ui/gui.h"

#include "gui_fixture.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace t = ui::testing;

namespace {

TEST(GuiWindows, FramesSizesAndCentring) {
    const t::Geometry screen = t::PrimaryScreen();
    ASSERT_GT(screen.width, 0);
    struct Case {
        int width, height, frame;
        bool closeBox;
    };
    const t::Geometry area = t::FreeAreaPixels();
    for (const Case c :
         {Case{300, 200, ui::FrameCloseBox, true}, Case{400, 570, ui::FrameTitleOnly, false},
          Case{screen.width + 300, screen.height + 100, ui::FrameCloseBox, true}}) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(ui::OpenWindow(101, c.width, c.height, "Fenster äöü", c.frame));
        const t::WindowLook look = t::LookOfWindow(101);
        EXPECT_TRUE(look.visible);
        EXPECT_EQ(look.closeBox, c.closeBox);
        EXPECT_FALSE(look.minimiseBox);
        EXPECT_FALSE(look.maximiseBox);
        EXPECT_FALSE(look.resizable);
        EXPECT_EQ(look.contentWidth, c.width);
        EXPECT_EQ(look.contentHeight, c.height);
        if (c.width < screen.width) {
            EXPECT_EQ(look.client.width, c.width);
            EXPECT_EQ(look.client.height, c.height);
        }
        // Larger than the screen, it is shown within its free area all the same.
        const t::Geometry shown = t::WindowPixels(101);
        EXPECT_GE(shown.x, area.x);
        EXPECT_GE(shown.y, area.y);
        EXPECT_LE(shown.x + shown.width, area.x + area.width);
        EXPECT_LE(shown.y + shown.height, area.y + area.height);
        const int outerW = std::min(look.outer.width, screen.width);
        const int outerH = std::min(look.outer.height, screen.height);
        EXPECT_EQ(look.outer.x, screen.x + screen.width / 2 - outerW / 2);
        EXPECT_EQ(look.outer.y, screen.y + screen.height / 2 - outerH / 2);
        EXPECT_EQ(ui::testing::GetWindowTitle(101), "Fenster äöü");
    }
    ui::CloseWindow(101);
    EXPECT_FALSE(ui::testing::IsWindowOpen(101));
    ui::CloseWindow(101);  // closing twice is harmless
}

TEST_F(GuiTest, TextsRoundTripAndShowCrAsLineBreak) {
    ui::TextGadget(110, 10, 10, 200, 60, "Zeile 1\rZeile 2\r\rEnde", ui::TextCentre);
    EXPECT_EQ(ui::GetGadgetText(110), "Zeile 1\rZeile 2\r\rEnde");
    EXPECT_EQ(t::ShownText(110), "Zeile 1\nZeile 2\n\nEnde");
    EXPECT_EQ(t::GadgetAlignment(110), ui::TextCentre);
    ui::SetGadgetText(110, "ä\r\nö");
    EXPECT_EQ(t::ShownText(110), "ä\nö");

    ui::ButtonGadget(111, 10, 80, 80, 30, "» Hilfe «");
    EXPECT_EQ(ui::GetGadgetText(111), "» Hilfe «");
    ui::SetGadgetText(111, "»         «");
    EXPECT_EQ(ui::GetGadgetText(111), "»         «");

    ui::StringGadget(112, 100, 80, 60, 20, "verkleinert");
    EXPECT_EQ(ui::GetGadgetText(112), "verkleinert");
    ui::SetGadgetText(112, "größer");
    EXPECT_EQ(ui::GetGadgetText(112), "größer");
    EXPECT_TRUE(DrainGadgetEvents().empty()) << "texts set by the program raise no event";
}

TEST_F(GuiTest, GadgetsKeepTheirGeometry) {
    ui::FrameGadget(120, 20, 30, 260, 160, "Optionen");
    ui::CheckBoxGadget(121, 30, 50, 110, 20, "Kantenglättung");
    EXPECT_EQ(t::GadgetKind(120), "frame");
    EXPECT_EQ(t::GadgetKind(121), "checkbox");
    const t::Geometry g = t::GadgetGeometry(121);
    EXPECT_EQ(g.x, 30);
    EXPECT_EQ(g.y, 50);
    EXPECT_EQ(g.width, 110);
    EXPECT_EQ(g.height, 20);
    EXPECT_EQ(t::GadgetKind(999), "");
    EXPECT_EQ(ui::GetGadgetText(999), "");  // unknown numbers are harmless
    ui::SetGadgetState(999, 1);
}

TEST_F(GuiTest, StatesAreNormalised) {
    ui::CheckBoxGadget(130, 10, 10, 100, 20, "Box");
    ui::TrackBarGadget(131, 10, 40, 150, 20, 0, 10, ui::TrackBarTicks);
    ui::TrackBarGadget(132, 10, 70, 150, 20, -5, 20000);
    EXPECT_TRUE(t::TrackBarHasTicks(131));
    EXPECT_FALSE(t::TrackBarHasTicks(132));
    EXPECT_EQ(t::TrackBarMinimum(132), 0);
    EXPECT_EQ(t::TrackBarMaximum(132), 10000);

    struct Case {
        int gadget, set, expected;
    };
    for (const Case c : {Case{130, 5, 1}, Case{130, -1, 1}, Case{130, 0, 0}, Case{131, 8, 8},
                         Case{131, 11, 10}, Case{131, -3, 0}, Case{131, 10, 10}}) {
        ui::SetGadgetState(c.gadget, c.set);
        EXPECT_EQ(ui::GetGadgetState(c.gadget), c.expected) << c.gadget << " set " << c.set;
    }
    EXPECT_TRUE(DrainGadgetEvents().empty()) << "states set by the program raise no event";

    t::MoveTrackBar(131, 3);
    t::Click(130);
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{131, 130}));
    EXPECT_EQ(ui::GetGadgetState(131), 3);
    EXPECT_EQ(ui::GetGadgetState(130), 1);
}

TEST_F(GuiTest, StringFieldsReportFocusAndUserEditsOnly) {
    ui::StringGadget(150, 10, 10, 60, 20, "640");
    ui::StringGadget(151, 10, 40, 60, 20, "480");
    ui::ButtonGadget(152, 10, 70, 80, 30, "Knopf");
    DrainGadgetEvents();

    t::Focus(150);
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{150}));
    t::Focus(151);
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{150, 151})) << "out of 150, into 151";
    t::Type(151, "12");
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{151, 151}));
    EXPECT_EQ(ui::GetGadgetText(151), "12480");  // typed where the cursor stands
    ui::SetGadgetText(151, "7");
    EXPECT_TRUE(DrainGadgetEvents().empty());
}

TEST_F(GuiTest, ButtonsAndTheDefaultButton) {
    ui::ButtonGadget(160, 10, 10, 80, 30, "Los geht's", ui::ButtonDefault);
    ui::ButtonGadget(161, 100, 10, 80, 30, "Anders");
    EXPECT_TRUE(t::IsDefaultButton(160));
    EXPECT_FALSE(t::IsDefaultButton(161));
    t::Click(161);
    t::PressReturn(Win);
    EXPECT_EQ(DrainGadgetEvents(), (std::vector<int>{161, 160}));

    ui::DisableGadget(160, true);
    EXPECT_FALSE(ui::testing::IsGadgetEnabled(160));
    t::Click(160);
    t::PressReturn(Win);
    EXPECT_TRUE(DrainGadgetEvents().empty()) << "a disabled button cannot be pressed";
    ui::DisableGadget(160, false);
    EXPECT_TRUE(ui::testing::IsGadgetEnabled(160));
}

// A run over thousands of pictures: lines arrive one at a time and in batches while the event
// loop lays out and paints the list between them. Each add costs the same however long the list
// is: the lines it holds are not measured again.
TEST_F(GuiTest, LongListLeavesItsLinesAloneKeepsItsTopInViewAndReachesItsWidestLine) {
    ui::ListGadget(171, 10, 10, 200, 100);
    std::vector<std::string> expected;
    const std::string wide = "/b/" + std::string(300, 'w') + ".jpg";
    long revisited = 0;
    {
        const t::ListWork work(171);
        ASSERT_TRUE(work.watching());
        for (int i = 0; i < 3000;) {
            std::vector<std::string> batch;
            const int size = i % 7 == 0 ? 1 : 40;
            for (int k = 0; k < size; ++k, ++i)
                batch.push_back(i == 1500 ? wide : "/b/bild" + std::to_string(i) + ".jpg");
            expected.insert(expected.end(), batch.begin(), batch.end());
            if (size == 1)
                ui::testing::AddGadgetItem(171, -1, batch[0]);
            else
                ui::AddGadgetItems(171, -1, batch);
            ui::PollEvent();
        }
        revisited = work.linesRevisited();
    }
    // At most once in all, for the frame the style draws around a line (Qt). A list that measures
    // again on every add does so once per add or more, about a hundred times here; one that goes
    // over all its lines on every add, some hundred thousand times.
    EXPECT_LE(revisited, 1) << "the list went back over the lines it holds as more arrived";
    const t::ListLook look = t::LookOfList(171);
    ASSERT_EQ(look.lines, static_cast<int>(expected.size()));
    EXPECT_EQ(look.topRow, 0) << "the list scrolled by itself";
    EXPECT_EQ(look.verticalScroll, 0);
    EXPECT_GE(look.lineWidth, look.widestText);
    EXPECT_GE(look.reachableWidth, look.widestText) << "the widest line cannot be scrolled to";
    for (int i = 0; i < look.lines; ++i)
        ASSERT_EQ(ui::testing::GetGadgetItemText(171, i), expected[i]) << i;

    // Batches go where they are asked to, in their order.
    ui::AddGadgetItems(171, 1, {"/c/eins.jpg", "/c/zwei.jpg"});
    EXPECT_EQ(ui::testing::GetGadgetItemText(171, 0), expected[0]);
    EXPECT_EQ(ui::testing::GetGadgetItemText(171, 1), "/c/eins.jpg");
    EXPECT_EQ(ui::testing::GetGadgetItemText(171, 2), "/c/zwei.jpg");
    EXPECT_EQ(ui::testing::GetGadgetItemText(171, 3), expected[1]);
}

TEST_F(GuiTest, ImageShowsThePictureAndReportsClicks) {
    // An odd width, so that packed rows differ from 4-byte aligned ones; each row carries two
    // bytes of padding, which the view's stride skips.
    constexpr std::size_t Stride = 5 * 3 + 2;
    auto pixels = std::make_unique<std::uint8_t[]>(Stride * 3);
    for (int y = 0; y < 3; ++y) {
        std::uint8_t* row = pixels.get() + Stride * static_cast<std::size_t>(y);
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = row + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 50);
            p[1] = static_cast<std::uint8_t>(y * 100);
            p[2] = 7;
        }
        row[15] = row[16] = 0xEE;
    }
    ui::ImageGadget(180, 0, 0, 5, 3, {pixels.get(), 5, 3, Stride});
    pixels.reset();  // the gadget holds its own copy
    EXPECT_EQ(t::ImagePixel(180, 0, 0), 0x000007);
    EXPECT_EQ(t::ImagePixel(180, 4, 2), (200L << 16) | (200L << 8) | 7);
    EXPECT_EQ(t::ImagePixel(180, 2, 1), (100L << 16) | (100L << 8) | 7);
    EXPECT_EQ(t::ImagePixel(180, 5, 0), -1);
}

TEST_F(GuiTest, FontsByNumber) {
    ASSERT_TRUE(ui::LoadFont(1, "arial", 8, true));
    ui::TextGadget(190, 10, 10, 200, 20, "Überschrift");
    ui::TextGadget(191, 10, 40, 200, 20, "Fließtext");
    ui::SetGadgetFont(190, 1);
    const t::FontInfo heading = t::GadgetFont(190);
    EXPECT_TRUE(heading.bold);
    EXPECT_NEAR(heading.points, 8.0, 0.3);
    EXPECT_FALSE(heading.family.empty());
    EXPECT_FALSE(t::GadgetFont(191).bold);

    ASSERT_TRUE(ui::LoadFont(2, "no such face at all", 8, false));
    ui::SetGadgetFont(191, 2);
    EXPECT_FALSE(t::GadgetFont(191).family.empty()) << "falls back to a sans-serif face";
}

// One face and one size for every gadget, whatever its kind, its text or the theme's font; a
// text too long for its box is not shrunk (the fit check says so instead).
TEST_F(GuiTest, EveryGadgetShowsTheOneTypeface) {
    // A desktop theme's fonts: for the whole program and for kinds of widgets.
    t::SetThemeFont("DejaVu Serif", 14);
    ASSERT_TRUE(ui::OpenWindow(Win, 400, 320, "Probe", ui::FrameCloseBox));
    ui::TextGadget(195, 10, 10, 300, 20, "kurz");
    ui::TextGadget(196, 10, 40, 150, 20, "Zeichenfolge vor Dateinamen: und noch viel mehr");
    ui::CheckBoxGadget(197, 10, 70, 130, 20, "\"Senden an\" aktivieren");
    ui::OptionGadget(198, 10, 100, 100, 20, "Prozent:");
    ui::ButtonGadget(199, 10, 130, 90, 30, "Los geht's");
    ui::StringGadget(200, 10, 170, 60, 20, "verkleinert");
    ui::FrameGadget(201, 10, 200, 200, 50, "Rahmen");
    ui::ListGadget(202, 10, 260, 200, 50);
    ui::FolderTreeGadget(203, 220, 10, 150, 200);
    for (int gadget = 195; gadget <= 203; ++gadget) {
        SCOPED_TRACE(gadget);
        const t::FontInfo font = t::GadgetFont(gadget);
        EXPECT_EQ(font.family, ui::GuiFace);
        EXPECT_NEAR(font.points, ui::GuiPoints, 0.01);
        EXPECT_FALSE(font.bold);
    }
    EXPECT_TRUE(t::GadgetTextFits(195));
    EXPECT_FALSE(t::GadgetTextFits(196)) << "too long for its box, and left as it is";
    ui::SetGadgetText(195,
                      "ein viel längerer Text, der in einer Zeile von 300 Pixeln nun nicht "
                      "mehr Platz findet, auch nicht in der kleinsten Schrift");
    EXPECT_NEAR(t::GadgetFont(195).points, ui::GuiPoints, 0.01);
    EXPECT_FALSE(t::GadgetTextFits(195));
    t::SetThemeFont(ui::GuiFace, ui::GuiPoints);
}

// A screen of another DPI (a second monitor, a changed scale): the window keeps its client size
// and every gadget its box in the program's 96-dpi pixels, the one typeface is made anew for the
// new DPI, the tightest texts of the main window still fit, and the tree's icons grow with it.
TEST(GuiWindows, AWindowOnAScreenOfAnotherDpiScalesEverythingInIt) {
    ASSERT_TRUE(ui::OpenWindow(Win, 538, 459, "Probe", ui::FrameCloseBox));
    struct Box {
        int number, x, y, width, height;
    };
    const Box boxes[] = {
        {210, 290, 290, 70, 15},  {211, 290, 383, 150, 20}, {212, 10, 10, 250, 30},
        {213, 10, 425, 145, 20},  {214, 290, 140, 90, 20},  {215, 450, 10, 80, 30},
        {216, 270, 50, 260, 360}, {217, 10, 50, 250, 360},  {218, 220, 420, 90, 30}};
    ui::TextGadget(210, 290, 290, 70, 15, "JPEG-Qualität:", ui::TextLeft);
    ui::TextGadget(211, 290, 383, 150, 20, "Name des Zielverzeichnisses:", ui::TextLeft);
    ui::TextGadget(212, 10, 10, 250, 30,
                   "Bitte wählen Sie ein Verzeichnis aus, in dem sich JPG-, PNG oder BMP-Dateien "
                   "befinden:",
                   ui::TextCentre);
    ui::CheckBoxGadget(213, 10, 425, 145, 20, "\"Senden an\" aktivieren");
    ui::OptionGadget(214, 290, 140, 90, 20, "1024x768");
    ui::ButtonGadget(215, 450, 10, 80, 30, "» Hilfe «");
    ui::FrameGadget(216, 270, 50, 260, 360, "Optionen");
    ui::FolderTreeGadget(217, 10, 50, 250, 360);
    ui::ButtonGadget(218, 220, 420, 90, 30, "Los geht's");
    for (int dpi : {144, 192, 96}) {
        SCOPED_TRACE(dpi);
        if (!t::MoveWindowToDpi(Win, dpi)) {
            ui::CloseWindow(Win);
            GTEST_SKIP() << "the toolkit scales its windows itself";
        }
        const t::WindowLook look = t::LookOfWindow(Win);
        EXPECT_EQ(look.client.width, 538);
        EXPECT_EQ(look.client.height, 459);
        for (const Box& b : boxes) {
            SCOPED_TRACE(b.number);
            const t::Geometry g = t::GadgetGeometry(b.number);
            EXPECT_EQ(g.x, b.x);
            EXPECT_EQ(g.y, b.y);
            EXPECT_EQ(g.width, b.width);
            EXPECT_EQ(g.height, b.height);
            const t::FontInfo font = t::GadgetFont(b.number);
            EXPECT_EQ(font.family, ui::GuiFace);
            EXPECT_EQ(font.pixels, std::lround(ui::GuiPoints * dpi / 72.0));
            EXPECT_TRUE(t::GadgetTextFits(b.number)) << "text cut off";
        }
        EXPECT_EQ(t::FolderTreeIconPixels(217), 16 * dpi / 96);
    }
    ui::CloseWindow(Win);
}

}  // namespace
