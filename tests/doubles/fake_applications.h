// The applications double: which Word is installed, whether opening it works, whether it runs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/url.h"

struct FakeApplications {
  std::optional<std::string> word_path;  // installed Word bundle, or none
  // A lookup that cannot tell whether Word is installed: no bundle, and this error.
  std::optional<platform::Error> lookup_error;
  bool open_succeeds = true;
  std::size_t running = 0;
  int lookups = 0;
  int opens = 0;
  std::vector<bool> opened_activating;  // each open's `activates`, in order
  std::function<void()> on_open;        // runs when an open succeeds (Word starting)
  bool open_url_succeeds = true;
  std::vector<std::string> opened_urls;  // each OpenURL's address, in order
};

FakeApplications& Applications();
void ResetApplications();
