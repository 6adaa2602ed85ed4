/*
 * Reads the text columns of a workspace's nodes and environment variables and reports those that
 * still look encrypted or wrapped. Both scans take the same path: a query, textAt for each column,
 * isCandidate, then a record with the row id, the field name and the text as stored. An exception
 * is logged and ends that scan with the records gathered so far, so an empty answer does not prove
 * that nothing is left.
 */
#include "services/sync_keys/encryption_scan_service.h"

#include "services/sync_keys/field_encryptor.h"

namespace tolvo {

namespace {

// Answers none for NULL or a number, as std::get_if gives a null pointer when another type is
// held. The column must lie within the row, because the index is not checked.
std::optional<std::string> textAt(const std::vector<db::SqlValue>& row, std::size_t column) {
    if (const auto* text = std::get_if<std::string>(&row[column])) return *text;
    return std::nullopt;
}

}  // namespace

std::string EncryptedFieldRecord::toString() const {
    // rawValue is not included, so printing a record does not show the stored content.
    return "EncryptedFieldRecord(id: " + std::to_string(id) + ", type: " + type + ", field: " + field + ")";
}

EncryptionScanService::EncryptionScanService(std::shared_ptr<WorkspaceDatabase> db, EncryptionLogger logger)
    : db_(std::move(db)), logger_(std::move(logger)) {}

bool EncryptionScanService::isCandidate(const std::string& text) {
    // The marker may stand anywhere, since an encrypted value can sit deep inside JSON, as in
    // {"value":"ENC:..."}. Ordinary text that merely mentions it matches too, so a hit is a
    // candidate and not a proof.
    return text.starts_with("ENC:") || FieldEncryptor::isDecryptionPlaceholder(text) ||
           text.find("ENC:") != std::string::npos || text.find("activeRawContentType") != std::string::npos;
}

std::vector<EncryptedFieldRecord> EncryptionScanService::scanNodes(std::int64_t workspaceId) const {
    std::vector<EncryptedFieldRecord> records;
    try {
        const auto result = db_->database().query(
            "SELECT id, request_json, auth_data, variables_data FROM nodes WHERE work_space_id = ?", {workspaceId});
        for (const auto& row : result.rows) {
            const auto id = std::get<std::int64_t>(row[0]);
            // The numbers are positions in the SELECT above, where 0 is the id, so both must
            // change together. One row can give up to three records.
            const std::pair<std::size_t, const char*> columns[] = {
                {1, "requestJson"}, {2, "authData"}, {3, "variablesData"}};
            for (const auto& [column, field] : columns) {
                auto text = textAt(row, column);
                if (text && !text->empty() && isCandidate(*text)) records.push_back({id, "node", field, *text});
            }
        }
    } catch (const std::exception& e) {
        logger_.logOperationError("scan_nodes", LogError(e));
    }
    logger_.logScanResult(static_cast<std::int64_t>(records.size()), static_cast<std::int64_t>(records.size()));
    return records;
}

std::vector<EncryptedFieldRecord> EncryptionScanService::scanEnvironmentVariables(std::int64_t workspaceId) const {
    std::vector<EncryptedFieldRecord> records;
    try {
        // The query finds the workspace through the environment that owns the variable, hence the
        // join.
        const auto result = db_->database().query(
            "SELECT v.id, v.current_value, v.initial_value FROM environment_variables v "
            "JOIN environments e ON e.id = v.environment_id WHERE e.workspace_id = ?",
            {workspaceId});
        for (const auto& row : result.rows) {
            const auto id = std::get<std::int64_t>(row[0]);
            // Re-decryption matches these field names literally to find the column to write, so a
            // name changed only here would no longer be written back.
            const std::pair<std::size_t, const char*> columns[] = {{1, "currentValue"}, {2, "initialValue"}};
            for (const auto& [column, field] : columns) {
                auto text = textAt(row, column);
                if (text && isCandidate(*text)) records.push_back({id, "environment_variable", field, *text});
            }
        }
    } catch (const std::exception& e) {
        logger_.logOperationError("scan_environment_variables", LogError(e));
    }
    logger_.logScanResult(static_cast<std::int64_t>(records.size()), static_cast<std::int64_t>(records.size()));
    return records;
}

}  // namespace tolvo
