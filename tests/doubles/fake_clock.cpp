#include "doubles/fake_clock.h"

#include "platform/clock.h"

FakeClock& Clock() {
  static FakeClock clock;
  return clock;
}

void ResetClock() { Clock() = FakeClock{}; }

namespace platform {

double TimeIntervalSince1970Now() { return Clock().now; }

double SystemUptime() { return Clock().uptime; }

void SleepForTimeInterval(double seconds) {
  Clock().now += seconds;
  Clock().uptime += seconds;
  Clock().sleeps.push_back(seconds);
  if (Clock().after_sleep) Clock().after_sleep(static_cast<int>(Clock().sleeps.size()));
}

}  // namespace platform
