/*
 * Encrypts the secret parts of changes before they are pushed. encryptBatchPush copies each change
 * that has a data object and sends that data down the variable path or the general path; both
 * first ask mayLeaveUnencrypted whether to encrypt, pass the data as it is or refuse. The general
 * path encrypts whole text fields, then settles how the address leaves, then encrypts the values
 * inside lists. A field that fails to encrypt rejects its own change, and the rest of the batch
 * goes on.
 */
#include "core/encryption/e2e_request_transformer.h"

#include <array>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/encryption/encryption_errors.h"
#include "core/installed_instance.h"
#include "core/logging/encryption_logger.h"
#include "core/validation/url_param_utils.h"

namespace tolvo {

namespace {

using ojson = tolvo::common::OrderedJson;

// Each of these is encrypted whole, as one text.
constexpr std::array<const char*, 8> kTextFields = {"body_content", "body_data",     "bodyContent",
                                                    "bodyData",     "auth_config",   "auth_config_data",
                                                    "authConfig",   "authConfigData"};
// In these only the text under "value" in each row is encrypted, so a row's name and flags stay
// readable.
constexpr std::array<const char*, 10> kListFields = {
    "headers",         "headers_data", "query_params",   "queryParams",   "parameters",
    "parameters_data", "variables",    "variables_data", "variablesData", "cookies"};

bool isNonEmptyText(const ojson& v) {
    return v.is_string() && !v.get_ref<const std::string&>().empty();
}

bool listHasValues(const ojson& items) {
    if (!items.is_array()) return false;
    for (const auto& item : items) {
        if (item.is_object() && item.contains("value") && isNonEmptyText(item["value"])) return true;
    }
    return false;
}

// A list comes either as an array or as JSON text holding one. Other input may give null or some
// other JSON, so callers check is_array before they read rows.
ojson listOf(const ojson& field) {
    if (field.is_array()) return field;
    if (isNonEmptyText(field)) return common::parseJson<ojson>(field.get<std::string>(), false);
    return nullptr;
}

// What a peer reads back of the pushed parameters: each row's name, value and whether it is on,
// read as the pull reads them.
std::vector<Param> pulledParameters(const ojson& data) {
    std::vector<Param> rows;
    const auto field = data.find("parameters");
    if (field == data.end()) return rows;
    const auto items = listOf(*field);
    if (!items.is_array()) return rows;
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        const auto text = [&](const char* key) {
            const auto it = item.find(key);
            return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const auto on = [&](const char* key) {
            const auto& v = item[key];
            return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1);
        };
        Param row;
        row.key = text("key");
        row.value = text("value");
        // "active" decides whenever it is present, and "isEnabled" only without it; with neither,
        // the row is on. So active 0 with isEnabled true is off, and isEnabled 1 alone is on.
        row.active = item.contains("active") ? on("active") : !item.contains("isEnabled") || on("isEnabled");
        rows.push_back(std::move(row));
    }
    return rows;
}

// A user name and password in the address ("https://user:pw@host/").
bool hasUserInfo(const std::string& url) {
    const auto scheme = url.find("://");
    const auto from = scheme == std::string::npos ? 0 : scheme + 3;
    // Only an @ before the first /, ? or # marks credentials. In "user:pw@host/a" the @ is at 7
    // and the slash at 12, so it counts; in "host/a@b" the slash at 4 comes before the @ at 6, so
    // it does not.
    const auto end = url.find_first_of("/?#", from);
    const auto at = url.find('@', from);
    return at != std::string::npos && (end == std::string::npos || at < end);
}

enum class AddressForm { asWritten, withoutQueryValues, encrypted };

// How the address leaves. It stays readable (peers show it as the request's address) where it
// holds nothing secret. Query values that the parameters repeat travel encrypted in them, and a
// peer puts them back from there: those leave the address. An address whose query a peer could
// not rebuild from the parameters, or which holds a user's credentials, leaves encrypted whole.
AddressForm addressForm(const ojson& data) {
    const auto url = data.find("url");
    if (url == data.end() || !isNonEmptyText(*url)) return AddressForm::asWritten;
    const auto& text = url->get_ref<const std::string&>();
    if (text.starts_with("ENC:")) return AddressForm::asWritten;
    // Tested before the query, since removing query values alone would leave the user name and
    // password readable.
    if (hasUserInfo(text)) return AddressForm::encrypted;
    const auto stripped = UrlParamUtils::withoutQueryValues(text);
    if (stripped == text) return AddressForm::asWritten;
    // Tries the peer's side in advance: fill the stripped address from the parameters and compare.
    // If the address has q=1 and the rows give q=2, the texts differ and the whole address is
    // encrypted; if they rebuild it exactly, only the query values are removed.
    return UrlParamUtils::withQueryValuesOf(stripped, pulledParameters(data)) == text ? AddressForm::withoutQueryValues
                                                                                      : AddressForm::encrypted;
}

// Matters when there is no key: mayLeaveUnencrypted then uses it to tell a change that may go
// plain from one to refuse. An address that would not leave as written counts as a secret too.
bool entityHasSecrets(const ojson& data) {
    if (addressForm(data) != AddressForm::asWritten) return true;
    for (const char* key : kTextFields) {
        if (data.contains(key) && isNonEmptyText(data[key])) return true;
    }
    for (const char* key : kListFields) {
        if (data.contains(key) && listHasValues(listOf(data[key]))) return true;
    }
    return false;
}

bool isVariableEntity(const std::string& type) {
    return type == "variable" || type == "environment_variable" || type == "environmentVariable";
}

// The first spelling that holds a string wins. An empty result is no variable type, so the change
// takes the general path.
std::string entityTypeOf(const ojson& change) {
    for (const char* key : {"entity_type", "entityType"}) {
        if (auto it = change.find(key); it != change.end() && it->is_string()) return it->get<std::string>();
    }
    return "";
}

}  // namespace

