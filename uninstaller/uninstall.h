// The uninstaller's flow.
#pragma once

#include <cstdint>

// The whole removal: the remembered folder or Word's Documents folder, one fallback to the
// folder-access prompt, and an alert with the outcome. Returns 0 when removed or declined by the
// user, 1 after the failure alert. Writes no settings.
std::int32_t Uninstall();
