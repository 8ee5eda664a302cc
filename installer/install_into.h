// Placing the packaged manifest into one Word Documents folder.
#pragma once

#include "platform/data.h"
#include "platform/error.h"
#include "platform/url.h"

inline constexpr const char kInstallerErrorDomain[] = "VeloquinInstaller";
inline constexpr long kInvalidManifestError = 1;
inline constexpr long kVerificationFailedError = 2;

// Whether `bytes` are the add-in's own manifest: well-formed XML whose document element has the
// local name OfficeApp and exactly one child with the local name Id, whose string value equals
// kAddinID exactly. Namespaces are ignored. On false, `*error` may hold the parser's complaint.
bool IsAddinManifest(const platform::Bytes& bytes, platform::Error* error);

// Checks that `manifest` is the add-in's own manifest (document element OfficeApp with exactly
// one Id child equal to kAddinID, namespaces ignored), writes its bytes atomically to
// ManifestTarget(destination), creating `wef` and any folder above it, and reads the copy back.
// True only when the copy equals the packaged bytes. On false, `*error` (when given) holds the
// platform's error, or code 1 (invalid manifest; the destination untouched) or code 2 (the copy
// does not read back equal; it stays in place) of kInstallerErrorDomain.
// Code 2 goes only into an `*error` that is still empty: callers pass an empty one.
bool InstallInto(const platform::FileURL& destination, const platform::FileURL& manifest,
                 platform::Error* error);
