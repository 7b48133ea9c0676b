// RunResizeJob: reads the gadgets, refuses unsafe runs, and drives the engine with the progress
// window's list, count and cancel button; also the worker thread's start and its end at shutdown.
#include "job/run.h"

#include <thread>

#include "common/numbers.h"
#include "job/messages.h"
#include "job/options.h"
#include "job/plan.h"
#include "job/progress_feed.h"
#include "job/read_options.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/gui.h"

std::atomic<std::int32_t> JobStatus{0};
std::string JobTargetDir;
std::string JobTargetFile;

namespace {

// Set at shutdown; the run tests it wherever it tests a click on "Abbrechen".
std::atomic<bool> JobStopRequest{false};
// A batch run is working: set on the main thread before its thread starts, cleared by the
// thread as its last act, so a preview or a second start can never slip in between.
std::atomic<bool> BatchActive{false};
// The one batch worker; kept so that shutdown can wait for it. Should the process end some
// other way, a finished worker is joined and a working one let go, rather than aborting.
struct WorkerThread {
    std::thread thread;
    ~WorkerThread() {
        if (!thread.joinable())
            return;
        if (BatchActive)
            thread.detach();
        else
            thread.join();
    }
};
WorkerThread BatchWorker;
// The private temporary folder of the last preview run (main thread only).
std::string PreviewScratch;

// What the start and preview buttons show: no batch run; a batch run accepted but not yet past
// its checks; a batch run working.
enum class RunButtons { Idle, BatchStarting, BatchWorking };

// The one place that sets the two buttons, so that every end of a run leaves them alike.
void ShowRunButtons(RunButtons state) {
    const bool working = state == RunButtons::BatchWorking;
    ui::SetGadgetText(GadgetStart, std::string(working ? WaitText : StartButtonText));
    ui::DisableGadget(GadgetStart, working);
    ui::DisableGadget(GadgetPreview, state != RunButtons::Idle);
}

// A fresh private folder for the preview's copy; empty when none can be made.
std::string MakePreviewScratch() {
    RemovePreviewScratch();
    PreviewScratch = platform::MakeTempFolder("pixelquetscher").value_or("");
    return PreviewScratch;
}

}  // namespace

void RemovePreviewScratch() {
    if (PreviewScratch.empty())
        return;
    platform::RemoveTree(PreviewScratch);
    PreviewScratch.clear();
}

void OpenProgressWindow() {
    if (!ui::OpenWindow(WindowProgress, 400, 340, std::string(WaitText), ui::FrameTitleOnly))
        return;
    ui::ListGadget(GadgetProgressList, 10, 10, 380, 280);
    ui::ButtonGadget(GadgetCancel, 155, 300, 90, 30, "Abbrechen");
    ui::TextGadget(GadgetProgressCount, 10, 306, 140, 20, "", ui::TextLeft);
    ui::PollEvent();
}

// No pause after the event: the engine polls while it waits for its pool, and those waits pause
// the thread already. A further millisecond after each listed picture would leave a thread that
// has finished without its next picture; on a folder of small pictures that alone makes the
// window's run half again as slow as the batch command's.
void PollCancel() {
    if (ui::PollEvent() == ui::EventGadget && ui::EventGadgetNumber() == GadgetCancel)
        JobStatus = -1;
}

