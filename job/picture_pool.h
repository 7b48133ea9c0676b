// The pool that works on a run's pictures: worker threads that each take one picture at a time,
// or, without threads, the submitting thread itself. Outcomes are kept by ticket, so the run can
// hand them on in the order it submitted them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "image/codec.h"
#include "platform/sync.h"

// What became of one picture file.
struct PictureOutcome {
    image::LoadOutcome load = image::LoadOutcome::Damaged;  // Loaded, or why not
    bool saved = false;
    platform::WriteError saveError = platform::WriteError::None;  // why not saved
    bool incomplete = false;  // the picture's data ended early; the rest of the copy is fill
    int width = 0;            // the copy's size
    int height = 0;
    bool loaded() const { return load == image::LoadOutcome::Loaded; }
};

class PicturePool {
  public:
    using Work = std::function<PictureOutcome()>;

    // Starts up to `threads` workers; 0 (or no thread to be had) works on the submitting thread.
    explicit PicturePool(int threads);
    ~PicturePool();  // waits for the pictures in work; those still queued are dropped
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()); }

    // Queues `work` under `ticket`; without threads it is done before Submit returns. Whatever
    // escapes `work` (a failed allocation above all) makes a picture that did not load.
    void Submit(std::uint64_t ticket, Work work);

    bool IsDone(std::uint64_t ticket);

    // Waits until fewer pictures are unfinished than there are threads, so that a thread is
    // free for the next one even while an older, slower picture keeps the reports waiting.
    // `idle`, when given, runs between short waits.
    void AwaitFreeThread(const std::function<void()>& idle);

    // Waits for the ticket's outcome and takes it; `idle`, when given, runs between short waits.
    PictureOutcome Await(std::uint64_t ticket, const std::function<void()>& idle);

  private:
    void WorkLoop();
    // Runs `work`, catching what escapes it.
    static PictureOutcome Run(const Work& work);

    // The system's own lock and condition variables: a picture's hand-off is a wait and a
    // wake-up each way, which MinGW's thread library would make calls into the kernel.
    platform::Mutex mutex_;
    platform::Condition workCv_;
    platform::Condition doneCv_;
    std::deque<std::pair<std::uint64_t, Work>> queue_;
    std::map<std::uint64_t, PictureOutcome> done_;
    std::size_t unfinished_ = 0;  // submitted, not yet done
    bool quit_ = false;
    std::vector<std::thread> workers_;
};
