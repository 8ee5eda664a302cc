// The simulated Word (tests/fakeword) installed in a sandbox home, and ended again.
#pragma once

#include <string>

// Copies the simulated Word's bundle to <home>/Applications/<name>, with an Info.plist that gives
// it `identifier` and holds `keys` (key and string elements: VeloquinFolderDelay,
// VeloquinDataFolderMode). Returns the bundle's path.
std::string InstallSimulatedWord(const std::string& home, const std::string& keys,
                                 const std::string& name = "Microsoft Word.app",
                                 const std::string& identifier = "com.microsoft.Word");

// Ends every simulated Word started with this home; returns how many were started.
int StopSimulatedWord(const std::string& home);
