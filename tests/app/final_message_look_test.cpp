// The end of a batch run with the real toolkit: the final message and the progress window in the
// windows' one typeface, and a run chosen by keyboard.
#include "app/event_loop.h"

#include "common/numbers.h"
#include "final_message_fixture.h"
#include "job/run.h"
#include "tests/job/job_fixtures.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace t = ui::testing;

namespace {

TEST_F(FinalMessageTest, TheBoxAndTheProgressWindowSpeakInTheOneTypeface) {
    jobtest::TempFolder dir;
    StartRunOverOnePicture(dir);
    ASSERT_TRUE(PassUntil([&] { return FertigOpen(); })) << "no final message";

    // The box and the progress window behind it speak in the windows' one typeface.
    const t::FontInfo boxFont = t::OpenMessageBoxes()[0].font;
    EXPECT_EQ(boxFont.family, ui::GuiFace);
    EXPECT_NEAR(boxFont.points, ui::GuiPoints, 0.01);
    EXPECT_FALSE(boxFont.bold);
    EXPECT_TRUE(t::OpenMessageBoxes()[0].iconShown);
    for (int gadget : {GadgetProgressList, GadgetCancel, GadgetProgressCount}) {
        SCOPED_TRACE(gadget);
        const t::FontInfo font = t::GadgetFont(gadget);
        EXPECT_EQ(font.family, ui::GuiFace);
        EXPECT_NEAR(font.points, ui::GuiPoints, 0.01);
        EXPECT_TRUE(t::GadgetTextFits(gadget));
    }

    ui::DismissMessageBoxes();
    ASSERT_TRUE(PassUntil([] { return !BatchRunActive(); }));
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

// The warning sign of a refusal shows beside its text.
TEST_F(FinalMessageTest, ARefusalShowsItsSign) {
    StartWithoutFolder();
    ASSERT_TRUE(PassUntil([] { return !t::OpenMessageBoxes().empty(); }));
    EXPECT_TRUE(t::OpenMessageBoxes()[0].iconShown);
    ui::DismissMessageBoxes();
    ASSERT_TRUE(PassUntil([] { return !BatchRunActive() && t::OpenMessageBoxes().empty(); }));
}

}  // namespace
