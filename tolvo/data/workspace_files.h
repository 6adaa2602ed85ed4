#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "data/workspace_type.h"

namespace tolvo {

// First 16 hex digits of the SHA-256 of the text.
std::string hashIdentifier(std::string_view text);

// "tolvo_local.db", "tolvo_p_<hash of user id>.db" or "tolvo_o_<hash of "org|user">.db";
// the organization identifier is "<org id>_user_<user id>".
std::string hashedFileName(WorkspaceType type, std::string_view identifier);

// The per-user application-support directory: $XDG_DATA_HOME/tolvo, else ~/.local/share/tolvo.
std::filesystem::path applicationSupportDirectory();

}  // namespace tolvo
