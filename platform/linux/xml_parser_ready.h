// libxml2 sets up its global state on first use, and that first use is not safe from two threads
// at once (its guidance for threaded programs: initialise the parser before parsing). Every parse
// of ours makes it ready first, under one lock; only the first does anything.
#pragma once

#include <libxml/parser.h>

#include <mutex>

namespace platform {

inline void MakeXMLParserReady() {
  static std::mutex mutex;
  static bool ready = false;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!ready) xmlInitParser();
  ready = true;
}

}  // namespace platform
