// The batch run and the preview run: read the gadgets, refuse unsafe runs, and drive the engine
// (the batch run with the progress window's list, count and cancel button); also the worker
// thread's start and its end at shutdown.
#include "job/run.h"

#include <atomic>
#include <mutex>
#include <optional>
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

namespace {

// Where a window's run stands, and whether it was asked to stop: by "Abbrechen" or at shutdown.
enum class RunState : std::int8_t { Ended, Working, Cancelled, ShuttingDown };

// The one control object of the window's runs (one at a time): the progress window's cancel,
// the shutdown's stop and the run's state in one value, so that no request is lost between them.
class RunControl {
  public:
    // A run starts: a cancel of the last run is forgotten, a shutdown's stop is kept.
    void Start() { Leave(RunState::ShuttingDown, RunState::Ended); }
    // A picture is taken in hand, unless a stop was asked for.
    void EntryStarted() { Move(RunState::Ended, RunState::Working); }
    // A click on "Abbrechen".
    void Cancel() { Leave(RunState::ShuttingDown, RunState::Cancelled); }
    // The run ended by itself; a stop asked for stays.
    void Ended() { Move(RunState::Working, RunState::Ended); }
    bool StopRequested() const {
        const RunState state = state_.load();
        return state == RunState::Cancelled || state == RunState::ShuttingDown;
    }
    // Shutdown: every run from now on stops before its next picture, until Reset.
    void StopForShutdown() { state_ = RunState::ShuttingDown; }
    // A new batch run is accepted; nothing is left to stop.
    void Reset() { state_ = RunState::Ended; }
    std::int32_t Status() const {
        switch (state_.load()) {
            case RunState::Working:
                return 1;
            case RunState::Cancelled:
            case RunState::ShuttingDown:
                return -1;
            case RunState::Ended:
                break;
        }
        return 0;
    }

  private:
    // Sets `to` where the state is `from`.
    void Move(RunState from, RunState to) {
        RunState state = from;
        state_.compare_exchange_strong(state, to);
    }
    // Sets `to` unless the state is `keep` (or already `to`).
    void Leave(RunState keep, RunState to) {
        RunState state = state_.load();
        while (state != keep && state != to && !state_.compare_exchange_weak(state, to)) {
        }
    }
    std::atomic<RunState> state_{RunState::Ended};
};
RunControl Control;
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
        Control.Cancel();
}

std::int32_t JobStatus() {
    return Control.Status();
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
    hooks.stopRequested = [] { return Control.StopRequested(); };
    hooks.entryStarted = [](const std::string&) { Control.EntryStarted(); };
    return hooks;
}

}  // namespace

