// The uninstaller's flow and the removal it is built on.
#pragma once

#include <cstdint>

#include "platform/error.h"
#include "platform/url.h"

// Removes ManifestTarget(folder) without reading it. True when no installed manifest remains
// there (nothing at the path counts as removed); false with the platform's error otherwise.
// The `wef` folder stays, even when left empty.
bool RemoveFrom(const platform::FileURL& folder, platform::Error* error);

// The whole removal: the remembered folder or Word's Documents folder, one fallback to the
// folder-access prompt, and an alert with the outcome. Returns 0 when removed or declined by the
// user, 1 after the failure alert. Writes no settings.
std::int32_t Uninstall();
