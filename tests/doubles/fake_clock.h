// The clock double: virtual time that sleeping advances at once; a hook runs after each sleep
// so that a test can make things happen "meanwhile".
#pragma once

#include <functional>
#include <vector>

struct FakeClock {
  double now = 1'800'000'000.0;
  std::vector<double> sleeps;
  std::function<void(int sleep_count)> after_sleep;
};

FakeClock& Clock();
void ResetClock();
