// When macOS refuses this program the data of Word's container (another developer team's app
// data): telling that refusal apart, and showing the user the way out of it.
//
// macOS 14 to 26 ask once per process whether the program may access data from other apps, and
// a "Don't Allow" holds until the program quits. macOS 27 asks no more: such an access is denied
// by default until the user turns on the app's "Microsoft Word" switch in System Settings ›
// Privacy & Security › Files & Folders, which takes effect without a relaunch.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/url.h"

// The major version of macOS the program runs on, with the compatibility numbers that macOS 26
// and later report to programs built with an older SDK (16 for 26) read as the real ones.
int MacOSMajorVersion();

// Whether `error`, met by an attempt on `folder`, is macOS refusing the data access: macOS 14 or
// later, an EPERM in NSCocoaErrorDomain (513 writing, 257 reading; permission bits give EACCES),
// `folder` Word's Documents folder, and the file the error names inside `folder` (an error that
// names no file counts as the attempt's, inside it). On Linux an EPERM there stands in for it.
bool MacOSRefusedDataAccess(const platform::FileURL& folder, const platform::Error& error);

// The alert that says what macOS blocked and where to allow it, on `macos_major`, for the program
// whose name Files & Folders lists (`display_name`) and its job (`verb`: "安装" or "卸载"). Its
// first button opens the settings; from 27 on, the second retries and the third gives up; before
// 27, where only a relaunch can ask again, the second gives up. Where no one can see it, it is
// answered by giving up.
platform::Alert DataAccessRefusedAlert(int macos_major, const std::string& display_name,
                                       const std::string& verb);

// The settings pane that the alert's first button opens on `macos_major`, as addresses to try in
// turn: Files & Folders from 27 on, Full Disk Access before.
std::vector<std::string> PrivacySettingsURLs(int macos_major);

enum class DataAccessOutcome { kDone, kFailed, kGaveUp };

// After `attempt` failed on `folder` with `*error`: for as long as the failure is macOS refusing
// the data access, shows the way out (opening the settings as often as asked) and runs `attempt`
// again, with `*error` emptied, when the user retries. kDone when an attempt succeeded; kFailed
// when the failure is another (`*error` holds it); kGaveUp when the user gave up.
DataAccessOutcome RetryWhileDataAccessRefused(const platform::FileURL& folder,
                                              const std::string& display_name,
                                              const std::string& verb,
                                              const std::function<bool(platform::Error*)>& attempt,
                                              platform::Error* error);

// The flows' attempt in `chosen`, the folder the user confirmed in the folder picker that was
// offered `offered`: `attempt` runs there, with the way out above while macOS refuses the access.
// kFailed leaves the last error in `*error`, told with `offered` rather than the picker's URL
// (ErrorToldWithFolder).
DataAccessOutcome AttemptInChosenFolder(const platform::FileURL& chosen,
                                        const platform::FileURL& offered,
                                        const std::string& display_name, const std::string& verb,
                                        const std::function<bool(platform::Error*)>& attempt,
                                        platform::Error* error);
