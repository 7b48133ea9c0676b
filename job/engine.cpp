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
                              PictureFormat format, const JobOptionsRecord& options,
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
        options.scaleMode == 0 ? image::ScaleMode::Smooth : image::ScaleMode::Raw,
        image::DefaultLimits(), picture, &outcome.incomplete, reserve);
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

// A picture of the run: where it is read from and where its copy goes.
struct Entry {
    std::string source;
    std::string copy;
};

}  // namespace

int DefaultEngineThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 16u));
}

namespace {

// The names of a pass's listing that the plan takes, with their copies' paths. The namer sees
// every name, so the copies taken keep the names a run over the whole folder gives them.
std::vector<Entry> TakenEntries(const RunPlan& plan, const JobPass& pass,
                                const std::vector<std::string>& names, CopyNamer& namer) {
    std::vector<Entry> entries;
    for (const std::string& name : names) {
        std::string copy = namer.Path(pass, name);
        if (PlanTakes(plan, name))
            entries.push_back({plan.folder + name, std::move(copy)});
    }
    return entries;
}

int CountTaken(const RunPlan& plan, const std::vector<std::string>& names) {
    return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
        return PlanTakes(plan, name);
    }));
}

// The run, filling in `result` as it goes so that a failure keeps what was counted.
// `madeTarget` tells whether the run made its target folder itself.
void RunPasses(const RunPlan& plan, const EngineSettings& settings, const EngineHooks& hooks,
               EngineResult& result, bool& madeTarget) {
    // One listing of the folder serves the overwrite guard and the count shown while the run
    // works; each pass then lists the folder once more at its start and corrects the count.
    const SourceListing before = ListSources(plan.folder);
    if (!CopiesOverSources(plan, before).empty()) {
        result.end = RunEnd::Refused;
        return;
    }
    int expected[JobPasses.size()] = {};
    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        expected[p] = CountTaken(plan, before[p]);
        result.total += expected[p];
    }
    if (hooks.totalKnown)
        hooks.totalKnown(result.total);

    // Decoding a folder of photos only to fail at every save would take minutes and say the
    // same thing each time: a folder that takes no file ends the run here.
    result.targetError = platform::PrepareWritableFolder(plan.targetDir, &madeTarget);
    if (result.targetError != platform::WriteError::None) {
        result.end = RunEnd::NoTarget;
        return;
    }
    // What an earlier run left there when it was killed in the middle of writing a copy.
    platform::RemoveAbandonedHiddenFiles(plan.targetDir);
    Poll(hooks);

    // One thread works on the calling thread itself, as does a pool whose threads fail to start.
    const int threads = settings.firstOnly ? 1 : std::max(settings.threads, 1);
    PicturePool pool(threads > 1 ? threads : 0);
    MemoryBudget budget(settings.memoryBytes);
    const bool alone = pool.threads() == 0;
    CopyNamer namer(plan);  // the same names as CopiesOverSources checked

    // Hands on each picture in listing order; true ends a firstOnly run.
    InOrderWork<Entry> work(pool, hooks.poll, [&](Entry& entry, const auto& outcome) {
        if (!outcome->loaded()) {
            ++result.notLoaded;
            if (hooks.notLoaded)
                hooks.notLoaded(entry.source, entry.copy, outcome->load);
            return false;
        }
        if (settings.firstOnly) {
            result.copy = entry.copy;
            result.listed = 1;
            result.failedSaves = outcome->saved ? 0 : 1;
            return true;
        }
        ++result.listed;
        if (!outcome->saved)
            ++result.failedSaves;
        else if (outcome->incomplete)
            ++result.incomplete;
        if (hooks.pictureDone) {
            PictureReport report;
            report.source = entry.source;
            report.copy = entry.copy;
            report.saved = outcome->saved;
            report.saveError = outcome->saveError;
            report.incomplete = outcome->saved && outcome->incomplete;
            report.width = outcome->width;
            report.height = outcome->height;
            report.listed = result.listed;
            report.total = result.total;
            hooks.pictureDone(report);
        }
        Poll(hooks);
        return false;
    });

    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        const JobPass& pass = JobPasses[p];
        // Copies written into the listed folder during this pass are not in this listing. (A
        // copy's name ends as its source's, or in ".jpg" in the last pass, so copies of an
        // earlier pass still in flight never match this pass's patterns.)
        std::vector<Entry> entries = TakenEntries(plan, pass, ListPass(plan.folder, pass), namer);
        const int files = static_cast<int>(entries.size());
        if (files != expected[p]) {
            result.total += files - expected[p];
            if (hooks.totalKnown)
                hooks.totalKnown(result.total);
        }
        // Asked before each entry and once more at the listing's end.
        for (std::size_t i = 0;; ++i) {
            if (Stop(hooks)) {
                work.Finish();
                result.end = RunEnd::Stopped;
                return;
            }
            if (i == entries.size())
                break;
            Entry entry = std::move(entries[i]);
            if (hooks.entryStarted)
                hooks.entryStarted(entry.copy);
            // Alone, the run's own thread works and may poll between load and save; workers
            // never call a hook.
            PicturePool::Work picture = [source = entry.source, copy = entry.copy,
                                         format = pass.format, &options = settings.options, &budget,
                                         beforeSave =
                                             alone ? hooks.poll : std::function<void()>()] {
                return ProcessPicture(source, copy, format, options, budget, beforeSave);
            };
            if (work.Add(std::move(entry), std::move(picture)))
                return;
        }
    }
    work.Finish();
}

}  // namespace

EngineResult RunEngine(const RunPlan& plan, const EngineSettings& settings,
                       const EngineHooks& hooks) {
    EngineResult result;
    bool madeTarget = false;
    try {
        RunPasses(plan, settings, hooks, result, madeTarget);
    } catch (const std::bad_alloc&) {
        result.end = RunEnd::Failed;
        result.failure = OutOfMemoryText;
    } catch (...) {
        result.end = RunEnd::Failed;
        result.failure = RunFailedText;
    }
    // A folder the run made and nothing went into (no picture found, none written, stopped
    // early) would only be one more thing for the user to clear away. One that was there before
    // stays, and so does one that holds anything.
    if (madeTarget)
        platform::RemoveEmptyFolder(plan.targetDir);
    return result;
}
