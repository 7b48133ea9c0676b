// The progress window's list and count, fed in small batches at a steady rate: one call to the
// window per picture would make a fast run wait for the main thread once per picture.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class ProgressFeed {
  public:
    using Clock = std::chrono::steady_clock;
    // Lines wait at most `interval` (measured from the last hand-over) before they are shown.
    explicit ProgressFeed(int listGadget, int countGadget,
                          Clock::duration interval = std::chrono::milliseconds(50));

    // A line for the end of the list and the count that goes with it; handed over at once when
    // the last hand-over is `interval` ago, else with a later one.
    void Add(const std::string& line, const std::string& count);
    // A new count, handed over like a line.
    void SetCount(const std::string& count);
    // Hands over what waits when the last hand-over is `interval` ago.
    void FlushIfDue();
    // Hands over what waits, now.
    void Flush();

  private:
    int list_;
    int count_;
    Clock::duration interval_;
    Clock::time_point last_;  // of the last hand-over; the first line goes at once
    bool handedOver_ = false;
    std::vector<std::string> lines_;
    std::string countText_;
    bool countChanged_ = false;
    int shown_ = 0;  // lines in the list
};
