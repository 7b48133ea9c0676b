// The batch engine: owns every run, over a folder's passes or over a list of pictures, writes
// every picture's copy and reports each file through hooks. The window and the command drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/codec.h"
#include "job/fate.h"
#include "job/listed.h"
#include "job/memory_budget.h"
#include "job/options.h"
#include "job/picture_pool.h"
#include "job/plan.h"

// Every hook may be empty. All of them are called on the thread that called RunEngine.
struct EngineHooks {
    // Asked before each entry of a listing and before each listing's end (a list run: before
    // each file to be worked on); true ends the run.
    std::function<bool()> stopRequested;
    // Called after the target folder is made, between loading and saving a picture (when the
    // run works alone), while waiting for pictures, and after the report of each picture that
    // loaded: where a window's events are taken.
    std::function<void()> poll;
    // A file entry is about to be loaded; its copy's path.
    std::function<void(const std::string& copy)> entryStarted;
    // What became of each file, in the order the run reached it: a picture that loaded (written
    // or not), a file that matched but did not load, and in a list run every entry the list
    // settled beforehand. Not called in a firstOnly run for the picture it stops at.
    std::function<void(const FileReport&)> fileDone;
    // The number of files the passes match (a list run: the list's entries), when first known
    // and whenever a pass's listing changes it.
    std::function<void(int total)> totalKnown;
};

enum class RunEnd {
    Finished,  // every pass ran to its end, or the first picture was done (firstOnly)
    Stopped,   // stopRequested said so
    Refused,   // a copy would have replaced a source; nothing was written
    NoTarget,  // no target folder of the run can be made or written; no picture was decoded
    Failed,    // something outside any one picture failed (no memory to list the folder, say)
};

struct UnwritableTarget {
    std::string folder;
    platform::WriteError why = platform::WriteError::None;
};

struct EngineResult {
    RunEnd end = RunEnd::Finished;
    int listed = 0;       // pictures that loaded and were reported
    int failedSaves = 0;  // of those, the copies that could not be written
    int incomplete = 0;   // of those, the copies written from pictures whose data ended early
    int notLoaded = 0;    // files that matched but did not load
    int total = 0;        // files the passes matched
    std::string copy;     // firstOnly: the copy of the picture, empty when none loaded
    // The target folders that take no file, and why; a folder run (NoTarget) has one.
    std::vector<UnwritableTarget> unwritable;
    const char* failure = nullptr;  // Failed: what, in a sentence (OutOfMemoryText, RunFailedText)
    // Copies that stand complete or incomplete under their names.
    int written() const { return listed - failedSaves; }
};

struct EngineSettings {
    ResizeOptions options;
    bool firstOnly = false;  // stop after the first picture that loads, without reporting it
    // Pictures worked on at once, each on its own thread; 1 works on the calling thread alone.
    // Reports keep the listing order whatever the number. firstOnly always works alone.
    int threads = 1;
    // The run's memory budget in bytes, shared by its threads; 0 for DefaultMemoryBudget().
    std::uint64_t memoryBytes = 0;
};

// The number of threads that keeps every core of the machine busy.
int DefaultEngineThreads();

// Reads `source`, loads and scales it by `options` (image::LoadScaled) and writes it to `copy`
// in `format` through a temporary file. `beforeSave` (may be empty) runs after a successful load.
// The picture's working memory is reserved from `budget` once its header is read and held until
// the copy is written or the picture given up; TooLarge when it alone exceeds the budget. Touches
// no other shared state, so several threads may run it at once.
PictureOutcome ProcessPicture(const std::string& source, const std::string& copy,
                              PictureFormat format, const ResizeOptions& options,
                              MemoryBudget& budget, const std::function<void()>& beforeSave = {});

// Refuses plans that would overwrite a source (CopiesOverSources), then makes the target
// folder (an existing one is used); when no file can be written there, the run ends at once,
// before any picture is decoded (NoTarget). Then it runs the passes, each on its listing taken at
// its start: the folder is listed once for the guard and once per pass. A stop ends the run once
// the pictures already started (at most one per thread) are finished and reported. With one
// thread, `poll` also runs between loading and saving each picture; with more, the calling
// thread polls while it waits for the next picture in listing order. A picture whose work
// throws (a failed allocation) counts as not loaded and the run goes on; whatever else throws (a
// listing or a hook without memory) ends the run as Failed once the pictures in hand are done,
// with what was reported so far counted. Nothing escapes. A plan with pictures named takes those
// alone. A target folder that the run made and that is empty at its end, however it ended, is
// removed again.
EngineResult RunEngine(const RunPlan& plan, const EngineSettings& settings,
                       const EngineHooks& hooks);

// The same over a planned list (PlanListedFiles), in list order: every entry is reported, those
// the plan settled without work. The target folders of the pending files are made first. The
// rule for a target folder that takes no file is the folder run's: none of its pictures is
// decoded and it is named in `unwritable`; its files are reported as not saved, for that reason,
// and the files bound for other folders are done. When no target folder takes a file, the run
// ends as NoTarget. A stop is asked before each file to be worked on; firstOnly is not used.
EngineResult RunEngine(const ListedRun& run, const EngineSettings& settings,
                       const EngineHooks& hooks);
