#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/json/ordered_json.h"
#include "core/clock.h"
#include "core/logging/encryption_logger.h"
#include "data/workspace_database.h"
#include "services/sync_keys/encryption_scan_service.h"
#include "services/sync_keys/field_encryptor.h"

namespace tolvo {

struct ReDecryptionResult {
    std::int64_t scanned = 0;
    std::int64_t success = 0;
    std::int64_t failed = 0;
    std::chrono::milliseconds duration{0};

    std::string toString() const;
};

// Opens the stored values of a workspace that were left encrypted when they
// were pulled, once its keys are there, and writes each back to its own row and
// column, only while the column still holds what was scanned. Values that still
// cannot be opened stay as they are; nothing is marked for sync. Blocks.
class ReDecryptionUseCase {
public:
    static constexpr std::size_t batchSize = 50;

    explicit ReDecryptionUseCase(std::shared_ptr<WorkspaceDatabase> db, FieldEncryptor& fields,
                                 Clock& clock = Clock::system(), EncryptionLogger logger = EncryptionLogger());

    ReDecryptionResult execute(std::int64_t workspaceId);

private:
    struct DeepDecryptResult {
        tolvo::common::OrderedJson value;
        bool changed = false;
    };

    bool processRecord(const EncryptedFieldRecord& record, std::int64_t workspaceId);
    std::optional<std::string> decryptWholeString(const std::string& text, std::int64_t workspaceId);
    std::optional<std::string> decryptNestedJson(const std::string& text, std::int64_t workspaceId,
                                                 const std::string& field);
    DeepDecryptResult deepDecrypt(const tolvo::common::OrderedJson& value, std::int64_t workspaceId);
    static bool normalizeRequestJsonAfterDecrypt(tolvo::common::OrderedJson& request);
    bool updateField(const EncryptedFieldRecord& record, const std::string& newText);

    std::shared_ptr<WorkspaceDatabase> db_;
    EncryptionScanService scan_;
    FieldEncryptor& fields_;
    Clock& clock_;
    EncryptionLogger logger_;
};

}  // namespace tolvo