E2EFieldCryptoImpl& E2EFieldCryptoImpl::shared() {
    if (auto* installed = InstalledInstance<E2EFieldCryptoImpl>::installed()) return *installed;
    static E2EFieldCryptoImpl crypto(EncryptionManager::instance());
    return crypto;
}

void E2EFieldCryptoImpl::install(E2EFieldCryptoImpl* object) {
    InstalledInstance<E2EFieldCryptoImpl>::install(object);
}

Result<std::string> E2EFieldCryptoImpl::encrypt(const std::string& value, std::int64_t workspaceId) {
    // Text that already carries the prefix comes back unchanged, so encrypting a field twice does
    // not wrap it twice.
    if (value.empty() || value.starts_with("ENC:")) return value;
    try {
        return manager_.encrypt(value, workspaceId);
    } catch (const KeyNotAvailableException& e) {
        return fail("key_not_available", e.what());
    } catch (const EncryptionException& e) {
        return fail("encryption", e.what());
    }
}

E2ERequestTransformer::E2ERequestTransformer(E2EFieldCrypto& crypto,
                                             std::function<bool(std::int64_t)> encryptionRequired)
    : crypto_(crypto), encryptionRequired_(std::move(encryptionRequired)) {}

EncryptedBatch E2ERequestTransformer::encryptBatchPush(const std::vector<ojson>& changes, std::int64_t workspaceId) {
    EncryptedBatch batch;
    for (const auto& change : changes) {
        if (!change.is_object() || !change.contains("data") || !change["data"].is_object()) {
            batch.changes.push_back(change);
            continue;
        }
        ojson copy = change;  // deep: list items of the caller's data stay plain
        auto& data = copy["data"];
        auto done = isVariableEntity(entityTypeOf(change)) ? encryptVariableEntity(data, workspaceId)
                                                           : encryptEntity(data, workspaceId);
        if (done) {
            batch.changes.push_back(std::move(copy));
        } else {
            EncryptionLogger::shared().logOperationError("encrypt_batch_push", LogError(done.error()));
            // The entry holds the caller's change, not the copy, which may be half encrypted by
            // now.
            batch.rejected.push_back({change, done.error()});
        }
    }
    return batch;
}

