/*
 * Walks pulled JSON and replaces texts in place with what the given decryptor answers.
 * decryptBatchPull picks the entities out of the response, decryptEntity looks up fixed field
 * names, and list fields go on through decryptListField to decryptArrayValues. Missing fields and
 * unexpected JSON types are skipped without an error. The "ENC:" prefix is not tested here, so the
 * decryptor also receives plain texts and has to answer them unchanged.
 */
#include "services/sync_keys/e2e_response_transformer.h"

#include <array>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/required.h"

namespace tolvo {

namespace {

// Fields are looked up by exact name, which is why snake case and camel case spellings both
// appear. A field that is in neither list is not opened.
constexpr std::array kWholeValueFields = {"body_content",     "body_data",  "bodyContent",    "bodyData", "auth_config",
                                          "auth_config_data", "authConfig", "authConfigData", "url"};
constexpr std::array kListFields = {"headers",         "headers_data", "query_params",   "queryParams",   "parameters",
                                    "parameters_data", "variables",    "variables_data", "variablesData", "cookies"};
constexpr std::array kPulledLists = {"collections", "folders", "requests"};

bool isNonEmptyText(const tolvo::common::OrderedJson& value) {
    return value.is_string() && !value.get_ref<const std::string&>().empty();
}

}  // namespace

E2EResponseTransformer::E2EResponseTransformer(ValueDecryptor decrypt)
    : decrypt_(requiredHook(decrypt, "E2EResponseTransformer: value decryptor")) {}

void E2EResponseTransformer::decryptBatchPull(tolvo::common::OrderedJson& data, std::int64_t workspaceId) const {
    if (!data.is_object()) return;
    for (const char* name : kPulledLists) {
        auto list = data.find(name);
        if (list == data.end() || !list->is_array()) continue;
        for (auto& entity : *list) {
            if (entity.is_object()) decryptEntity(entity, workspaceId);
        }
    }
}

void E2EResponseTransformer::decryptEntity(tolvo::common::OrderedJson& entity, std::int64_t workspaceId) const {
    // Tested again because this method is public and can be called without decryptBatchPull.
    if (!entity.is_object()) return;
    for (const char* name : kWholeValueFields) {
        auto field = entity.find(name);
        // Only text is opened; an object or array under one of these names stays as it is.
        if (field != entity.end() && isNonEmptyText(*field)) *field = decrypt_(field->get<std::string>(), workspaceId);
    }
    for (const char* name : kListFields) {
        auto field = entity.find(name);
        if (field != entity.end()) decryptListField(*field, workspaceId);
    }
}

void E2EResponseTransformer::decryptListField(tolvo::common::OrderedJson& field, std::int64_t workspaceId) const {
    if (field.is_array()) return decryptArrayValues(field, workspaceId);
    if (!isNonEmptyText(field)) return;
    // The list may also arrive as JSON text. Text that does not parse, or that holds something
    // other than a list, is left untouched.
    auto parsed = common::parseJson<tolvo::common::OrderedJson>(field.get<std::string>(), false);
    if (parsed.is_discarded() || !parsed.is_array()) return;
    decryptArrayValues(parsed, workspaceId);
    // Written back as text so that the field keeps its type. Invalid UTF-8, which a decrypted
    // value may contain, is replaced, where the default handler would throw.
    field = parsed.dump(-1, ' ', false, tolvo::common::OrderedJson::error_handler_t::replace);
}

void E2EResponseTransformer::decryptArrayValues(tolvo::common::OrderedJson& items, std::int64_t workspaceId) const {
    for (auto& item : items) {
        if (!item.is_object()) continue;
        auto value = item.find("value");
        if (value != item.end() && isNonEmptyText(*value)) *value = decrypt_(value->get<std::string>(), workspaceId);
    }
}

}  // namespace tolvo
