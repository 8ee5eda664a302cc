// Where the add-in goes: Word's Documents folder in its container, and the installed manifest
// in its `wef` folder.
#pragma once

#include <optional>

#include "platform/url.h"

inline constexpr const char kAddinID[] = "7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4";
inline constexpr const char kFolderBookmark[] = "WordDocumentsBookmark";

// ~/Library/Containers/com.microsoft.Word/Data/Documents, as a folder URL. Computed afresh on
// every call; whether it exists is not looked at.
platform::FileURL WordDocumentsURL();

// Whether `url` denotes Word's Documents folder: where both exist, by the file system's identity
// of each (links followed); otherwise both sides with their symbolic links resolved and their
// paths standardised, compared exactly. False for no URL.
bool IsWordDocuments(const std::optional<platform::FileURL>& url);

// <folder>/wef/<kAddinID>.veloquin-word-addin.xml, with `folder` used as given (a folder reached
// through a link gives a target reached through the same link).
platform::FileURL ManifestTarget(const platform::FileURL& folder);
