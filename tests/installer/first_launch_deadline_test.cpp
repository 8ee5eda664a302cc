// The wait for Word's first start against a date that steps during it (a time sync, a person
// setting the clock): the 15 seconds are measured on the uptime, so the wait neither goes on nor
// ends early with the date.
#include <gtest/gtest.h>

#include "installer/install.h"
#include "installer/install_fixture.h"
#include "support/case_name.h"

namespace {

struct DateStepCase {
  const char* name;
  double step;  // seconds the date moves by during the third sleep
};

void PrintTo(const DateStepCase& c, std::ostream* out) { *out << c.name; }

const DateStepCase kDateStepCases[] = {
    {"NoStep", 0},
    {"BackAnHour", -3600},
    {"BackAYear", -365 * 86400.0},
    {"ForwardAnHour", 3600},
};

class FirstLaunchDeadlineTest : public InstallTest,
                                public ::testing::WithParamInterface<DateStepCase> {};

TEST_P(FirstLaunchDeadlineTest, AStepOfTheDateNeitherLengthensNorShortensTheWait) {
  const DateStepCase& c = GetParam();
  Clock().after_sleep = [&](int count) {
    if (count == 3) Clock().now += c.step;
    // Should the wait follow the date, a date set back would keep it going: it ends here.
    if (count > 100) Clock().now += 1e9;
  };
  const double start = Clock().uptime;

  EXPECT_EQ(Install(), 1);
  EXPECT_EQ(ShownTitles(), std::vector<std::string>{"未找到 Word"});
  // As without a step: the first pass, and one after each of the sleeps up to the one that
  // crosses the deadline.
  EXPECT_EQ(Clock().sleeps.size(), 16u);
  EXPECT_EQ(Clock().uptime - start, 16.0);
}

INSTANTIATE_TEST_SUITE_P(, FirstLaunchDeadlineTest, ::testing::ValuesIn(kDateStepCases),
                         CaseName<DateStepCase>);

}  // namespace
