#include "klxwin/KlxWinRunnerClock.h"

#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#elif defined(_WIN32)
#include <windows.h>
// timeapi.h needs windows.h before it.
#include <timeapi.h>
#endif

TRunnerTimerPrecision::TRunnerTimerPrecision() {
#if defined(__linux__)
    // The slack is per thread and ends with it; nothing to put back.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#elif defined(_WIN32)
    FRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
#endif
}

TRunnerTimerPrecision::~TRunnerTimerPrecision() {
#if defined(_WIN32)
    if (FRaised) timeEndPeriod(1);
#endif
}

void SleepUntil(TRunnerGrid::TClock::time_point wakeAt) {
#if defined(__linux__)
    // steady_clock is CLOCK_MONOTONIC in libstdc++ and libc++; an absolute sleep on it does not
    // drift by the time spent between reading the clock and going to sleep.
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt.time_since_epoch());
    timespec at{};
    at.tv_sec = static_cast<time_t>(since.count() / 1'000'000'000);
    at.tv_nsec = static_cast<long>(since.count() % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(wakeAt);
#endif
}
