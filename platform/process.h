// The running process itself.
#pragma once

namespace platform {

// Writing past the process's file-size limit (ulimit -f) then fails with EFBIG, reported as the
// write's error, instead of ending the process with SIGXFSZ before it can say why. The programs
// call it first thing.
void IgnoreFileSizeLimitSignal();

}  // namespace platform
