#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/logging/encryption_logger.h"
#include "data/workspace_database.h"

namespace tolvo {

// One stored field that still looks encrypted (or wrapped).
struct EncryptedFieldRecord {
    std::int64_t id = 0;
    std::string type;   // "node" or "environment_variable"
    std::string field;  // "requestJson", "authData", "variablesData", "currentValue", "initialValue"
    std::string rawValue;

    bool hasRawEncryptedValue() const { return rawValue.starts_with("ENC:"); }
    std::string toString() const;
    bool operator==(const EncryptedFieldRecord&) const = default;
};

// Finds the stored fields of a workspace that were not decrypted when pulled:
// texts that start with or contain "ENC:", placeholders, and request JSON that
// still carries the server's wrapped body. Blocks; call off the UI thread.
class EncryptionScanService {
public:
    explicit EncryptionScanService(std::shared_ptr<WorkspaceDatabase> db, EncryptionLogger logger = EncryptionLogger());

    static bool isCandidate(const std::string& text);

    // Deleted rows included. A failing query is logged and answers what was found.
    std::vector<EncryptedFieldRecord> scanNodes(std::int64_t workspaceId) const;
    std::vector<EncryptedFieldRecord> scanEnvironmentVariables(std::int64_t workspaceId) const;

private:
    std::shared_ptr<WorkspaceDatabase> db_;
    EncryptionLogger logger_;
};

}  // namespace tolvo