// False means a key is there and the caller encrypts, true means the data goes as it is, and an
// error means the change is refused. Refusal takes three things together: no key, secrets present,
// and encryption required for the workspace. Without secrets, a missing key lets the change
// through even where encryption is required.
Result<bool> E2ERequestTransformer::mayLeaveUnencrypted(std::int64_t workspaceId, bool hasSecrets) const {
    if (crypto_.hasKey(workspaceId)) return false;
    if (hasSecrets && encryptionRequired_(workspaceId)) {
        return fail("key_not_available", "Encryption key not available for workspace " + std::to_string(workspaceId));
    }
    return true;
}

Result<void> E2ERequestTransformer::encryptEntity(ojson& data, std::int64_t workspaceId) {
    auto skip = mayLeaveUnencrypted(workspaceId, entityHasSecrets(data));
    if (!skip) return std::unexpected(skip.error());
    if (*skip) return {};
    for (const char* key : kTextFields) {
        if (auto it = data.find(key); it != data.end() && isNonEmptyText(*it)) {
            if (auto done = encryptText(*it, workspaceId); !done) return done;
        }
    }
    // Read before the parameters are encrypted: what a peer gets back is their plain values.
    switch (addressForm(data)) {
        case AddressForm::asWritten:
            break;
        case AddressForm::withoutQueryValues:
            data["url"] = UrlParamUtils::withoutQueryValues(data["url"].get<std::string>());
            break;
        case AddressForm::encrypted:
            if (auto done = encryptText(data["url"], workspaceId); !done) return done;
            break;
    }
    for (const char* key : kListFields) {
        auto it = data.find(key);
        if (it == data.end()) continue;
        if (it->is_array()) {
            if (auto done = encryptArrayValues(*it, workspaceId); !done) return done;
        } else if (isNonEmptyText(*it)) {
            // The rows are encrypted in a decoded copy and written back as text, so a field that
            // came as text stays text.
            auto decoded = common::parseJson<ojson>(it->get<std::string>(), false);
            if (!decoded.is_array()) continue;
            if (auto done = encryptArrayValues(decoded, workspaceId); !done) return done;
            *it = decoded.dump();
        }
    }
    return {};
}

Result<void> E2ERequestTransformer::encryptVariableEntity(ojson& data, std::int64_t workspaceId) {
    auto value = data.find("value");
    bool hasSecret = value != data.end() && isNonEmptyText(*value);
    auto skip = mayLeaveUnencrypted(workspaceId, hasSecret);
    if (!skip) return std::unexpected(skip.error());
    // Without a secret, value may be the end iterator, so this return must come before it is read
    // below.
    if (*skip || !hasSecret) return {};
    return encryptText(*value, workspaceId);
}

// Stops at the first failure with earlier rows already encrypted; encryptBatchPush then drops the
// whole copy.
Result<void> E2ERequestTransformer::encryptArrayValues(ojson& items, std::int64_t workspaceId) {
    for (auto& item : items) {
        if (!item.is_object()) continue;
        if (auto it = item.find("value"); it != item.end() && isNonEmptyText(*it)) {
            if (auto done = encryptText(*it, workspaceId); !done) return done;
        }
    }
    return {};
}

// Expects a string, which the callers have checked by now. The field is overwritten only after
// encryption succeeds.
Result<void> E2ERequestTransformer::encryptText(ojson& field, std::int64_t workspaceId) {
    auto sealed = crypto_.encrypt(field.get<std::string>(), workspaceId);
    if (!sealed) return std::unexpected(sealed.error());
    field = *sealed;
    return {};
}

}  // namespace tolvo
