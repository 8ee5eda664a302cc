// The installer's flow and what it asks of Word the application.
#pragma once

#include <cstdint>

// The installer's name as the system lists it (its bundle's CFBundleDisplayName), in Privacy &
// Security among them.
inline constexpr char kInstallerDisplayName[] = "Veloquin 引用助手安装器";

// The whole installation, from the check for Word to the completion dialog. Returns the exit
// status: 0 when installed or declined by the user, 1 after an alert that says what failed.
std::int32_t Install();

// Whether at least one process runs Word ("com.microsoft.Word").
bool WordIsRunning();

// Asks for Word to be started, brought to the front when `activates` is true; true when the request
// was accepted. Does not wait for Word.
bool OpenWord(bool activates);
