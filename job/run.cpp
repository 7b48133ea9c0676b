// The batch run and the preview run: read the gadgets, refuse unsafe runs, and drive the engine
// (the batch run with the progress window's list, count and cancel button); also the worker
// thread's start and its end at shutdown.
#include "job/run.h"

#include <mutex>
#include <thread>

#include "common/numbers.h"
#include "job/fate.h"
#include "job/messages.h"
#include "job/options.h"
#include "job/plan.h"
#include "job/progress_feed.h"
#include "job/read_options.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/gui.h"

std::atomic<std::int32_t> JobStatus{0};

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
// The pictures handed over on the command line: set on the main thread, read by the batch
// run's thread as it starts.
struct {
    std::mutex lock;
    std::string folder;
    std::set<std::string> names;
} HandedOver;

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

void HandOverPictures(const std::string& folder, std::set<std::string> names) {
    const std::lock_guard<std::mutex> hold(HandedOver.lock);
    HandedOver.folder = names.empty() ? std::string() : folder;
    HandedOver.names = std::move(names);
}

bool ForgetHandedOverPictures() {
    const std::lock_guard<std::mutex> hold(HandedOver.lock);
    const bool any = !HandedOver.names.empty();
    HandedOver.folder.clear();
    HandedOver.names.clear();
    return any;
}

std::set<std::string> HandedOverPictures(const std::string& folder) {
    const std::lock_guard<std::mutex> hold(HandedOver.lock);
    if (folder.empty() || folder != HandedOver.folder)
        return {};
    return HandedOver.names;
}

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

namespace {

// The folder tree's folder, or a message box and nothing: a run never falls back to the current
// folder, which the user did not choose.
std::string SelectedFolder() {
    std::string folder = ui::GetGadgetText(GadgetFolderTree);
    if (folder.empty())
        ui::MessageRequester(std::string(AppTitle), std::string(NoFolderText),
                             ui::MessageIcon::Warning);
    return folder;
}

// Engine settings of a run from the main window's options as they stand now.
EngineSettings SettingsFromWindow(bool batch) {
    ReadJobOptions();
    EngineSettings settings;
    settings.options = JobOptions;
    settings.firstOnly = !batch;
    settings.threads = batch ? DefaultEngineThreads() : 1;
    return settings;
}

EngineHooks CancelHooks() {
    EngineHooks hooks;
    hooks.stopRequested = [] { return JobStatus == -1 || JobStopRequest; };
    hooks.entryStarted = [](const std::string&) { JobStatus = 1; };
    return hooks;
}

}  // namespace

RunEnd RunBatchJob() {
    JobStatus = 0;
    const std::string folder = SelectedFolder();
    if (folder.empty())
        return RunEnd::Refused;
    // A target name from an older settings file may point anywhere; the field keeps it so the
    // user sees what to change.
    const std::string targetName = ui::GetGadgetText(GadgetTargetDir);
    if (!TargetNameStaysInside(targetName)) {
        ui::MessageRequester(std::string(AppTitle), OutsideTargetText(), ui::MessageIcon::Warning);
        return RunEnd::Refused;
    }
    RunPlan plan = FolderRunPlan(folder, targetName, ui::GetGadgetText(GadgetPrefix));
    if (const std::string refusal = NameFaultText(targetName, plan.prefix); !refusal.empty()) {
        ui::MessageRequester(std::string(AppTitle), refusal, ui::MessageIcon::Warning);
        return RunEnd::Refused;
    }
    plan.pictures = HandedOverPictures(folder);
    if (!CopiesOverSources(plan).empty()) {
        ui::MessageRequester(std::string(AppTitle), OverwriteText(), ui::MessageIcon::Warning);
        return RunEnd::Refused;
    }

    ShowRunButtons(RunButtons::BatchWorking);
    OpenProgressWindow();
    ui::PollEvent();
    ui::Delay(1);
    const EngineSettings settings = SettingsFromWindow(true);

    ProgressFeed progress(GadgetProgressList, GadgetProgressCount);
    // "N von M" counts every file handled, loaded or not, so that it reaches M. Every file that
    // got no complete copy is listed with its reason, so the user can find it.
    int handled = 0;
    int total = 0;
    EngineHooks hooks = CancelHooks();
    hooks.poll = [&progress] {
        progress.FlushIfDue();
        PollCancel();
    };
    hooks.totalKnown = [&](int known) {
        total = known;
        progress.SetCount(ProgressCountText(handled, total));
    };
    hooks.pictureDone = [&](const PictureReport& picture) {
        ++handled;
        total = picture.total;
        FileReport report;
        report.source = picture.source;
        report.fate = picture.saved ? FileFate::Written : FileFate::NotSaved;
        report.saveError = picture.saveError;
        report.incomplete = picture.incomplete;
        progress.Add(IsCompleteCopy(report) ? report.source : ProgressLine(report),
                     ProgressCountText(handled, total));
    };
    hooks.notLoaded = [&](const std::string& source, const std::string&, image::LoadOutcome why) {
        ++handled;
        FileReport report;
        report.source = source;
        report.fate = FileFate::NotLoaded;
        report.load = why;
        progress.Add(ProgressLine(report), ProgressCountText(handled, total));
    };
    const EngineResult result = RunEngine(plan, settings, hooks);
    progress.Flush();  // every file handled is listed before the window closes

    switch (result.end) {
        case RunEnd::Refused:  // the folder changed between the check above and the engine's own
            ui::CloseWindow(WindowProgress);
            ui::MessageRequester(std::string(AppTitle), OverwriteText(), ui::MessageIcon::Warning);
            break;
        case RunEnd::NoTarget:
            ui::CloseWindow(WindowProgress);
            ui::MessageRequester(std::string(AppTitle),
                                 NoTargetText(plan.targetDir, result.targetError),
                                 ui::MessageIcon::Warning);
            break;
        case RunEnd::Stopped:
            ui::CloseWindow(WindowProgress);
            break;
        case RunEnd::Failed:
            ui::CloseWindow(WindowProgress);
            ui::MessageRequester(std::string(AppTitle), result.failure, ui::MessageIcon::Warning);
            break;
        case RunEnd::Finished: {
            if (JobStatus != -1)
                JobStatus = 0;
            // Nothing to work on: said as the preview says it (the engine has taken away the
            // target folder it made).
            const RunCounts counts{result.written(), result.failedSaves, result.notLoaded,
                                   result.incomplete};
            // A report when every picture got its whole copy; a warning when any did not, or
            // when nothing was written.
            const bool whole = counts.written > 0 && counts.failedSaves == 0 &&
                               counts.notRead == 0 && counts.incomplete == 0;
            ui::MessageRequester(
                std::string(FinishedTitle),
                result.total == 0 ? std::string(NoPicturesText) : FinalText(plan.targetDir, counts),
                whole || result.total == 0 ? ui::MessageIcon::Information
                                           : ui::MessageIcon::Warning);
            ui::CloseWindow(WindowProgress);
            break;
        }
    }
    ShowRunButtons(RunButtons::Idle);
    return result.end;
}

