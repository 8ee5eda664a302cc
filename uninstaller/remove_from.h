// Removing the installed manifest from one Word Documents folder.
#pragma once

#include "platform/error.h"
#include "platform/url.h"

// Removes ManifestTarget(folder) without reading it. True when no installed manifest remains
// there (nothing at the path, or a way to it through something that is not a folder, counts as
// removed); false with the platform's error otherwise.
// The `wef` folder stays, even when left empty.
bool RemoveFrom(const platform::FileURL& folder, platform::Error* error);
