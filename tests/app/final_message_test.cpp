// The end of a batch run as the user meets it: while the worker's "Fertig" box is open the main
// window keeps answering, and a close request on it dismisses the box, lets the worker end and
// ends the program without a second close. Rules that need no toolkit: run over the real one and
// over the fake back end; the boxes' look and the way by keyboard: final_message_look_test.cpp.
#include "app/event_loop.h"

#include "common/numbers.h"
#include "final_message_fixture.h"
#include "job/run.h"
#include "tests/job/job_fixtures.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

namespace t = ui::testing;

namespace {

TEST_F(FinalMessageTest, MainWindowAnswersAndACloseRequestEndsTheProgram) {
    jobtest::TempFolder dir;
    // The start button's click runs the batch on a thread of its own.
    StartRunOverOnePicture(dir);
    ASSERT_TRUE(PassUntil([&] { return FertigOpen(); })) << "no final message";
    EXPECT_TRUE(BatchRunActive());  // the worker waits for the box's OK
    EXPECT_FALSE(t::ModalWindowOpen());
    EXPECT_EQ(ui::GetGadgetText(GadgetProgressCount), "1 von 1");
    // A report: every picture got its copy.
    EXPECT_EQ(t::OpenMessageBoxes()[0].icon, ui::MessageIcon::Information);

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

// A refusal carries the warning sign.
TEST_F(FinalMessageTest, ARefusalCarriesTheWarningSign) {
    StartWithoutFolder();
    ASSERT_TRUE(PassUntil([] { return !t::OpenMessageBoxes().empty(); }));
    const auto boxes = t::OpenMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Bitte wählen Sie zuerst ein Verzeichnis aus.");
    EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Warning);
    ui::DismissMessageBoxes();
    ASSERT_TRUE(PassUntil([] { return !BatchRunActive() && t::OpenMessageBoxes().empty(); }));
}

}  // namespace
