// The fixture of the tests of InstallInto: a sandbox with Word's Documents folder as destination,
// and the manifests of tests/fixtures.
#pragma once

#include <string>

#include "support/sandbox.h"

inline const std::string kFixtures = std::string(VELOQUIN_FIXTURES) + "/manifests/";

class InstallIntoTest : public SandboxTest {
 protected:
  platform::FileURL Destination() const {
    return platform::FileURLWithPath(WordDocumentsPath(), true);
  }
  static platform::FileURL Fixture(const std::string& name) {
    return platform::FileURLWithPath(kFixtures + name, false);
  }
};
