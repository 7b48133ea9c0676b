// The batch engine over the value-level picture codecs: pictures in pass order and name order,
// worked on by a small pool of threads or by the caller alone, reported in listing order.
#include "job/engine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "image/codec.h"
#include "image/colour.h"
#include "platform/files.h"

PictureOutcome ProcessPicture(const std::string& source, const std::string& copy,
                              PictureFormat format, const JobOptionsRecord& options,
                              const std::function<void()>& betweenLoadAndScale) {
    PictureOutcome outcome;
    std::optional<std::string> file = platform::ReadWholeFile(source, image::MaxFileBytes());
    if (!file)
        return outcome;
    const image::Bytes data(reinterpret_cast<const std::uint8_t*>(file->data()), file->size());
    const image::PixelLimits limits = image::DefaultLimits();
    const std::optional<image::PictureHeader> header = image::ReadHeader(data, limits);
    if (!header)
        return outcome;
    const TargetSize target = ComputeTargetSizeFor(options, header->width, header->height);

    image::DecodeOptions decode;
    decode.limits = limits;
    std::vector<std::uint8_t> icc;  // the profile the picture describes its colours by
    decode.iccProfile = &icc;
    const bool shrinks = target.width > 0 && target.height > 0 && target.width <= header->width &&
                         target.height <= header->height;
    // Smooth shrinking averages the rows while they are decoded (a JPEG at a reduced DCT scale),
    // so the full-size picture is never held; raw scaling must copy single source pixels.
    const bool scaleOnLoad = options.scaleMode == 0 && shrinks;
    std::optional<Picture> picture =
        scaleOnLoad ? image::DecodeShrunk(data, target.width, target.height, decode)
                    : image::DecodePicture(data, decode);
    file.reset();
    if (!picture)
        return outcome;
    outcome.loaded = true;
    if (betweenLoadAndScale)
        betweenLoadAndScale();

    // Sizes of 0 or less, or beyond what can be made, leave the picture as it is.
    std::optional<Picture> scaled;
    if (!scaleOnLoad) {
        scaled = options.scaleMode == 0
                     ? image::ScaleSmooth(*picture, target.width, target.height, limits)
                     : image::ScaleRaw(*picture, target.width, target.height, limits);
    }
    Picture& result = scaled ? *scaled : *picture;
    // Only the copy's pixels are converted, so the conversion costs little; the copy carries no
    // profile, so viewers take it as sRGB.
    image::ConvertToSrgb(result, icc);
    outcome.width = result.width();
    outcome.height = result.height();
    outcome.saved = image::EncodeFile(result, format, options.jpegQuality, copy);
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

int CountFiles(const std::vector<platform::DirEntry>& entries) {
    int files = 0;
    for (const auto& entry : entries)
        files += entry.isDirectory ? 0 : 1;
    return files;
}

struct PictureTask {
    std::uint64_t ticket = 0;
    std::string source;
    std::string copy;
    PictureFormat format = PictureFormat::Jpeg;
};

// Worker threads that each take one picture at a time from a queue. Results are collected by
// ticket, so the caller can hand them on in the order it submitted them.
class PicturePool {
  public:
    // Throws std::system_error when no thread can be started.
    PicturePool(int threads, const JobOptionsRecord& options) : options_(options) {
        try {
            for (int i = 0; i < threads; ++i)
                workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            if (workers_.empty())
                throw;
            // Fewer threads than asked for still work.
        }
    }
    ~PicturePool() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        workCv_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    void Submit(PictureTask task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
            ++unfinished_;
        }
        workCv_.notify_one();
    }

    bool IsDone(std::uint64_t ticket) {
        std::lock_guard lock(mutex_);
        return done_.count(ticket) > 0;
    }

    // Waits until fewer pictures are unfinished than there are threads, so that a thread is
    // free for the next one even while an older, slower picture keeps the reports waiting.
    void AwaitFreeThread(const std::function<void()>& idle) {
        std::unique_lock lock(mutex_);
        while (unfinished_ >= workers_.size()) {
            if (!idle) {
                doneCv_.wait(lock);
            } else if (doneCv_.wait_for(lock, std::chrono::milliseconds(2)) ==
                       std::cv_status::timeout) {
                lock.unlock();
                idle();
                lock.lock();
            }
        }
    }

    // Waits for the task's outcome; `idle`, when given, runs between short waits.
    PictureOutcome Await(std::uint64_t ticket, const std::function<void()>& idle) {
        std::unique_lock lock(mutex_);
        for (;;) {
            auto found = done_.find(ticket);
            if (found != done_.end()) {
                const PictureOutcome outcome = found->second;
                done_.erase(found);
                return outcome;
            }
            if (!idle) {
                doneCv_.wait(lock);
                continue;
            }
            if (doneCv_.wait_for(lock, std::chrono::milliseconds(2)) == std::cv_status::timeout) {
                lock.unlock();
                idle();
                lock.lock();
            }
        }
    }

  private:
    void Work() {
        for (;;) {
            PictureTask task;
            {
                std::unique_lock lock(mutex_);
                workCv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
                if (quit_)
                    return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            const PictureOutcome outcome =
                ProcessPicture(task.source, task.copy, task.format, options_);
            {
                std::lock_guard lock(mutex_);
                done_.emplace(task.ticket, outcome);
                --unfinished_;
            }
            doneCv_.notify_all();
        }
    }

    const JobOptionsRecord options_;
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    std::deque<PictureTask> queue_;
    std::map<std::uint64_t, PictureOutcome> done_;
    std::size_t unfinished_ = 0;  // submitted, not yet done
    bool quit_ = false;
    std::vector<std::thread> workers_;
};

struct InFlight {
    std::uint64_t ticket = 0;
    std::string source;
    std::string copy;
    PictureOutcome outcome;  // already known when the calling thread did the work itself
};

}  // namespace

int DefaultEngineThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 16u));
}

EngineResult RunEngine(const RunPlan& plan, const EngineSettings& settings,
                       const EngineHooks& hooks) {
    EngineResult result;
    if (!CopiesOverSources(plan).empty()) {
        result.end = RunEnd::Refused;
        return result;
    }
    // The count shown while the run works; each pass corrects it by its own listing.
    int expected[JobPasses.size()] = {};
    for (std::size_t i = 0; i < JobPasses.size(); ++i) {
        expected[i] = CountFiles(ListPass(plan.folder, JobPasses[i]));
        result.total += expected[i];
    }
    if (hooks.totalKnown)
        hooks.totalKnown(result.total);

    platform::MakeFolder(plan.targetDir);  // an existing folder is simply used
    Poll(hooks);

    std::optional<PicturePool> pool;
    const int threads = settings.firstOnly ? 1 : std::max(settings.threads, 1);
    if (threads > 1) {
        try {
            pool.emplace(threads, settings.options);
        } catch (const std::system_error&) {
            pool.reset();  // no threads to be had: work alone
        }
    }
    std::deque<InFlight> inFlight;
    std::uint64_t nextTicket = 0;
    CopyNamer namer(plan.prefix);  // the same names as CopiesOverSources checked

    // Hands on the oldest picture in flight once it is done; true when a firstOnly run is over.
    auto reportOldest = [&]() -> bool {
        InFlight item = std::move(inFlight.front());
        inFlight.pop_front();
        const PictureOutcome outcome = pool ? pool->Await(item.ticket, hooks.poll) : item.outcome;
        if (!outcome.loaded) {
            if (hooks.notLoaded)
                hooks.notLoaded(item.source);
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
        const std::vector<platform::DirEntry> entries = ListPass(plan.folder, pass);
        const int files = CountFiles(entries);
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
            if (i == entries.size())
                break;
            const platform::DirEntry& entry = entries[i];
            if (entry.isDirectory)
                continue;
            InFlight item{nextTicket++,
                          plan.folder + entry.name,
                          plan.targetDir + '/' + namer.Name(pass, entry.name),
                          {}};
            if (hooks.entryStarted)
                hooks.entryStarted(item.copy);
            if (pool) {
                pool->Submit({item.ticket, item.source, item.copy, pass.format});
            } else {
                item.outcome = ProcessPicture(item.source, item.copy, pass.format, settings.options,
                                              hooks.poll);
            }
            inFlight.push_back(std::move(item));
            if (!pool) {
                if (reportOldest())
                    return result;
            } else {
                // At most one unfinished picture per thread; those done are reported in order.
                pool->AwaitFreeThread(hooks.poll);
                while (!inFlight.empty() && pool->IsDone(inFlight.front().ticket))
                    reportOldest();
            }
        }
    }
    while (!inFlight.empty())
        reportOldest();
    return result;
}