PreviewRun RunPreviewJob() {
    JobStatus = 0;
    PreviewRun run;
    const std::string folder = SelectedFolder();
    if (folder.empty()) {
        run.end = RunEnd::Refused;
        return run;
    }
    // The preview writes outside the user's folder, so it works in read-only folders and leaves
    // nothing behind there.
    const std::string scratch = MakePreviewScratch();
    if (scratch.empty()) {
        ShowRunButtons(RunButtons::Idle);  // as a preview run that found no picture
        return run;
    }
    const RunPlan plan{folder, platform::JoinPath(scratch, PreviewFolderName),
                       ui::GetGadgetText(GadgetPrefix), HandedOverPictures(folder)};
    if (const std::string refusal = NameFaultText({}, plan.prefix); !refusal.empty()) {
        ui::MessageRequester(std::string(AppTitle), refusal, ui::MessageIcon::Warning);
        run.end = RunEnd::Refused;
        return run;
    }
    if (!CopiesOverSources(plan).empty()) {
        ui::MessageRequester(std::string(AppTitle), OverwriteText(), ui::MessageIcon::Warning);
        run.end = RunEnd::Refused;
        return run;
    }
    EngineHooks hooks = CancelHooks();
    hooks.poll = PollCancel;
    const EngineResult result = RunEngine(plan, SettingsFromWindow(false), hooks);
    if (result.end == RunEnd::Refused) {
        ui::MessageRequester(std::string(AppTitle), OverwriteText(), ui::MessageIcon::Warning);
        ShowRunButtons(RunButtons::Idle);
        run.end = RunEnd::Refused;
        return run;
    }
    if (result.end == RunEnd::Failed)
        ui::MessageRequester(std::string(AppTitle), result.failure, ui::MessageIcon::Warning);
    if (JobStatus != -1)
        JobStatus = 0;
    run.end = result.end;
    run.copy = result.copy;
    if (run.copy.empty())
        ShowRunButtons(RunButtons::Idle);  // the preview shows a copy; the buttons are not touched
    return run;
}

void RunResizeJob(int mode) {
    if ((mode & 0xff) == 0)
        RunBatchJob();
    else
        RunPreviewJob();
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
            // The engine keeps its own failures; what escapes the window's side of the run
            // (its gadgets' texts without memory, say) ends the run with a message, never the
            // program.
            try {
                RunBatchJob();
            } catch (...) {
                try {
                    ui::CloseWindow(WindowProgress);
                    ui::MessageRequester(std::string(AppTitle), RunFailedText,
                                         ui::MessageIcon::Warning);
                } catch (...) {
                    // Not even the message could be shown; the buttons still come back below.
                }
            }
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
    // The worker's calls on the main window (and with Qt all its window calls) are carried out by
    // this thread, so it must keep taking events.
    while (BatchActive) {
        ui::DismissMessageBoxes();
        ui::PollEvent();
        ui::Delay(1);
    }
    if (BatchWorker.thread.joinable())
        BatchWorker.thread.join();
    JobStopRequest = false;  // nothing is left to stop
}
