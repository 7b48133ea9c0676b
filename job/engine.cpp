// The batch engine: pictures in pass order and listing order, each read, loaded and scaled, and
// saved by the picture pool (its threads or the caller alone), reported in listing order.
#include "job/engine.h"

#include <algorithm>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "image/codec.h"
#include "image/load.h"
#include "job/in_order.h"
#include "job/messages.h"
#include "job/picture_pool.h"
#include "platform/files.h"
#include "platform/paths.h"

PictureOutcome ProcessPicture(const std::string& source, const std::string& copy,
                              PictureFormat format, const ResizeOptions& options,
                              MemoryBudget& budget, const std::function<void()>& beforeSave) {
    PictureOutcome outcome;
    // Declared before the picture, so that its memory is given back after the picture's.
    std::optional<MemoryBudget::Reservation> held;
    const image::MemoryReserve reserve = [&](std::uint64_t bytes) {
        // Refused with what it holds (the file's bytes, still in memory) kept until it is given
        // up; else the new reservation replaces the old one, which is let go first, so that no
        // thread waits while holding memory that another waits for.
        if (bytes > budget.total())
            return false;
        held.reset();
        held = budget.Acquire(bytes);
        return held.has_value();
    };
    Picture picture;
    outcome.load = image::LoadScaledFile(
        source,
        [&options](int width, int height) {
            const TargetSize target = ComputeTargetSizeFor(options, width, height);
            return image::Size{target.width, target.height};
        },
        options.scaleMode, image::DefaultLimits(), picture, &outcome.incomplete, reserve);
    if (!outcome.loaded())
        return outcome;
    if (beforeSave)
        beforeSave();
    outcome.width = picture.width();
    outcome.height = picture.height();
    outcome.saved =
        image::EncodeFile(picture, format, options.jpegQuality, copy, &outcome.saveError);
    return outcome;
}

namespace {

bool Stop(const EngineHooks& hooks) {
    return hooks.stopRequested && hooks.stopRequested();
}

void Poll(const EngineHooks& hooks) {
    if (hooks.poll)
        hooks.poll();
}

// A file of the run in hand: its report so far, and the format its copy is written in.
struct RunFile {
    FileReport report;
    PictureFormat format = PictureFormat::Jpeg;
};

// What the work on a picture gives its file's report: the one way an outcome becomes a report.
void TakeOutcome(FileReport& report, const PictureOutcome& outcome) {
    if (!outcome.loaded()) {
        report.fate = FileFate::NotLoaded;
        report.load = outcome.load;
        return;
    }
    report.sized = true;
    report.width = outcome.width;
    report.height = outcome.height;
    report.fate = outcome.saved ? FileFate::Written : FileFate::NotSaved;
    report.saveError = outcome.saveError;
    report.incomplete = outcome.saved && outcome.incomplete;
}

// The target folders a run made; those still empty at its end are removed again, however it
// ended. A folder the run made and nothing went into (no picture found, none written, stopped
// early) would only be one more thing for the user to clear away. One that was there before
// stays, and so does one that holds anything.
struct MadeFolders {
    std::vector<std::string> folders;
    ~MadeFolders() {
        for (const std::string& folder : folders)
            platform::RemoveEmptyFolder(folder);
    }
};

// Makes the target folder `dir` (an existing one is used) and clears what an earlier run left
// there when it was killed in the middle of writing a copy; None when files can be written there.
platform::WriteError PrepareTarget(const std::string& dir, MadeFolders& made) {
    bool madeHere = false;
    const platform::WriteError error = platform::PrepareWritableFolder(dir, &madeHere);
    if (madeHere)
        made.folders.push_back(dir);
    if (error == platform::WriteError::None)
        platform::RemoveAbandonedHiddenFiles(dir);
    return error;
}

// The files of a run handed to the picture pool and their reports taken back in the order the
// run reached them, counted into `result`.
class FileWork {
  public:
    FileWork(const EngineSettings& settings, const EngineHooks& hooks, EngineResult& result)
        : settings_(settings),
          hooks_(hooks),
          result_(result),
          budget_(settings.memoryBytes),
          pool_(Threads(settings) > 1 ? Threads(settings) : 0),
          work_(pool_, hooks.poll,
                [this](RunFile& file, const auto& outcome) { return HandOn(file, outcome); }) {}

