// Test support for the batch run's window tests: the run on a worker thread while the main thread
// keeps its loop going, and what the main thread saw meanwhile.
#pragma once

#include "app/main_window.h"
#include "common/numbers.h"
#include "job/run.h"
#include "tests/support/ui_environment.h"
#include "tests/ui/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace jobtest {

// What the main thread saw while a batch run worked on its own thread.
struct BatchSeen {
    std::vector<ui::testing::MessageBoxInfo> boxes;  // every box, confirmed as soon as it showed
    std::vector<std::string> list;                   // the progress list when the final box showed
    std::string count;                               // "N von M" then
    std::string startText;                           // the start button then
    bool startEnabled = true;
    bool previewEnabled = true;
    bool progressOpenAfter = false;
};

// Runs the batch run (RunResizeJob(RunMode::Batch)) on a worker thread; `whileRunning` is called on
// the main thread on every pass of its loop with the number of lines listed so far. The bound is
// for a run that hangs: under ThreadSanitizer on a busy machine the 150 pictures below took over a
// minute.
inline BatchSeen RunBatch(const std::function<void(int listed)>& whileRunning = {}) {
    BatchSeen seen;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        RunResizeJob(RunMode::Batch);
        done = true;
    });
    const bool ended = PumpUntil(
        [&] { return done.load(); },
        [&] {
            if (whileRunning && ui::testing::IsWindowOpen(WindowProgress))
                whileRunning(ui::testing::CountGadgetItems(GadgetProgressList));
            const auto boxes = ui::testing::OpenMessageBoxes();
            if (boxes.empty())
                return;
            for (const auto& box : boxes)
                seen.boxes.push_back(box);
            if (ui::testing::IsWindowOpen(WindowProgress)) {
                seen.list.clear();
                for (int i = 0; i < ui::testing::CountGadgetItems(GadgetProgressList); ++i)
                    seen.list.push_back(ui::testing::GetGadgetItemText(GadgetProgressList, i));
                seen.count = ui::GetGadgetText(GadgetProgressCount);
            }
            seen.startText = ui::GetGadgetText(GadgetStart);
            seen.startEnabled = ui::testing::IsGadgetEnabled(GadgetStart);
            seen.previewEnabled = ui::testing::IsGadgetEnabled(GadgetPreview);
            ui::DismissMessageBoxes();
        },
        240);
    if (!ended)
        ui::DismissMessageBoxes();
    worker.join();
    EXPECT_TRUE(ended) << "the batch run did not end";
    seen.progressOpenAfter = ui::testing::IsWindowOpen(WindowProgress);
    return seen;
}

inline void ExpectStartButtonReset() {
    EXPECT_EQ(ui::GetGadgetText(GadgetStart), "Los geht's");
    EXPECT_TRUE(ui::testing::IsGadgetEnabled(GadgetStart));
    EXPECT_TRUE(ui::testing::IsGadgetEnabled(GadgetPreview));
}

}  // namespace jobtest