RunEnd RunResizeJobFor(int mode) {
    const bool batch = (mode & 0xff) == 0;
    JobStatus = 0;

    const std::string folder = ui::GetGadgetText(GadgetFolderTree);
    if (folder.empty()) {
        // Never fall back to the current folder: the user did not choose it.
        ui::MessageRequester(std::string(AppTitle), std::string(NoFolderText));
        return RunEnd::Refused;
    }
    RunPlan plan;
    plan.folder = folder;
    plan.prefix = ui::GetGadgetText(GadgetPrefix);
    if (batch) {
        plan.targetDir = folder + ui::GetGadgetText(GadgetTargetDir);
    } else {
        // The preview writes outside the user's folder, so it works in read-only folders and
        // leaves nothing behind there.
        const std::string scratch = MakePreviewScratch();
        if (scratch.empty()) {
            ShowRunButtons(RunButtons::Idle);  // as a preview run that found no picture
            return RunEnd::Finished;
        }
        plan.targetDir = platform::JoinPath(scratch, PreviewFolderName);
    }
    if (!CopiesOverSources(plan).empty()) {
        ui::MessageRequester(std::string(AppTitle), OverwriteText());
        return RunEnd::Refused;
    }
    JobTargetDir = plan.targetDir;

    if (batch) {
        ShowRunButtons(RunButtons::BatchWorking);
        OpenProgressWindow();
        ui::PollEvent();
        ui::Delay(1);
    }
    ReadJobOptions();

    EngineSettings settings;
    settings.options = JobOptions;
    settings.firstOnly = !batch;
    settings.threads = batch ? DefaultEngineThreads() : 1;
    ProgressFeed progress(GadgetProgressList, GadgetProgressCount);
    // "N von M" counts every file handled, loaded or not, so that it reaches M.
    int handled = 0;
    int total = 0;
    int notRead = 0;
    EngineHooks hooks;
    hooks.stopRequested = [] { return JobStatus == -1 || JobStopRequest; };
    hooks.poll = [&progress, batch] {
        if (batch)
            progress.FlushIfDue();
        PollCancel();
    };
    hooks.entryStarted = [](const std::string& copy) {
        JobStatus = 1;
        JobTargetFile = copy;
    };
    if (batch) {
        hooks.totalKnown = [&](int known) {
            total = known;
            progress.SetCount(ProgressCountText(handled, total));
        };
        hooks.pictureDone = [&](const PictureReport& report) {
            ++handled;
            total = report.total;
            progress.Add(report.source, ProgressCountText(handled, total));
        };
        hooks.notLoaded = [&](const std::string& /*source*/, const auto&... /*why*/) {
            ++handled;
            ++notRead;
            progress.SetCount(ProgressCountText(handled, total));
        };
    }
    const EngineResult result = RunEngine(plan, settings, hooks);
    if (batch)
        progress.Flush();  // every picture done is listed before the window closes

    if (result.end == RunEnd::Refused) {
        // The folder changed between the check above and the engine's own.
        if (batch)
            ui::CloseWindow(WindowProgress);
        ui::MessageRequester(std::string(AppTitle), OverwriteText());
        ShowRunButtons(RunButtons::Idle);
        return result.end;
    }
    if (result.end == RunEnd::Stopped) {
        ui::CloseWindow(WindowProgress);
        ShowRunButtons(RunButtons::Idle);
        return result.end;
    }
    if (JobStatus != -1)
        JobStatus = 0;
    if (batch) {
        ui::MessageRequester(std::string(FinishedTitle),
                             FinalText(JobTargetDir, result.failedSaves, notRead));
        ui::CloseWindow(WindowProgress);
    } else if (!result.copy.empty()) {
        return result.end;  // the preview shows the copy; the buttons are not touched
    }
    ShowRunButtons(RunButtons::Idle);
    return result.end;
}

void RunResizeJob(int mode) {
    RunResizeJobFor(mode);
}

bool StartBatchRun() {
    if (BatchActive)
        return false;
    if (BatchWorker.thread.joinable())
        BatchWorker.thread.join();  // the last run's thread has ended already
    JobStopRequest = false;
    BatchActive = true;
    ShowRunButtons(RunButtons::BatchStarting);
    try {
        BatchWorker.thread = std::thread([] {
            RunResizeJob(0);
            ShowRunButtons(RunButtons::Idle);  // also after a refusal, which leaves them alone
            BatchActive = false;
        });
    } catch (const std::system_error&) {
        BatchActive = false;
        ShowRunButtons(RunButtons::Idle);
        return false;
    }
    return true;
}

bool BatchRunActive() {
    return BatchActive;
}

void EndBatchRunForShutdown() {
    JobStopRequest = true;
    // The worker's window calls are carried out by this thread, so it must keep taking events.
    while (BatchActive) {
        ui::DismissMessageBoxes();
        ui::PollEvent();
        ui::Delay(1);
    }
    if (BatchWorker.thread.joinable())
        BatchWorker.thread.join();
    JobStopRequest = false;  // nothing is left to stop
}
