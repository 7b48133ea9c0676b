// The help window: its frame, its nine gadgets, the joined bodies and the heading font.
#include "app/help_window.h"

#include "app/startup.h"
#include "common/numbers.h"
#include "persist/sendto.h"
#include "tests/support/system.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace t = ui::testing;

namespace {

class HelpWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadFontHeading());
        OpenHelpWindow();
        ASSERT_TRUE(ui::testing::IsWindowOpen(WindowHelp));
    }
    void TearDown() override {
        ui::CloseWindow(WindowHelp);
        DrainGadgetEvents();
    }
};

TEST_F(HelpWindowTest, FrameWithTitleOnlyThatIgnoresCloseRequests) {
    const t::WindowLook look = t::LookOfWindow(WindowHelp);
    EXPECT_EQ(ui::testing::GetWindowTitle(WindowHelp), "Hilfe");
    EXPECT_EQ(look.client.width, 400);
    EXPECT_EQ(look.client.height, 570);
    EXPECT_FALSE(look.closeBox);
    EXPECT_FALSE(look.minimiseBox);
    EXPECT_FALSE(look.maximiseBox);
    EXPECT_FALSE(look.resizable);
    t::RequestClose(WindowHelp);
    EXPECT_EQ(ui::PollEvent(), ui::EventNone);
    EXPECT_TRUE(t::LookOfWindow(WindowHelp).visible);
}

