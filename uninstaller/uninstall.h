// The uninstaller's flow.
#pragma once

#include <cstdint>

// The uninstaller's name as the system lists it (its bundle's CFBundleDisplayName), in Privacy &
// Security among them, in a row of its own apart from the installer's.
inline constexpr char kUninstallerDisplayName[] = "Veloquin 引用助手卸载器";

// The whole removal: the remembered folder or Word's Documents folder, one fallback to the
// folder-access prompt, and an alert with the outcome. Where macOS refused the access itself, the
// way out instead of the failure alert, with a retry. Returns 0 when removed or declined by the
// user at the prompt, 1 after the failure alert or when the user gave up. Writes no settings.
std::int32_t Uninstall();
