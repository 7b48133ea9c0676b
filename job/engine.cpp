// The batch engine: pictures in pass order and name order, each read, loaded and scaled, and
// saved by the picture pool (its threads or the caller alone), reported in listing order.
#include "job/engine.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "image/codec.h"
#include "image/load.h"
#include "job/picture_pool.h"
#include "platform/files.h"
#include "platform/paths.h"

PictureOutcome ProcessPicture(const std::string& source, const std::string& copy,
                              PictureFormat format, const JobOptionsRecord& options,
                              const std::function<void()>& beforeSave) {
    PictureOutcome outcome;
    Picture picture;
    outcome.load = image::LoadScaledFile(
        source,
        [&options](int width, int height) {
            const TargetSize target = ComputeTargetSizeFor(options, width, height);
            return image::Size{target.width, target.height};
        },
        options.scaleMode == 0 ? image::ScaleMode::Smooth : image::ScaleMode::Raw,
        image::DefaultLimits(), picture);
    if (!outcome.loaded())
        return outcome;
    if (beforeSave)
        beforeSave();
    outcome.width = picture.width();
    outcome.height = picture.height();
    outcome.saved = image::EncodeFile(picture, format, options.jpegQuality, copy);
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

struct InFlight {
    std::uint64_t ticket = 0;
    std::string source;
    std::string copy;
};

}  // namespace

int DefaultEngineThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 16u));
}

EngineResult RunEngine(const RunPlan& plan, const EngineSettings& settings,
                       const EngineHooks& hooks) {
    EngineResult result;
    // One listing of the folder serves the overwrite guard and the count shown while the run
    // works; each pass then lists the folder once more at its start and corrects the count.
    const SourceListing before = ListSources(plan.folder);
    if (!CopiesOverSources(plan, before).empty()) {
        result.end = RunEnd::Refused;
        return result;
    }
    int expected[JobPasses.size()] = {};
    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        expected[p] = static_cast<int>(before[p].size());
        result.total += expected[p];
    }
    if (hooks.totalKnown)
        hooks.totalKnown(result.total);

    platform::MakeFolder(plan.targetDir);  // an existing folder is simply used
    Poll(hooks);

    // One thread works on the calling thread itself, as does a pool whose threads fail to start.
    const int threads = settings.firstOnly ? 1 : std::max(settings.threads, 1);
    PicturePool pool(threads > 1 ? threads : 0);
    const bool alone = pool.threads() == 0;
    std::deque<InFlight> inFlight;
    std::uint64_t nextTicket = 0;
    CopyNamer namer(plan.prefix);  // the same names as CopiesOverSources checked

    // Hands on the oldest picture in flight once it is done; true when a firstOnly run is over.
    auto reportOldest = [&]() -> bool {
        InFlight item = std::move(inFlight.front());
        inFlight.pop_front();
        const PictureOutcome outcome = pool.Await(item.ticket, hooks.poll);
        if (!outcome.loaded()) {
            if (hooks.notLoaded)
                hooks.notLoaded(item.source, outcome.load);
            return false;
        }
        if (settings.firstOnly) {
            result.copy = item.copy;
            result.listed = 1;
            result.failedSaves = outcome.saved ? 0 : 1;
            return true;
        }
        ++result.listed;
        if (!outcome.saved)
            ++result.failedSaves;
        if (hooks.pictureDone) {
            hooks.pictureDone({item.source, item.copy, outcome.saved, outcome.width, outcome.height,
                               result.listed, result.total});
        }
        Poll(hooks);
        return false;
    };

    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        const JobPass& pass = JobPasses[p];
        // Copies written into the listed folder during this pass are not in this listing. (A
        // copy's name ends as its source's, or in ".jpg" in the last pass, so copies of an
        // earlier pass still in flight never match this pass's patterns.)
        const std::vector<std::string> names = ListPass(plan.folder, pass);
        const int files = static_cast<int>(names.size());
        if (files != expected[p]) {
            result.total += files - expected[p];
            if (hooks.totalKnown)
                hooks.totalKnown(result.total);
        }
        for (std::size_t i = 0;; ++i) {
            if (Stop(hooks)) {
                while (!inFlight.empty())
                    reportOldest();
                result.end = RunEnd::Stopped;
                return result;
            }
            if (i == names.size())
                break;
            InFlight item{nextTicket++, plan.folder + names[i],
                          platform::JoinPath(plan.targetDir, namer.Name(pass, names[i]))};
            if (hooks.entryStarted)
                hooks.entryStarted(item.copy);
            // Alone, the run's own thread works and may poll between load and save; workers
            // never call a hook.
            pool.Submit(item.ticket, [source = item.source, copy = item.copy, format = pass.format,
                                      &options = settings.options,
                                      beforeSave = alone ? hooks.poll : std::function<void()>()] {
                return ProcessPicture(source, copy, format, options, beforeSave);
            });
            inFlight.push_back(std::move(item));
            // At most one unfinished picture per thread; those done are reported in order.
            pool.AwaitFreeThread(hooks.poll);
            while (!inFlight.empty() && pool.IsDone(inFlight.front().ticket)) {
                if (reportOldest())
                    return result;
            }
        }
    }
    while (!inFlight.empty())
        reportOldest();
    return result;
}
