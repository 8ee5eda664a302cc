// A flow's fixture whose Word folder's `wef` the system refuses with EPERM, as macOS 14 and later
// refuse another team's app data (the folder marked immutable: ImmutableItem).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/data_access_refusal.h"
#include "support/immutable_item.h"

template <class Flow>
class RefusedWefTest : public Flow {
 protected:
  // Marks `wef`, which must exist; the test is skipped where the version refuses no app data or
  // the mark cannot be set.
  void RefuseWef() {
    if (MacOSMajorVersion() < 14) GTEST_SKIP() << "macOS before 14 refuses no app data";
    refusal_ = std::make_unique<ImmutableItem>(this->WordDocumentsPath() + "/wef");
    if (!refusal_->made()) GTEST_SKIP() << refusal_->why_not();
  }

  // The user allows the access while the way out is shown.
  std::function<void()> Allowing() {
    return [refusal = refusal_.get()] { refusal->Lift(); };
  }

 private:
  std::unique_ptr<ImmutableItem> refusal_;
};
