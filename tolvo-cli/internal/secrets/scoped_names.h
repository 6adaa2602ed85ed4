#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names under which the git-ignored .env of a git directory or a CI suite keeps each secret,
// and under which a CI job gives it (TOLVO_VAR_<name> or --var <name>=...). A name says whose
// secret it is: the environment, collection, folder or request (by its id, which stays through
// renames and moves), then the variable's key or the setting it fills:
//   ENV_7301__API_KEY                      the secret variable apiKey of environment 7301
//   FOLDER_12__TOKEN                       the secret variable token of folder 12
//   REQUEST_5__HEADER__X_API_KEY           the value of request 5's header row X-Api-Key
//   REQUEST_5__PARAM__ACCESS_TOKEN         the value of request 5's query parameter access_token
//   REQUEST_5__AUTH__PASSWORD              its auth's password ("AUTH__OAUTH2_CLIENT_SECRET" ...)
//   REQUEST_5__PROXY__PASSWORD, REQUEST_5__CERTIFICATE__PASSPHRASE, REQUEST_5__URL__PASSWORD
// Names hold only A-Z, 0-9 and "_" (what a shell and a CI secret store take) and never ":".
// Two secrets never share a name: a key's letters are upper-cased and every other character
// becomes "_", so keys that come out alike within one scope are told apart by "__2", "__3" in
// the byte order of the keys. A variable's name is found again from the scope's file alone (its
// id and its secret rows); a setting's name is written into the committed file as the reference
// "{{name}}" that takes the setting's place.
namespace tolvo::cli::secrets {

enum class ScopeKind { environment, collection, folder, request };

struct Scope {
    ScopeKind kind = ScopeKind::request;
    std::int64_t id = 0;
    bool operator==(const Scope&) const = default;
    auto operator<=>(const Scope&) const = default;
};

// "ENV_7301", "COLLECTION_12", "FOLDER_N3" (a negative id), "REQUEST_5".
std::string scopePrefix(const Scope& scope);
// The scope whose secret `name` is, when it is one of these names.
std::optional<Scope> scopeOfName(std::string_view name);
// The key, setting or tag as a part of a name: "apiKey" -> "API_KEY", "X-Api-Key" -> "X_API_KEY".
std::string namePart(std::string_view text);

// The name of each of the scope's secret variables, by key. `keys` are all the scope's secret
// variables (repeats and empty keys are passed over).
std::map<std::string, std::string> variableNames(const Scope& scope, const std::vector<std::string>& keys);

// The name of a setting of the scope: "<prefix>__<TAG>__<PART>".
std::string settingName(const Scope& scope, std::string_view tag, std::string_view part);
// Where a request sends the secret of `name`, as a suite's lists of variables say it: "auth",
// "headers", "url", "settings" (the proxy password, the certificate's passphrase) or "variables".
std::string usedInOf(std::string_view name);

}  // namespace tolvo::cli::secrets
