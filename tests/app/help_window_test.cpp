// The help window: its frame, its nine gadgets, the joined bodies and the heading font.
#include "app/help_window.h"

#include "app/startup.h"
#include "common/numbers.h"
#include "persist/sendto.h"
#include "tests/support/ui_environment.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

namespace t = ui::testing;

namespace {

class HelpWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadFontHeading());
        OpenHelpWindow();
        ASSERT_TRUE(ui::IsWindowOpen(WindowHelp));
    }
    void TearDown() override {
        ui::CloseWindow(WindowHelp);
        DrainGadgetEvents();
    }
};

TEST_F(HelpWindowTest, FrameWithTitleOnlyThatIgnoresCloseRequests) {
    const t::WindowLook look = t::LookOfWindow(WindowHelp);
    EXPECT_EQ(ui::GetWindowTitle(WindowHelp), "Hilfe");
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
    EXPECT_FALSE(t::IsDefaultButton(GadgetHelpClose));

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
