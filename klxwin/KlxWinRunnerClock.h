// The runner thread's timing: an absolute 1 ms grid on the monotonic clock, and the system
// settings that let a thread wake on it.
#pragma once

#include <chrono>

// Raises the timing precision of the calling thread for as long as the object lives.
// Linux: the thread's timer slack goes to its minimum (1 ns instead of 50 us), so a wake-up
// is not pushed back to be merged with others. Windows: the system timer resolution goes to
// 1 ms (timeBeginPeriod), without which a 1 ms sleep lasts a whole 15.6 ms tick; it is put back
// (timeEndPeriod) when the object goes. Elsewhere nothing changes.
class TRunnerTimerPrecision {
  public:
    TRunnerTimerPrecision();
    ~TRunnerTimerPrecision();
    TRunnerTimerPrecision(const TRunnerTimerPrecision&) = delete;
    TRunnerTimerPrecision& operator=(const TRunnerTimerPrecision&) = delete;

  private:
    [[maybe_unused]] bool FRaised = false;
};

// Points 1 ms apart on the monotonic clock. Waking at the next point instead of sleeping 1 ms
// after each step keeps the hand-off and the step's own time from adding to the period.
class TRunnerGrid {
  public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::nanoseconds Period = std::chrono::milliseconds(1);

    explicit TRunnerGrid(TClock::time_point start = TClock::now()) : FNext(start) {}

    // The next point after the current one. A step that ran past it moves the grid to now, so
    // the steps a stall missed are not made up for in a burst.
    TClock::time_point Advance(TClock::time_point now = TClock::now()) {
        FNext += Period;
        if (FNext < now) FNext = now;
        return FNext;
    }

  private:
    TClock::time_point FNext;
};

// Sleeps until the given point of the monotonic clock (at once when it has passed).
void SleepUntil(TRunnerGrid::TClock::time_point wakeAt);
