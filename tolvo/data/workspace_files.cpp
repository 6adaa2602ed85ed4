/*
 * Derives database file names from a workspace's type and identifier, and finds the per-user
 * directory from environment variables. The names depend on nothing but their inputs, so the same
 * identifier leads to the same file on every run.
 */
#include "data/workspace_files.h"

#include <cstdlib>
#include <stdexcept>

#include "common/crypto/digest.h"
#include "data/database_key_service.h"

namespace tolvo {

std::string hashIdentifier(std::string_view text) {
    return common::sha256Hex(text).substr(0, 16);
}

std::string hashedFileName(WorkspaceType type, std::string_view identifier) {
    switch (type) {
        case WorkspaceType::local:
            return "tolvo_local.db";
        case WorkspaceType::personal:
            return "tolvo_p_" + hashIdentifier(identifier) + ".db";
        case WorkspaceType::organization: {
            static constexpr std::string_view separator = "_user_";
            const auto at = identifier.find(separator);
            // "7_user_42" is hashed as "7|42". Anything from a second separator on is dropped, and
            // an identifier without a separator is hashed whole.
            std::string joined(identifier.substr(0, at));
            if (at != std::string_view::npos) {
                const auto rest = identifier.substr(at + separator.size());
                joined += "|" + std::string(rest.substr(0, rest.find(separator)));
            }
            return "tolvo_o_" + hashIdentifier(joined) + ".db";
        }
    }
    throw std::invalid_argument("unknown workspace type");
}

std::filesystem::path applicationSupportDirectory() {
    // A variable that is set but empty counts as unset; using it would give a relative path.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        return std::filesystem::path(data) / "tolvo";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "tolvo";
    }
    throw std::runtime_error("no application-support directory: neither XDG_DATA_HOME nor HOME is set");
}

}  // namespace tolvo