    // Adds a file to be worked on, or one already settled (`work` false): it is reported in its
    // turn. True once a firstOnly run has its picture.
    bool Add(RunFile file, bool work) {
        if (!work)
            return work_.Add(std::move(file), {});
        if (hooks_.entryStarted)
            hooks_.entryStarted(file.report.copy);
        // Alone, the run's own thread works and may poll between load and save; workers never
        // call a hook.
        const bool alone = pool_.threads() == 0;
        PicturePool::Work picture = [source = file.report.source, copy = file.report.copy,
                                     format = file.format, &options = settings_.options,
                                     &budget = budget_,
                                     beforeSave = alone ? hooks_.poll : std::function<void()>()] {
            return ProcessPicture(source, copy, format, options, budget, beforeSave);
        };
        return work_.Add(std::move(file), std::move(picture));
    }
    // The pictures in hand are finished and reported.
    void Finish() { work_.Finish(); }

  private:
    // One thread works on the calling thread itself (the pool gets none), as does a pool whose
    // threads fail to start.
    static int Threads(const EngineSettings& settings) {
        return settings.firstOnly ? 1 : std::max(settings.threads, 1);
    }

    // A file's turn: its outcome counted and reported; true ends a firstOnly run.
    bool HandOn(RunFile& file, const std::optional<PictureOutcome>& outcome) {
        FileReport& report = file.report;
        if (outcome)
            TakeOutcome(report, *outcome);
        if (report.fate == FileFate::NotLoaded)
            ++result_.notLoaded;
        if (settings_.firstOnly && report.sized) {
            result_.copy = report.copy;
            result_.listed = 1;
            result_.failedSaves = report.fate == FileFate::Written ? 0 : 1;
            return true;
        }
        if (report.sized) {
            ++result_.listed;
            if (report.fate != FileFate::Written)
                ++result_.failedSaves;
            else if (report.incomplete)
                ++result_.incomplete;
        }
        if (hooks_.fileDone)
            hooks_.fileDone(report);
        if (report.sized)
            Poll(hooks_);
        return false;
    }

    const EngineSettings& settings_;
    const EngineHooks& hooks_;
    EngineResult& result_;
    // The budget outlives the pool, whose threads finish the pictures in hand as it ends (also
    // when a hook's failure ends the run).
    MemoryBudget budget_;
    PicturePool pool_;
    InOrderWork<RunFile> work_;
};

}  // namespace

int DefaultEngineThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 16u));
}

namespace {

// The files of a pass's listing that the plan takes, with their copies' paths. The namer sees
// every name, so the copies taken keep the names a run over the whole folder gives them.
std::vector<RunFile> TakenFiles(const RunPlan& plan, const JobPass& pass,
                                const std::vector<std::string>& names, CopyNamer& namer) {
    std::vector<RunFile> files;
    for (const std::string& name : names) {
        std::string copy = namer.Path(pass, name);
        if (PlanTakes(plan, name)) {
            RunFile file;
            file.report.source = plan.folder + name;
            file.report.copy = std::move(copy);
            file.format = pass.format;
            files.push_back(std::move(file));
        }
    }
    return files;
}

int CountTaken(const RunPlan& plan, const std::vector<std::string>& names) {
    return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
        return PlanTakes(plan, name);
    }));
}

void SetTotal(EngineResult& result, const EngineHooks& hooks, int total) {
    result.total = total;
    if (hooks.totalKnown)
        hooks.totalKnown(total);
}

// One listing of the folder serves the overwrite guard and the count shown while the run works;
// false when a copy would replace a source. `expected` gets each pass's count.
bool GuardAndCount(const RunPlan& plan, const EngineHooks& hooks, EngineResult& result,
                   int (&expected)[JobPasses.size()]) {
    const SourceListing before = ListSources(plan.folder);
    if (!CopiesOverSources(plan, before).empty()) {
        result.end = RunEnd::Refused;
        return false;
    }
    int total = 0;
    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        expected[p] = CountTaken(plan, before[p]);
        total += expected[p];
    }
    SetTotal(result, hooks, total);
    return true;
}

// One pass over the folder on its listing taken now; false when the run ends in it (a stop, or a
// firstOnly run that has its picture).
bool RunPass(const RunPlan& plan, const JobPass& pass, int expected, CopyNamer& namer,
             FileWork& work, const EngineHooks& hooks, EngineResult& result) {
    // Copies written into the listed folder during this pass are not in this listing. (A copy's
    // name ends as its source's, or in ".jpg" in the last pass, so copies of an earlier pass still
    // in flight never match this pass's patterns.)
    std::vector<RunFile> files = TakenFiles(plan, pass, ListPass(plan.folder, pass), namer);
    const int count = static_cast<int>(files.size());
    if (count != expected)
        SetTotal(result, hooks, result.total + count - expected);
    // Asked before each entry and once more at the listing's end.
    for (std::size_t i = 0;; ++i) {
        if (Stop(hooks)) {
            work.Finish();
            result.end = RunEnd::Stopped;
            return false;
        }
        if (i == files.size())
            return true;
        if (work.Add(std::move(files[i]), true))
            return false;
    }
}

