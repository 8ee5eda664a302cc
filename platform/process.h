// The running process itself.
#pragma once

namespace platform {

// Writing past the process's file-size limit (ulimit -f) then fails with EFBIG, reported as the
// write's error, instead of ending the process with SIGXFSZ before it can say why. The programs
// call it first thing.
void IgnoreFileSizeLimitSignal();

struct SystemVersion {
  int major_version = 0;
  int minor_version = 0;
  int patch_version = 0;
};

// operatingSystemVersion of the process information: the version of macOS the program runs on.
// - Linux: the macOS this layer stands in for, 27.0.0, whose privacy rules its EPERM stands for.
SystemVersion OperatingSystemVersion();

}  // namespace platform
