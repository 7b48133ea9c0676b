// "Submit, wait for a free thread, report the oldest": the one way a run hands its pictures to
// the picture pool and takes their outcomes back in the order it reached them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "job/picture_pool.h"

// Entries in the order they were added, each with work for the pool or settled beforehand (then
// it only waits for its turn). `Item` is what the caller needs back when the entry's turn comes.
template <typename Item>
class InOrderWork {
  public:
    // Called on the adding thread with each entry in turn and its outcome (nothing for a settled
    // entry); true ends the run early, as a preview does once it has its picture.
    using Done = std::function<bool(Item&, const std::optional<PictureOutcome>&)>;

    // `idle` (may be empty) runs between short waits for the pool.
    InOrderWork(PicturePool& pool, std::function<void()> idle, Done done)
        : pool_(pool), idle_(std::move(idle)), done_(std::move(done)) {}

    // Adds an entry (with `work` for the pool, or settled when `work` is empty), waits until a
    // thread is free for the next one, and hands on every entry that is done, oldest first. At
    // most one unfinished picture per thread, so a slow picture never holds up the others' work,
    // only their reports. True once `done` ended the run.
    bool Add(Item item, PicturePool::Work work) {
        const bool worked = static_cast<bool>(work);
        const std::uint64_t ticket = nextTicket_++;
        if (worked)
            pool_.Submit(ticket, std::move(work));
        entries_.push_back({ticket, worked, std::move(item)});
        if (worked)
            pool_.AwaitFreeThread(idle_);
        while (!entries_.empty() &&
               (!entries_.front().worked || pool_.IsDone(entries_.front().ticket))) {
            if (HandOnOldest())
                return true;
        }
        return false;
    }

    // Waits for every entry still in hand and hands them on (after a stop too: a picture in work
    // is finished and reported, not dropped).
    void Finish() {
        while (!entries_.empty()) {
            if (HandOnOldest())
                return;
        }
    }

  private:
    struct Entry {
        std::uint64_t ticket;
        bool worked;
        Item item;
    };

    bool HandOnOldest() {
        Entry entry = std::move(entries_.front());
        entries_.pop_front();
        std::optional<PictureOutcome> outcome;
        if (entry.worked)
            outcome = pool_.Await(entry.ticket, idle_);
        if (!done_(entry.item, outcome))
            return false;
        entries_.clear();  // the run is over; nothing behind it is reported
        return true;
    }

    PicturePool& pool_;
    std::function<void()> idle_;
    Done done_;
    std::deque<Entry> entries_;
    std::uint64_t nextTicket_ = 0;
};
