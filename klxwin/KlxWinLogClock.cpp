#include "klxwin/KlxWinLogClock.h"

#include <utility>

namespace {

std::function<QDateTime()>& Clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

}  // namespace

QDateTime LogClockNow() {
    const auto& clock = Clock();
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetLogClock(std::function<QDateTime()> clock) {
    Clock() = std::move(clock);
}