TEST_F(HelpWindowTest, GadgetsTextsAndFonts) {
    struct Row {
        int number;
        const char* kind;
        int x, y, width, height;
        bool heading;
    };
    const Row rows[] = {
        {37, "text", 10, 10, 380, 20, true},      {40, "text", 10, 30, 380, 70, false},
        {38, "text", 10, 100, 380, 20, true},     {41, "text", 10, 120, 380, 70, false},
        {39, "text", 10, 200, 380, 20, true},     {42, "text", 10, 220, 380, 70, false},
        {43, "text", 10, 330, 380, 20, true},     {44, "text", 10, 350, 380, 170, false},
        {45, "button", 150, 530, 100, 30, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        EXPECT_EQ(t::GadgetWindow(r.number), WindowHelp);
        EXPECT_EQ(t::GadgetKind(r.number), r.kind);
        const t::Geometry g = t::GadgetGeometry(r.number);
        EXPECT_EQ(g.x, r.x);
        EXPECT_EQ(g.y, r.y);
        EXPECT_EQ(g.width, r.width);
        EXPECT_EQ(g.height, r.height);
        const t::FontInfo font = t::GadgetFont(r.number);
        EXPECT_EQ(font.bold, r.heading);
        EXPECT_EQ(font.family, ui::GuiFace);
        EXPECT_NEAR(font.points, ui::GuiPoints, 0.01);
        if (r.kind == std::string("text")) {
            EXPECT_EQ(t::GadgetAlignment(r.number), ui::TextLeft);
        }
        EXPECT_TRUE(t::GadgetTextFits(r.number)) << "text cut off";
    }
    EXPECT_TRUE(t::IsDefaultButton(GadgetHelpClose));  // and its cancel button (event loop tests)

    EXPECT_EQ(ui::GetGadgetText(37), "Pixel- und Prozent-Option:");
    EXPECT_EQ(ui::GetGadgetText(38), "Seitenverhältnis retten:");
    EXPECT_EQ(ui::GetGadgetText(39), "'Senden an' aktivieren:");
    EXPECT_EQ(ui::GetGadgetText(43), "Kontakt und Lizenzinfo");
    EXPECT_EQ(ui::GetGadgetText(45), "Hab's gelesen");
    EXPECT_EQ(ui::GetGadgetText(40),
              "Wenn nur ein Wert angegeben wird, wird der andere automatisch errechnet, sodaß das "
              "Bildformat bestehen bleibt.\rSomit ist es möglich, bspw. allen Bildern eine feste "
              "Breite von 200 Pixeln zuzuweisen, die Höhe aber variabel zu lassen.\r\r");
    EXPECT_EQ(ui::GetGadgetText(41),
              "Ist diese Option aktiviert, so wird beim Verkleinern verglichen, ob das "
              "Seitenverhältnis des Originalbildes dem der neu eingestellten Werte entspricht. "
              "Falls nicht, werden die Werte getauscht.\rDies ist ausdrücklich zu empfehlen, "
              "wenn sich in dem Verzeichnis z.B. waagrechte und auch senkrechte Bilder "
              "befinden!\r\r");
    // The system's own wording of where the program shows up (the Send-To tests hold its words).
    EXPECT_EQ(ui::GetGadgetText(42), persist::SendToHelpText());
    // Shown with line breaks: two CRs leave an empty line.
    EXPECT_NE(t::ShownText(40).find("bleibt.\nSomit"), std::string::npos);
    EXPECT_EQ(t::ShownText(40).substr(t::ShownText(40).size() - 3), ".\n\n");
}

TEST_F(HelpWindowTest, ContactBodyIsJoinedFromItsPieces) {
    const std::string body = ui::GetGadgetText(GadgetHelpBodyContact);
    const std::string start =
        "Sollt noch jemand was vermissen, so laß er mich es sofort wissen!\r=> ";
    ASSERT_EQ(body.compare(0, start.size(), start), 0) << body;
    // address, two CRs, an empty piece with two CRs, "=> " and the second address, two CRs
    const auto first = body.find("\r\r\r\r=> ", start.size());
    ASSERT_NE(first, std::string::npos) << body;
    const std::string contact = body.substr(start.size(), first - start.size());
    EXPECT_NE(contact.find("@example.org"), std::string::npos) << contact;
    const std::string tail = "\r\rMehr interessante Dinge findet man unter:\r";
    const auto tailAt = body.find(tail, first);
    ASSERT_NE(tailAt, std::string::npos);
    const std::string donation = body.substr(first + 7, tailAt - first - 7);
    EXPECT_NE(donation.find("example.org"), std::string::npos) << donation;
    const std::string web = body.substr(tailAt + tail.size());
    EXPECT_NE(web.find("example.org"), std::string::npos) << web;
    EXPECT_EQ(web.find('\r'), std::string::npos) << "nothing after the web address";
}

bool Inside(const t::Geometry& inner, const t::Geometry& outer) {
    return inner.width > 0 && inner.height > 0 && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// At 192 dpi the window's 570 pixels are 1140 of the screen's, more than a screen 1000 pixels
// tall holds: the window fits the free area all the same, its texts are whole, and its button is
// on the screen once the keyboard reaches it. On Windows the window is moved to a screen of that
// DPI; Qt scales every window by its screen, so there the program must run on a screen of device
// pixel ratio 2 (the test app_tests_twice_the_scale).
TEST_F(HelpWindowTest, FitsTheFreeAreaAtTwiceTheScaleWithItsButtonWithinReach) {
    if (platform::testing::Environment("PQ_SCREEN_SCALE") == std::optional<std::string>("2")) {
        ASSERT_EQ(t::ScreenScale(), 2.0) << "the tests' screen of twice the scale is missing";
    }
    if (!t::MoveWindowToDpi(WindowHelp, 192) && t::ScreenScale() < 2)
        GTEST_SKIP() << "a screen of device pixel ratio 2 is tried in app_tests_twice_the_scale";
    const t::Geometry area = t::FreeAreaPixels();
    ASSERT_LT(area.height, 1140 + 40) << "the screen would hold the whole window";
    EXPECT_TRUE(Inside(t::WindowPixels(WindowHelp), area))
        << "window " << t::WindowPixels(WindowHelp).y << "+" << t::WindowPixels(WindowHelp).height
        << " on a free area " << area.y << "+" << area.height;
    const t::WindowLook look = t::LookOfWindow(WindowHelp);
    EXPECT_EQ(look.contentWidth, 400);
    EXPECT_EQ(look.contentHeight, 570);
    for (int gadget = GadgetHelpHeadingSize; gadget <= GadgetHelpClose; ++gadget)
        EXPECT_TRUE(t::GadgetTextFits(gadget)) << gadget << " cut off";

    // The keyboard reaches the button; it shows whole on the screen then.
    t::Focus(GadgetHelpClose);
    EXPECT_EQ(t::FocusedGadget(), GadgetHelpClose);
    const t::Geometry button = t::GadgetPixels(GadgetHelpClose);
    EXPECT_TRUE(Inside(button, area)) << button.y << "+" << button.height;
    EXPECT_GE(button.height, 30) << "only part of the button shows";
}

TEST_F(HelpWindowTest, OpeningAgainReplacesTheWindowCentred) {
    const t::WindowLook before = t::LookOfWindow(WindowHelp);
    OpenHelpWindow();
    const t::WindowLook after = t::LookOfWindow(WindowHelp);
    EXPECT_TRUE(after.visible);
    EXPECT_EQ(after.outer.x, before.outer.x);
    EXPECT_EQ(after.outer.y, before.outer.y);
    EXPECT_EQ(t::GadgetWindow(GadgetHelpHeadingSize), WindowHelp);
    EXPECT_TRUE(t::GadgetFont(GadgetHelpHeadingSize).bold);
}

}  // namespace
