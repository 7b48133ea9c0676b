// Test fixture: the main window as at start-up, run by the program's loop passes until a
// condition holds, and the batch run's final message box.
#pragma once

#include "app/event_loop.h"
#include "main_window_fixture.h"
#include "tests/job/job_fixtures.h"
#include "tests/ui/driver.h"

#include <functional>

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
    // A folder holding one small picture, chosen in the window with the 640 x 480 preset, and
    // the user's click on the start button.
    void StartRunOverOnePicture(const jobtest::TempFolder& dir) {
        jobtest::WritePicture(dir.path() / "a.jpg", PictureFormat::Jpeg, 64, 48);
        ui::SetGadgetText(GadgetFolderTree, dir.folder());
        ui::SetGadgetState(GadgetPreset640, 1);
        ui::testing::UserClick(GadgetStart);
    }
    // A start without a folder: the run is refused with a message box.
    void StartWithoutFolder() {
        ui::SetGadgetText(GadgetFolderTree, "");
        ui::testing::Click(GadgetStart);
    }
    bool FertigOpen() const {
        const auto boxes = ui::testing::OpenMessageBoxes();
        return boxes.size() == 1 && boxes[0].title == "Fertig";
    }
    EventLoopState loop_;
};
