// Batches the progress window's lines and count, so that the window is called a few times a
// second whatever the number of pictures.
#include "job/progress_feed.h"

#include "ui/gui.h"

ProgressFeed::ProgressFeed(int listGadget, int countGadget, Clock::duration interval)
    : list_(listGadget), count_(countGadget), interval_(interval) {}

void ProgressFeed::Add(const std::string& line, const std::string& count) {
    lines_.push_back(line);
    countText_ = count;
    countChanged_ = true;
    FlushIfDue();
}

void ProgressFeed::SetCount(const std::string& count) {
    countText_ = count;
    countChanged_ = true;
    FlushIfDue();
}

void ProgressFeed::FlushIfDue() {
    if ((!lines_.empty() || countChanged_) && (!handedOver_ || Clock::now() - last_ >= interval_))
        Flush();
}

void ProgressFeed::Flush() {
    if (!lines_.empty()) {
        ui::AddGadgetItems(list_, shown_, lines_);
        shown_ += static_cast<int>(lines_.size());
        lines_.clear();
    }
    if (countChanged_) {
        ui::SetGadgetText(count_, countText_);
        countChanged_ = false;
    }
    last_ = Clock::now();
    handedOver_ = true;
}
