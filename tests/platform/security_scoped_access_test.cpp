// The guard that holds security-scoped access for a scope of the code ends what it started once:
// End() and the destructor do not both stop it. Both backends count the starts on a URL's scope,
// so a second stop would end access that another holder of the same URL still relies on.
#include <gtest/gtest.h>

#include <optional>

#include "platform/url.h"
#include "support/sandbox.h"
#include "support/security_scope_probe.h"

namespace {

class SecurityScopedAccessTest : public SandboxTest {};

TEST_F(SecurityScopedAccessTest, EndsAccessOnceWhetherEndedEarlyOrNot) {
  const platform::FileURL url =
      platform::WithNewSecurityScopeForTest(platform::FileURLWithPath(home_, true));
  ASSERT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  if (SecurityScopesStart("a guard's access counted from its start to its end")) {
    // Another holder of the same URL, whose access must outlast the guard's.
    const platform::SecurityScopedAccess other(url);
    {
      platform::SecurityScopedAccess ended_early(url);
      ASSERT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 2);
      ended_early.End();
      EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 1);
      ended_early.End();
      EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 1);
    }
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 1);
    {
      const platform::SecurityScopedAccess ended_at_its_end(url);
      EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 2);
    }
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 1);
  }
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  // No URL: nothing started, nothing to end.
  platform::SecurityScopedAccess none(std::nullopt);
  none.End();
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

}  // namespace
