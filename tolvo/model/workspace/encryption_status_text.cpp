#include "model/workspace/workspace_records.h"

namespace tolvo {

std::string EncryptionStatusResponse::toString() const {
    return "EncryptionStatusResponse(workspaceId: " + std::to_string(workspaceId) +
           ", enabled: " + (encryptionEnabled ? "true" : "false") + ", versions: " + std::to_string(totalKeyVersions) +
           ", current: " + std::to_string(currentVersion) + ")";
}

}  // namespace tolvo