// The folder run, filling in `result` as it goes so that a failure keeps what was counted.
void RunPasses(const RunPlan& plan, const EngineSettings& settings, const EngineHooks& hooks,
               EngineResult& result, MadeFolders& made) {
    int expected[JobPasses.size()] = {};
    if (!GuardAndCount(plan, hooks, result, expected))
        return;
    // Decoding a folder of photos only to fail at every save would take minutes and say the
    // same thing each time: a folder that takes no file ends the run here.
    if (const platform::WriteError why = PrepareTarget(plan.targetDir, made);
        why != platform::WriteError::None) {
        result.unwritable.push_back({plan.targetDir, why});
        result.end = RunEnd::NoTarget;
        return;
    }
    Poll(hooks);

    FileWork work(settings, hooks, result);
    CopyNamer namer(plan);  // the same names as CopiesOverSources checked
    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        if (!RunPass(plan, JobPasses[p], expected[p], namer, work, hooks, result))
            return;
    }
    work.Finish();
}

// Makes the target folders of the list's pending files; why each takes no file (None: it does).
std::vector<platform::WriteError> PrepareListTargets(const ListedRun& run, EngineResult& result,
                                                     MadeFolders& made) {
    std::vector<bool> used(run.plans.size(), false);
    for (const ListedFile& file : run.files) {
        if (file.pending())
            used[file.plan] = true;
    }
    std::vector<platform::WriteError> why(run.plans.size(), platform::WriteError::None);
    bool anyTakes = false;
    for (std::size_t i = 0; i < run.plans.size(); ++i) {
        if (!used[i])
            continue;
        why[i] = PrepareTarget(run.plans[i].targetDir, made);
        if (why[i] != platform::WriteError::None)
            result.unwritable.push_back({run.plans[i].targetDir, why[i]});
        else
            anyTakes = true;
    }
    if (!anyTakes && !result.unwritable.empty())
        result.end = RunEnd::NoTarget;
    return why;
}

// The list run: every entry in list order, the pending ones worked on.
void RunList(const ListedRun& run, const EngineSettings& settings, const EngineHooks& hooks,
             EngineResult& result, MadeFolders& made) {
    SetTotal(result, hooks, static_cast<int>(run.files.size()));
    const std::vector<platform::WriteError> targetError = PrepareListTargets(run, result, made);
    FileWork work(settings, hooks, result);
    for (const ListedFile& listed : run.files) {
        RunFile file{listed.report, listed.format};
        bool pending = listed.pending();
        // A target folder that takes no file settles its pictures before any is decoded.
        if (pending && targetError[listed.plan] != platform::WriteError::None) {
            file.report.fate = FileFate::NotSaved;
            file.report.saveError = targetError[listed.plan];
            pending = false;
        }
        if (pending && Stop(hooks)) {
            work.Finish();  // the pictures in hand are finished and reported
            result.end = RunEnd::Stopped;
            return;
        }
        work.Add(std::move(file), pending);
    }
    work.Finish();
}

// Runs `body` so that nothing escapes: a failure ends the run as Failed, keeping what was
// counted; the target folders it made and left empty are removed again.
template <typename Body>
EngineResult Guarded(Body body) {
    EngineResult result;
    MadeFolders made;
    try {
        body(result, made);
    } catch (const std::bad_alloc&) {
        result.end = RunEnd::Failed;
        result.failure = OutOfMemoryText;
    } catch (...) {
        result.end = RunEnd::Failed;
        result.failure = RunFailedText;
    }
    return result;
}

}  // namespace

EngineResult RunEngine(const RunPlan& plan, const EngineSettings& settings,
                       const EngineHooks& hooks) {
    return Guarded([&](EngineResult& result, MadeFolders& made) {
        RunPasses(plan, settings, hooks, result, made);
    });
}

EngineResult RunEngine(const ListedRun& run, const EngineSettings& settings,
                       const EngineHooks& hooks) {
    return Guarded([&](EngineResult& result, MadeFolders& made) {
        RunList(run, settings, hooks, result, made);
    });
}
