// The end of a batch run as the user meets it: while the worker's "Fertig" box is open the main
// window keeps answering, and a close request on it dismisses the box, lets the worker end and
// ends the program without a second close.
#include "app/event_loop.h"

#include "common/numbers.h"
#include "job/run.h"
#include "main_window_fixture.h"
#include "tests/job/job_fixtures.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <functional>

namespace t = ui::testing;

namespace {

class FinalMessageTest : public MainWindowFixture {
  protected:
    // Loop passes, as the program runs them, until `done` holds; false when it never did or the
    // loop ended first.
    bool PassUntil(const std::function<bool()>& done, int passes = 20000) {
        for (int i = 0; i < passes && !done(); ++i) {
            if (!EventLoopPass(loop_))
                return false;
        }
        return done();
    }
    bool FertigOpen() const {
        const auto boxes = t::OpenMessageBoxes();
        return boxes.size() == 1 && boxes[0].title == "Fertig";
    }
    EventLoopState loop_;
};

TEST_F(FinalMessageTest, MainWindowAnswersAndACloseRequestEndsTheProgram) {
    jobtest::TempFolder dir;
    jobtest::WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
    ui::SetGadgetText(GadgetFolderTree, dir.folder());
    ui::SetGadgetState(GadgetPreset640, 1);

    // The start button's click runs the batch on a thread of its own.
    t::UserClick(GadgetStart);
    ASSERT_TRUE(PassUntil([&] { return FertigOpen(); })) << "no final message";
    EXPECT_TRUE(BatchRunActive());  // the worker waits for the box's OK
    EXPECT_FALSE(t::ModalWindowOpen());
    // The box and the progress window behind it speak in the windows' one typeface.
    const t::FontInfo boxFont = t::OpenMessageBoxes()[0].font;
    EXPECT_EQ(boxFont.family, ui::GuiFace);
    EXPECT_NEAR(boxFont.points, ui::GuiPoints, 0.01);
    EXPECT_FALSE(boxFont.bold);
    EXPECT_EQ(ui::GetGadgetText(GadgetProgressCount), "1 von 1");
    // A report: every picture got its copy.
    EXPECT_TRUE(t::OpenMessageBoxes()[0].iconShown);
    EXPECT_EQ(t::OpenMessageBoxes()[0].icon, ui::MessageIcon::Information);
    for (int gadget : {GadgetProgressList, GadgetCancel, GadgetProgressCount}) {
        SCOPED_TRACE(gadget);
        const t::FontInfo font = t::GadgetFont(gadget);
        EXPECT_EQ(font.family, ui::GuiFace);
        EXPECT_NEAR(font.points, ui::GuiPoints, 0.01);
        EXPECT_TRUE(t::GadgetTextFits(gadget));
    }

    t::UserClick(GadgetHelp);
    EXPECT_TRUE(PassUntil([] { return ui::testing::IsWindowOpen(WindowHelp); }, 2000))
        << "the help button did not answer";
    t::UserClick(GadgetHelpClose);
    EXPECT_TRUE(PassUntil([] { return !ui::testing::IsWindowOpen(WindowHelp); }, 2000));

    t::UserClick(GadgetPixelWidth);
    EXPECT_TRUE(PassUntil([] { return ui::GetGadgetState(GadgetModePixel) == 1; }, 2000))
        << "a click into the pixel field did not select its mode";
    EXPECT_TRUE(FertigOpen());
    EXPECT_TRUE(BatchRunActive());

    // main() after its loop: the close request ends the loop, the box goes, the worker ends.
    t::RequestClose(WindowMain);
    bool loopEnded = false;
    for (int i = 0; i < 2000 && !loopEnded; ++i)
        loopEnded = !EventLoopPass(loop_);
    ASSERT_TRUE(loopEnded) << "the close request was lost";
    EndBatchRunForShutdown();
    EXPECT_FALSE(BatchRunActive());
    EXPECT_TRUE(t::OpenMessageBoxes().empty());
    EXPECT_FALSE(ui::testing::IsWindowOpen(WindowProgress));
    EXPECT_EQ(jobtest::NamesIn(dir.path() / "verkleinert"), std::vector<std::string>{"k-a.jpg"});
}

// The user's way through the window by keyboard: a round of Tab from the prefix field, and back,
// passes the pixel and percent fields; the run that follows makes copies of the preset that was
// chosen, not of the fields passed.
TEST_F(FinalMessageTest, ARunAfterARoundOfTabMakesCopiesOfTheChosenSize) {
    jobtest::TempFolder dir;
    jobtest::WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 1600, 1200);
    ui::SetGadgetText(GadgetFolderTree, dir.folder());
    ASSERT_EQ(ui::GetGadgetState(GadgetPreset640), 1);

    t::Focus(GadgetPrefix);
    ASSERT_TRUE(PassUntil([] { return t::FocusedGadget() == GadgetPrefix; }, 200));
    const std::size_t round = t::TabOrder(WindowMain).size();
    // Forward last: the last field it passes is a percent field, whose mode would mean 50 %.
    for (const t::Key key : {t::Key::ShiftTab, t::Key::Tab}) {
        for (std::size_t i = 0; i < round; ++i) {
            t::PressKey(key);
            PassUntil([] { return false; }, 3);
        }
    }
    ASSERT_EQ(t::FocusedGadget(), GadgetPrefix) << "not a whole round";

    t::Click(GadgetStart);
    ASSERT_TRUE(PassUntil([&] { return FertigOpen(); })) << "no final message";
    ui::DismissMessageBoxes();
    ASSERT_TRUE(PassUntil([] { return !BatchRunActive(); }));
    EXPECT_EQ(jobtest::PictureSizeOf(dir.path() / "verkleinert" / "k-a.jpg"),
              (jobtest::PixelSize{640, 480}));
}

// A refusal carries the warning sign.
TEST_F(FinalMessageTest, ARefusalCarriesTheWarningSign) {
    ui::SetGadgetText(GadgetFolderTree, "");
    t::Click(GadgetStart);
    ASSERT_TRUE(PassUntil([] { return !t::OpenMessageBoxes().empty(); }));
    const auto boxes = t::OpenMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Bitte wählen Sie zuerst ein Verzeichnis aus.");
    EXPECT_TRUE(boxes[0].iconShown);
    EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Warning);
    ui::DismissMessageBoxes();
    ASSERT_TRUE(PassUntil([] { return !BatchRunActive() && t::OpenMessageBoxes().empty(); }));
}

}  // namespace
