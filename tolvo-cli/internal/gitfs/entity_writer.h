#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/gitfs/entity_reader.h"

// Turning entity records into the bytes of their git sync YAML files. Nothing
// here touches the disk except WriteRunnerPreset.
namespace tolvo::cli::gitfs {

struct MarshaledFile {
    std::string bytes;
    std::string path;  // relative to the directory the caller gave
};

MarshaledFile MarshalCollection(const std::string& baseDir, const CollectionExport& collection);
// Into parentDir/dirName/folder.yaml; an empty dirName takes the slug of the folder's name.
MarshaledFile MarshalFolder(const std::string& parentDir, const FolderExport& folder, const std::string& dirName = {});
// The request's file name is made unique against `taken` and added to it.
MarshaledFile MarshalRequest(const std::string& dir, std::set<std::string>& taken, const RequestExport& request);
// The same under a file name decided by the caller.
MarshaledFile MarshalRequest(const std::string& dir, const std::string& fileName, const RequestExport& request);
// "environments/<fileBase>.yaml"; an empty fileBase takes the slug of the name.
MarshaledFile MarshalEnvironment(const EnvironmentExport& environment, const std::string& fileBase = {});
// "<baseDir>/runners/<fileBase>.runner.yaml"; an empty fileBase takes the slug of the name.
MarshaledFile MarshalRunnerPreset(const std::string& baseDir, const RunnerPresetExport& preset,
                                  const std::string& fileBase = {});

// Writes one runner preset file directly into `dir` (created with parents).
convert::Result<void> WriteRunnerPreset(const std::string& dir, const RunnerPresetExport& preset);

// The member of a raw body document that a request file keeps for the body's content type:
// "rawXML", "rawHTML", "rawText", "rawJavaScript", else "rawJSON".
const char* rawBodyKey(const std::string& contentType);

// A secret header row of a request is committed without its value: the row refers to this
// variable ("<key>_<request id>", blanks and braces as "_"), and the value goes to the git-ignored
// .env under its name. Only where the value holds no "{{reference}}" of its own (then the secret
// is the variable's, kept as such).
std::string secretHeaderVariable(const std::string& key, std::int64_t requestId);
bool movesSecretHeaderValue(const HeaderExport& header);

// The auth settings of a collection, folder or request as a committed file holds them: each
// secret written as it is (a password, a token, an API key's value, a client, consumer, token or
// JWT secret, an AWS secret key or session token, a Hawk key; at the top level or under its
// scheme's name, as in {"oauth2": {...}}) becomes the reference to a variable of its own,
// "<setting>_<id>" or "<scheme>_<setting>_<id>" ("basicPassword_301", "oauth2_clientSecret_12"),
// and `moved` gets each name with its value, for the git-ignored .env. A setting that holds a
// {{reference}} stays as written; text that is no JSON object is returned as it is.
std::string authWithSecretReferences(const std::string& authConfig, std::int64_t id,
                                     std::vector<std::pair<std::string, std::string>>& moved);
// The reverse, for an import: a setting that holds exactly the reference to its own variable
// gets the value `valueOf` gives for that name; without one it keeps the reference.
std::string authWithSecretValues(const std::string& authConfig, std::int64_t id,
                                 const std::function<const std::string*(const std::string&)>& valueOf);

// Path parts joined by "/", empty parts left out.
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace tolvo::cli::gitfs
