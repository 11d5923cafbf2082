// The wall clock of the transfer log. A line's time stamp and the day of the file it goes to
// come from one reading of it, so that a line stamped after midnight lands in the new day's file.
#pragma once

#include <QDateTime>
#include <functional>

// The local date and time now.
QDateTime LogClockNow();

// Puts another clock in place of the system's (tests drive the date this way); an empty
// function puts the system's clock back.
void SetLogClock(std::function<QDateTime()> clock);