namespace {

// The shown warning of a refused run.
void Warn(const std::string& text) {
    ui::MessageRequester(std::string(AppTitle), text, ui::MessageIcon::Warning);
}

// The plan of a batch run over the selected folder, or a warning and nothing when the run is
// refused before anything is written.
std::optional<RunPlan> CheckedBatchPlan() {
    const std::string folder = SelectedFolder();
    if (folder.empty())
        return std::nullopt;
    // A target name from an older settings file may point anywhere; the field keeps it so the
    // user sees what to change.
    const std::string targetName = ui::GetGadgetText(GadgetTargetDir);
    if (!TargetNameStaysInside(targetName)) {
        Warn(OutsideTargetText());
        return std::nullopt;
    }
    RunPlan plan = FolderRunPlan(folder, targetName, ui::GetGadgetText(GadgetPrefix));
    if (const std::string refusal = NameFaultText(targetName, plan.prefix); !refusal.empty()) {
        Warn(refusal);
        return std::nullopt;
    }
    plan.pictures = HandedOverPictures(folder);
    if (!CopiesOverSources(plan).empty()) {
        Warn(OverwriteText());
        return std::nullopt;
    }
    return plan;
}

// The engine's run with the progress window: every file handled is listed with "N von M", those
// that got no complete copy with their reason, so the user can find them.
EngineResult RunWithProgress(const RunPlan& plan) {
    OpenProgressWindow();
    ui::PollEvent();
    ui::Delay(1);
    const EngineSettings settings = SettingsFromWindow(true);

    ProgressFeed progress(GadgetProgressList, GadgetProgressCount);
    // "N von M" counts every file handled, loaded or not, so that it reaches M.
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
    hooks.fileDone = [&](const FileReport& report) {
        ++handled;
        progress.Add(IsCompleteCopy(report) ? report.source : ProgressLine(report),
                     ProgressCountText(handled, total));
    };
    const EngineResult result = RunEngine(plan, settings, hooks);
    progress.Flush();  // every file handled is listed before the window closes
    return result;
}

// The final message of a run that went through: a report when every picture got its whole
// copy; a warning when any did not, or when nothing was written. Nothing to work on is said as
// the preview says it (the engine has taken away the target folder it made).
void ShowFinalMessage(const RunPlan& plan, const EngineResult& result) {
    const RunCounts counts{result.written(), result.failedSaves, result.notLoaded,
                           result.incomplete};
    const bool whole = counts.written > 0 && counts.failedSaves == 0 && counts.notRead == 0 &&
                       counts.incomplete == 0;
    ui::MessageRequester(
        std::string(FinishedTitle),
        result.total == 0 ? std::string(NoPicturesText) : FinalText(plan.targetDir, counts),
        whole || result.total == 0 ? ui::MessageIcon::Information : ui::MessageIcon::Warning);
}

// How a batch run ended, shown; the progress window is closed.
void ShowBatchEnd(const RunPlan& plan, const EngineResult& result) {
    switch (result.end) {
        case RunEnd::Refused:  // the folder changed between the check above and the engine's own
            ui::CloseWindow(WindowProgress);
            Warn(OverwriteText());
            break;
        case RunEnd::NoTarget:
            ui::CloseWindow(WindowProgress);
            Warn(NoTargetText(plan.targetDir, result.unwritable.front().why));
            break;
        case RunEnd::Stopped:
            ui::CloseWindow(WindowProgress);
            break;
        case RunEnd::Failed:
            ui::CloseWindow(WindowProgress);
            Warn(result.failure);
            break;
        case RunEnd::Finished:
            Control.Ended();
            ShowFinalMessage(plan, result);
            ui::CloseWindow(WindowProgress);
            break;
    }
}

// Whether a preview run's plan is refused before anything is written: a prefix that no name may
// hold, or a copy that would replace a picture of the folder; a warning says which.
bool PreviewRefused(const RunPlan& plan) {
    if (const std::string refusal = NameFaultText({}, plan.prefix); !refusal.empty()) {
        Warn(refusal);
        return true;
    }
    if (!CopiesOverSources(plan).empty()) {
        Warn(OverwriteText());
        return true;
    }
    return false;
}

// How the engine's preview run ended, shown where it was refused or failed. The buttons come back
// when there is no copy to show; while one is shown they are not touched.
PreviewRun ShowPreviewEnd(const EngineResult& result) {
    if (result.end == RunEnd::Refused) {  // the folder changed between the check and the engine's
        Warn(OverwriteText());
        ShowRunButtons(RunButtons::Idle);
        return {RunEnd::Refused, {}};
    }
    if (result.end == RunEnd::Failed)
        Warn(result.failure);
    Control.Ended();
    const PreviewRun run{result.end, result.copy};
    if (run.copy.empty())
        ShowRunButtons(RunButtons::Idle);
    return run;
}

}  // namespace

RunEnd RunBatchJob() {
    Control.Start();
    const std::optional<RunPlan> plan = CheckedBatchPlan();
    if (!plan)
        return RunEnd::Refused;
    ShowRunButtons(RunButtons::BatchWorking);
    const EngineResult result = RunWithProgress(*plan);
    ShowBatchEnd(*plan, result);
    ShowRunButtons(RunButtons::Idle);
    return result.end;
}

PreviewRun RunPreviewJob() {
    Control.Start();
    const std::string folder = SelectedFolder();
    if (folder.empty())
        return {RunEnd::Refused, {}};
    // The preview writes outside the user's folder, so it works in read-only folders and leaves
    // nothing behind there.
    const std::string scratch = MakePreviewScratch();
    if (scratch.empty()) {
        ShowRunButtons(RunButtons::Idle);  // as a preview run that found no picture
        return {};
    }
    const RunPlan plan{folder, platform::JoinPath(scratch, PreviewFolderName),
                       ui::GetGadgetText(GadgetPrefix), HandedOverPictures(folder)};
    if (PreviewRefused(plan))
        return {RunEnd::Refused, {}};
    EngineHooks hooks = CancelHooks();
    hooks.poll = PollCancel;
    return ShowPreviewEnd(RunEngine(plan, SettingsFromWindow(false), hooks));
}

void RunResizeJob(RunMode mode) {
    if (mode == RunMode::Batch)
        RunBatchJob();
    else
        RunPreviewJob();
}

bool StartBatchRun() {
    if (BatchActive)
        return false;
    if (BatchWorker.thread.joinable())
        BatchWorker.thread.join();  // the last run's thread has ended already
    Control.Reset();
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
    Control.StopForShutdown();
    // The worker's calls on the main window (and with Qt all its window calls) are carried out by
    // this thread, so it must keep taking events.
    while (BatchActive) {
        ui::DismissMessageBoxes();
        ui::PollEvent();
        ui::Delay(1);
    }
    if (BatchWorker.thread.joinable())
        BatchWorker.thread.join();
    Control.Reset();  // nothing is left to stop
}
