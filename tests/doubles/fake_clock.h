// The clock double: virtual time that sleeping advances at once, on the date and on the uptime
// alike; a hook runs after each sleep so that a test can make things happen "meanwhile", a step
// of the date (a time sync) among them, which leaves the uptime alone.
#pragma once

#include <functional>
#include <vector>

struct FakeClock {
  double now = 1'800'000'000.0;  // the date
  double uptime = 86'400.0;
  std::vector<double> sleeps;
  std::function<void(int sleep_count)> after_sleep;
};

FakeClock& Clock();
void ResetClock();
