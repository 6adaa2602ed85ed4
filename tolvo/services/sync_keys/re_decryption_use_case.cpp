/*
 * Opens fields that stayed encrypted in the database and writes the plain text back. execute scans
 * nodes and environment variables, filters the records and hands each remaining one to
 * processRecord, which opens either the whole text or the strings inside its JSON. updateField
 * then replaces the column, provided that it still holds the text that was scanned. A value that
 * cannot be opened keeps its encrypted text, and one failing record does not stop the others.
 */
#include "services/sync_keys/re_decryption_use_case.h"

#include <array>
#include <cctype>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/encryption/encryption_events.h"
#include "services/sync/sync_body_helpers.h"

namespace tolvo {

namespace {

using ordered_json = tolvo::common::OrderedJson;

// The only tables and columns a re-decrypted value may be written to.
struct FieldColumn {
    // type and field select an entry; table and column are what goes into the SQL text.
    const char* type;
    const char* table;
    const char* field;
    const char* column;
};
// Type and field must equal the strings that the scan puts into its records. A pair without an
// entry here is logged and not written.
constexpr std::array kWritableColumns = {
    FieldColumn{"node", "nodes", "requestJson", "request_json"},
    FieldColumn{"node", "nodes", "authData", "auth_data"},
    FieldColumn{"node", "nodes", "variablesData", "variables_data"},
    FieldColumn{"environment_variable", "environment_variables", "currentValue", "current_value"},
    FieldColumn{"environment_variable", "environment_variables", "initialValue", "initial_value"},
};

// These fields hold JSON, where encrypted strings can sit at any depth; an environment variable
// field is treated as one single value.
bool isNestedField(const std::string& field) {
    return field == "requestJson" || field == "authData" || field == "variablesData";
}

std::string compact(const ordered_json& value) {
    // An indent of -1 puts the JSON on one line. Invalid UTF-8 is replaced, where the default
    // handler would throw.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// A quick test by substring. A hit does not prove that there is a wrapper, so the caller still
// compares the unwrapped text with the original.
bool looksWrapped(const std::string& text) {
    for (const char* marker :
         {"activeRawContentType", "\"rawJSON\"", "\"rawXML\"", "\"rawText\"", "\"rawHTML\"", "\"rawJavaScript\""}) {
        if (text.find(marker) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::string ReDecryptionResult::toString() const {
    return "ReDecryptionResult(scanned: " + std::to_string(scanned) + ", success: " + std::to_string(success) +
           ", failed: " + std::to_string(failed) + ", duration: " + std::to_string(duration.count()) + "ms)";
}

// db is copied and not moved, because db_ and scan_ both need it.
ReDecryptionUseCase::ReDecryptionUseCase(std::shared_ptr<WorkspaceDatabase> db, FieldEncryptor& fields, Clock& clock,
                                         EncryptionLogger logger)
    : db_(db), scan_(db), fields_(fields), clock_(clock), logger_(std::move(logger)) {}

ReDecryptionResult ReDecryptionUseCase::execute(std::int64_t workspaceId) {
    const auto started = clock_.now();
    auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started); };
    auto records = scan_.scanNodes(workspaceId);
    auto variables = scan_.scanEnvironmentVariables(workspaceId);
    records.insert(records.end(), variables.begin(), variables.end());
    // Counted before the filter, so scanned can exceed success plus failed. With 5 records, of
    // which 2 are environment variables holding placeholders and 3 pass the filter, scanned is 5
    // and the other two add up to 3.
    const auto scanned = static_cast<std::int64_t>(records.size());

    std::vector<EncryptedFieldRecord> work;
    for (const auto& record : records) {
        // An environment value that does not start with "ENC:", such as a placeholder, holds
        // nothing that decryptWholeString would open, so it is dropped here. JSON fields stay in,
        // because only walking them shows what they contain.
        if (isNestedField(record.field) || record.hasRawEncryptedValue()) work.push_back(record);
    }
    // Returns before the event bus is used, so a run without work sends neither a start nor a
    // completion event.
    if (work.empty()) {
        logger_.logReDecryptionResult(scanned, 0, 0);
        return {scanned, 0, 0, elapsed()};
    }
    auto& bus = EncryptionEventBus::instance();
    bus.emitEvent(EncryptionReDecryptionStarted{workspaceId, static_cast<std::int64_t>(work.size())});
    logger_.logEncryptionAction("re_decryption_started", LogMetadata{{"field_count", work.size()}});

    std::int64_t success = 0, failed = 0;
    // An exception is caught for each record, so the rest still run and the completion event still
    // follows. A false answer counts as failed too, even when the field merely had nothing to
    // open.
    for (const auto& record : work) {
        try {
            (processRecord(record, workspaceId) ? success : failed) += 1;
        } catch (const std::exception& e) {
            logger_.logDecryptionFailure(LogError(e), record.type + "." + record.field);
            ++failed;
        }
    }
    bus.emitEvent(EncryptionReDecryptionCompleted{workspaceId, success, failed});
    logger_.logReDecryptionResult(scanned, success, failed);
    return {scanned, success, failed, elapsed()};
}

bool ReDecryptionUseCase::processRecord(const EncryptedFieldRecord& record, std::int64_t workspaceId) {
    // A JSON column that holds one encrypted value (auth data left closed by a pull)
    // is opened as a whole; JSON text cannot start with "ENC:".
    const bool nestedJson = isNestedField(record.field) && !record.hasRawEncryptedValue();
    const auto newText = nestedJson ? decryptNestedJson(record.rawValue, workspaceId, record.field)
                                    : decryptWholeString(record.rawValue, workspaceId);
    // Without a new text there is nothing to write, and the record is reported as not processed.
    if (!newText || *newText == record.rawValue) return false;
    return updateField(record, *newText);
}

std::optional<std::string> ReDecryptionUseCase::decryptWholeString(const std::string& text, std::int64_t workspaceId) {
    if (!text.starts_with("ENC:")) return std::nullopt;
    try {
        auto plain = fields_.decryptWithKeyRotationRetry(text, workspaceId);
        // A placeholder has to count as failure here: written back, it would replace the encrypted
        // text for good.
        if (FieldEncryptor::isDecryptionPlaceholder(plain) || plain == text) return std::nullopt;
        return plain;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Builds a new value beside the old one and tells whether a string in it was opened. Strings that
// fail are copied as they are, so the outcome can be partial: if only the first opens in
// {"a":"ENC:x","b":["ENC:y",1]}, a becomes plain, b stays the same and changed is true. Member
// names are not opened.
ReDecryptionUseCase::DeepDecryptResult ReDecryptionUseCase::deepDecrypt(const ordered_json& value,
                                                                        std::int64_t workspaceId) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (auto plain = decryptWholeString(text, workspaceId)) return {*plain, true};
        return {value, false};
    }
    if (value.is_object()) {
        // Starts as an object and not as the default null, so that an empty {} stays {}. The array
        // branch does the same for [].
        DeepDecryptResult out{ordered_json::object(), false};
        for (const auto& [name, member] : value.items()) {
            auto inner = deepDecrypt(member, workspaceId);
            out.value[name] = std::move(inner.value);
            out.changed = out.changed || inner.changed;
        }
        return out;
    }
    if (value.is_array()) {
        DeepDecryptResult out{ordered_json::array(), false};
        for (const auto& element : value) {
            auto inner = deepDecrypt(element, workspaceId);
            out.value.push_back(std::move(inner.value));
            out.changed = out.changed || inner.changed;
        }
        return out;
    }
    // Numbers, booleans and null have nothing to open and pass through unchanged.
    return {value, false};
}

std::optional<std::string> ReDecryptionUseCase::decryptNestedJson(const std::string& text, std::int64_t workspaceId,
                                                                  const std::string& field) {
    auto parsed = common::parseJson<ordered_json>(text, false);
    if (parsed.is_discarded()) return std::nullopt;
    auto result = deepDecrypt(parsed, workspaceId);
    // Runs after decryption, because a wrapper inside an encrypted body shows only then. Its
    // answer is kept apart from changed, so a body that was already plain but still wrapped is
    // rewritten as well.
    const bool normalized =
        field == "requestJson" && result.value.is_object() && normalizeRequestJsonAfterDecrypt(result.value);
    // Without this test, a stored text with other spacing would differ from its compact form and
    // be written back although nothing was opened.
    if (!normalized && !result.changed) return std::nullopt;
    try {
        return compact(result.value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Replaces body.rawContent with its unwrapped content and sets rawMode to match. Each failed test
// returns false before the request is touched.
bool ReDecryptionUseCase::normalizeRequestJsonAfterDecrypt(ordered_json& request) {
    auto body = request.find("body");
    if (body == request.end() || !body->is_object()) return false;
    auto raw = body->find("rawContent");
    if (raw == body->end() || !raw->is_string()) return false;
    // A copy, so the wrapped text stays available for the comparison and the mode below.
    const auto text = raw->get<std::string>();
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // Only text whose first character after white space is an opening brace goes on. Blank text
    // gives npos and must stop here, before npos is used as an index.
    if (text.empty() || first == std::string::npos || text[first] != '{') return false;
    if (!looksWrapped(text)) return false;
    const auto unwrapped = SyncBodyHelpers::unwrapBodyContent(text);
    if (unwrapped == text) return false;
    // Takes the text with its wrapper still on, not the unwrapped content.
    const auto mode = SyncBodyHelpers::deriveRawMode(text, std::nullopt);
    (*body)["rawContent"] = unwrapped;  // as it was written, never laid out again
    (*body)["rawMode"] = mode;
    return true;
}

bool ReDecryptionUseCase::updateField(const EncryptedFieldRecord& record, const std::string& newText) {
    const FieldColumn* target = nullptr;
    for (const auto& entry : kWritableColumns) {
        if (record.type == entry.type && record.field == entry.field) target = &entry;
    }
    if (!target) {
        logger_.logOperationError("re_decryption_update_field",
                                  LogError("Unknown entity/field: " + record.type + "/" + record.field));
        return false;
    }
    // Table and column come from the fixed list above, never from the record.
    const std::string table = target->table, column = target->column;
    // The old text in the WHERE clause protects newer edits: if the field changed after the scan,
    // no row matches, the newer value stays and the answer is false. SQL cannot bind table and
    // column names as parameters, so these are joined into the statement while the values are
    // bound.
    const auto changed =
        db_->database().execute("UPDATE " + table + " SET " + column + " = ? WHERE id = ? AND " + column + " = ?",
                                {newText, record.id, record.rawValue});
    return changed > 0;
}

}  // namespace tolvo
