#pragma once

// The records of the environment batch push and pull, with their JSON forms.
// Readers are strict about types: a present member of another JSON kind fails
// the read with api::ApiRecordError; absent (or null) members take defaults.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/api/api_fields.h"

namespace tolvo {

// An integer counted in milliseconds since 1970-01-01 UTC becomes ISO-8601 UTC
// with milliseconds and "Z"; a text is taken unchanged; anything else is "".
std::string environmentTimestampToIso(const api::Json* value);

// One local creation, update or deletion of an environment or a variable.
struct EnvironmentSyncChange {
    std::string entityType;  // "environment" or "variable"
    std::string operation;   // "create", "update" or "delete"
    std::int64_t id = 0;
    std::optional<std::int64_t> environmentId;  // owner of a variable change
    std::optional<api::Json> data;              // absent for deletions
    std::optional<std::int64_t> localId;        // creates only; never sent

    // `id`, `entity_type`, `operation`, then `data` when there is some (a
    // variable's data gains `environment_id` when it lacks one).
    api::Json toJson() const;
    // Lower is sent first: environment create 0, update 1; variable create 2,
    // update 3, delete 4; environment delete 5; anything else 99.
    int sortPriority() const;

    bool operator==(const EnvironmentSyncChange&) const = default;
};

struct EnvironmentBatchSyncRequest {
    std::vector<EnvironmentSyncChange> changes;

    api::Json toJson() const;  // {"changes": [...]}
};

struct EnvironmentSyncError {
    std::string code = "unknown";
    std::string message = "Unknown error";

    static EnvironmentSyncError fromJson(const api::Json& json);
    bool operator==(const EnvironmentSyncError&) const = default;
};

// What the server stored for an applied change.
struct EnvironmentBatchSyncAppliedData {
    std::optional<std::string> name;  // environments
    std::optional<std::string> key;   // variables

    static EnvironmentBatchSyncAppliedData fromJson(const api::Json& json);
    bool operator==(const EnvironmentBatchSyncAppliedData&) const = default;
};

// The server's answer to one change; "applied" means it succeeded.
struct EnvironmentBatchSyncResult {
    std::optional<std::int64_t> id;
    std::optional<std::string> entityType;
    std::string status = "rejected";
    std::optional<std::string> reason;
    std::optional<EnvironmentSyncError> error;
    std::optional<EnvironmentBatchSyncAppliedData> appliedData;  // a non-object value reads as absent

    bool applied() const { return status == "applied"; }
    static EnvironmentBatchSyncResult fromJson(const api::Json& json);
    bool operator==(const EnvironmentBatchSyncResult&) const = default;
};

// A change that was not sent because its value could not be encrypted; its
// row stays pending.
struct EnvironmentUnsentChange {
    std::string entityType;
    std::int64_t id = 0;
    std::string errorCode;  // "key_not_available" or "encryption"
    std::string message;

    bool operator==(const EnvironmentUnsentChange&) const = default;
};

struct EnvironmentBatchSyncResponse {
    std::vector<EnvironmentBatchSyncResult> results;
    std::optional<std::int64_t> serverTimestamp;
    std::optional<std::string> syncMode;
    // Filled by the push, never read from the wire.
    std::vector<EnvironmentUnsentChange> unsent;

    std::int64_t successCount() const;
    std::int64_t failureCount() const;
    static EnvironmentBatchSyncResponse fromJson(const api::Json& json);
    // The answer of a push with nothing to send.
    static const EnvironmentBatchSyncResponse& empty();
    bool operator==(const EnvironmentBatchSyncResponse&) const = default;
};

struct EnvironmentDeletedEntityDTO {
    std::int64_t id = 0;
    std::string entityType = "environment";

    static EnvironmentDeletedEntityDTO fromJson(const api::Json& json);
    bool operator==(const EnvironmentDeletedEntityDTO&) const = default;
};

struct BatchPullVariable {
    std::int64_t id = 0;
    std::int64_t environmentId = 0;
    std::string key;
    std::string value;  // an "ENC:" value when encrypted
    std::string type = "default";
    bool enabled = true;
    std::int64_t displayOrder = 0;
    std::int64_t version = 1;
    std::string createdAt;  // ISO-8601, "" when absent
    std::string updatedAt;

    static BatchPullVariable fromJson(const api::Json& json);
    bool operator==(const BatchPullVariable&) const = default;
};

struct BatchPullEnvironment {
    std::int64_t id = 0;
    std::int64_t workspaceId = 0;
    std::string name;
    std::optional<std::string> description;
    std::int64_t version = 1;
    std::string createdAt;
    std::string updatedAt;
    std::vector<BatchPullVariable> variables;

    static BatchPullEnvironment fromJson(const api::Json& json);
    bool operator==(const BatchPullEnvironment&) const = default;
};

struct EnvironmentBatchPullResponse {
    std::vector<BatchPullEnvironment> environments;
    std::vector<EnvironmentDeletedEntityDTO> deleted;
    std::int64_t serverTimestamp = 0;

    std::vector<std::int64_t> deletedEnvironmentIds() const;
    std::vector<std::int64_t> deletedVariableIds() const;
    static EnvironmentBatchPullResponse fromJson(const api::Json& json);
    bool operator==(const EnvironmentBatchPullResponse&) const = default;
};

struct ServerEnvironmentVariable {
    std::int64_t id = 0;
    std::int64_t envId = 0;
    std::string key;
    std::string value;
    std::string type = "default";
    bool enabled = true;
    std::int64_t displayOrder = 0;
    std::int64_t version = 1;
    std::string createdAt;
    std::string updatedAt;

    static ServerEnvironmentVariable from(const BatchPullVariable& pulled);
    api::Json toJson() const;
    std::string toString() const;
    bool operator==(const ServerEnvironmentVariable&) const = default;
};

struct ServerEnvironment {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> createdBy;
    std::optional<bool> isActive;
    std::int64_t variableCount = 0;
    std::int64_t version = 1;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::vector<ServerEnvironmentVariable>> variables;

    static ServerEnvironment from(const BatchPullEnvironment& pulled);
    // Fail with std::invalid_argument for an empty or malformed text.
    std::chrono::system_clock::time_point createdAtDateTime() const;
    std::chrono::system_clock::time_point updatedAtDateTime() const;
    api::Json toJson() const;
    std::string toString() const;
    bool operator==(const ServerEnvironment&) const = default;
};

// An ISO-8601 text as a point in time; std::invalid_argument when it does not parse.
std::chrono::system_clock::time_point parseEnvironmentTimestamp(const std::string& text);

}  // namespace tolvo
