// Dates, a clock for measuring time spans, and sleeping. Dates are seconds since 1970-01-01
// 00:00:00 UTC, with fractions.
#pragma once

namespace platform {

// [[NSDate date] timeIntervalSince1970].
double TimeIntervalSince1970Now();

// [[NSProcessInfo processInfo] systemUptime]: seconds on a clock that only moves forward, at the
// pace of time passing, whatever is done to the date (a time sync, a person setting the clock).
// For deadlines and time spans within a run; its zero means nothing. On macOS it stops while the
// Mac sleeps (CLOCK_MONOTONIC on Linux goes on through a suspend too, but does not count it):
// a wait that spans a sleep lasts longer by the time asleep, on both.
double SystemUptime();

// [NSThread sleepForTimeInterval:]: blocks the calling thread.
void SleepForTimeInterval(double seconds);

}  // namespace platform
