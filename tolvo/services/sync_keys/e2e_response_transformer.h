#pragma once

#include "common/json/ordered_json.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tolvo {

// Opens the encrypted fields of pulled collections, folders and requests in
// place: body and auth texts, and the "value" of every item of the key-value
// lists (headers, parameters, variables, cookies; lists or JSON texts of lists).
// A value that cannot be opened yet stays encrypted. Blocks while keys load.
class E2EResponseTransformer {
public:
    // Opens one "ENC:" value, or answers it unchanged.
    using ValueDecryptor = std::function<std::string(const std::string& value, std::int64_t workspaceId)>;

    // Throws std::invalid_argument when `decrypt` is empty.
    explicit E2EResponseTransformer(ValueDecryptor decrypt);

    // The pull's data object: its "collections", "folders" and "requests" lists.
    void decryptBatchPull(tolvo::common::OrderedJson& data, std::int64_t workspaceId) const;
    void decryptEntity(tolvo::common::OrderedJson& entity, std::int64_t workspaceId) const;

private:
    void decryptArrayValues(tolvo::common::OrderedJson& items, std::int64_t workspaceId) const;
    void decryptListField(tolvo::common::OrderedJson& field, std::int64_t workspaceId) const;

    ValueDecryptor decrypt_;
};

}  // namespace tolvo
