#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/config/run_payload.h"
#include "internal/preset/scan.h"

namespace tolvo::cli::preset {

// A stored auth type that gives credentials of its own (not empty, "none"
// or "inherit", in any of the spellings the directory writer uses).
bool definesAuth(const std::string& storedType);

// A folder set to "No auth": type "none" chosen on the folder itself (a "none" that is not
// overridden is what older writers stored for "inherit"). Inheritance stops there.
bool isNoAuthChoice(const std::string& storedType, bool isAuthOverridden);

// The run auth of a stored type and its settings text.
config::AuthConfig parseAuthConfig(const std::string& storedType, const std::string& data);

// The auth a request runs with: its own (its stored type and settings), or inherited through its
// folders up to the collection. A folder's inherited "none" passes the question to its parent;
// a folder set to "No auth" ends the walk with none.
std::optional<config::AuthConfig> resolveAuth(const std::string& storedType, const std::string& data,
                                              std::optional<std::int64_t> folderId, const ScannedDirectory& dir,
                                              const convert::CollectionExport* collection);

// True when inheritance from the folder reaches an auth or a folder set to "No auth".
bool hasAuthInChain(std::optional<std::int64_t> folderId, const ScannedDirectory& dir,
                    const convert::CollectionExport* collection);

}  // namespace tolvo::cli::preset
