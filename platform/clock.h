// Dates and sleeping. Dates are seconds since 1970-01-01 00:00:00 UTC, with fractions.
#pragma once

namespace platform {

// [[NSDate date] timeIntervalSince1970].
double TimeIntervalSince1970Now();

// [NSThread sleepForTimeInterval:]: blocks the calling thread.
void SleepForTimeInterval(double seconds);

}  // namespace platform
