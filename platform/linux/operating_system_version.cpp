#include "platform/process.h"

namespace platform {

// The Linux layer stands in for the newest macOS whose rules the programs know: an EPERM in
// Word's folder is read as that system's refusal of another team's app data (see the core's
// data-access refusal), with its wording.
SystemVersion OperatingSystemVersion() { return SystemVersion{27, 0, 0}; }

}  // namespace platform
