// Cancelling a batch run: the progress window closes without a message after the pictures in
// hand, its list watched as the real toolkit takes the window down.
#include "job/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "common/numbers.h"
#include "job/engine.h"
#include "tests/job/job_fixtures.h"
#include "tests/job/run_fixture.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

namespace t = ui::testing;
using namespace jobtest;

namespace {

TEST(BatchRun, CancelClosesTheWindowWithoutMessageAfterThePicturesInHand) {
    TempFolder dir;
    constexpr int Pictures = 48;
    for (int i = 0; i < Pictures; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.jpg", i);
        WritePicture(dir.path() / name, PictureFormat::Jpeg, 900, 700);
    }
    OpenMainWindow(dir.folder());
    // The list as the window closes, read by the thread that closes it. Read from the main
    // thread's loop it could lag: the worker hands over its last lines and closes its window one
    // right after the other, and under Win32, where the window is the worker's own, nothing of
    // that passes through the main thread, which sees the list only when the worker next takes
    // its calls. The watch goes on while the window is open, just before the click.
    std::unique_ptr<t::ListAtClose> listAtClose;
    bool clicked = false;
    const BatchSeen seen = RunBatch([&](int listed) {
        if (!clicked && listed >= 2) {
            listAtClose = std::make_unique<t::ListAtClose>(WindowProgress, GadgetProgressList);
            t::Click(GadgetCancel);
            clicked = true;
        }
    });
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(listAtClose->watching());
    const int listedWhenClosed = listAtClose->lines();
    EXPECT_TRUE(seen.boxes.empty()) << seen.boxes[0].title;
    EXPECT_FALSE(seen.progressOpenAfter);
    ExpectStartButtonReset();
    EXPECT_EQ(JobStatus(), -1);
    // The run ends after the pictures already in flight; each of them is finished, written and
    // listed, and nothing after them is started. How many that is, counted from the click, is the
    // engine's bound (its own tests hold it exactly): the list is handed its lines in batches, so
    // what it shows at the click may lag the run by the lines of one hand-over.
    const std::vector<std::string> copies = NamesIn(dir.path() / "verkleinert");
    EXPECT_EQ(static_cast<int>(copies.size()), listedWhenClosed);
    EXPECT_LT(listedWhenClosed, Pictures);
    for (const std::string& name : copies)
        EXPECT_EQ(PictureSizeOf(dir.path() / "verkleinert" / name), (PixelSize{640, 480})) << name;
}

}  // namespace
