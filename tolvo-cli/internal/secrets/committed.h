#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/convert/export_payload.h"
#include "internal/secrets/scoped_names.h"

// What a committed file (a git directory's, a CI suite's) holds in place of each secret: the
// secret goes to a SecretSink, which the writer puts into the git-ignored .env, and the file
// keeps a reference to its name (a setting) or the row without its value (a variable). Which
// values are secret is the one rule the app's masking of what agents see follows too
// (common/secrets): a row's own flag, the name it stands under, the password of a URL.
namespace tolvo::cli::secrets {

struct KeptSecret {
    std::string value;
    std::string place;  // whose it is, for the people who fill in .env: "request \"Login\": header X-Api-Key"
    bool operator==(const KeptSecret&) const = default;
};

class SecretSink {
public:
    // Keeps `value` under `name`, or under the first of "<name>__2", "<name>__3"... that no other
    // secret holds; gives the name used.
    std::string keep(const std::string& name, std::string value, std::string place);
    // A variable's name, which its reader finds again from the file: kept as it is.
    void keepVariable(const std::string& name, std::string value, std::string place);
    const std::map<std::string, KeptSecret>& kept() const { return kept_; }
    bool empty() const { return kept_.empty(); }

private:
    std::map<std::string, KeptSecret> kept_;
};

// `value` as a committed file holds it: a text of variable references (at most with a scheme word
// beside them, "Bearer {{token}}") stays as it is; otherwise each stretch of its own text (a
// leading scheme word and blanks left in place) goes to `sink` under `name` and the text holds
// the reference to it. RestoredText gives the value back.
std::string committedText(const std::string& value, const std::string& name, const std::string& place,
                          SecretSink& sink);

// Whose the file is, for the places the sink notes: "request \"Login\"".
struct Owner {
    Scope scope;
    std::string label;
};

// A row of variables is secret by its flag or by its key's name; its value leaves the row.
bool isSecretVariable(const convert::VariableExport& row);
bool isSecretVariable(const convert::EnvVarExport& row);
// The keys of the rows that count as secret, whose names variableNames gives.
std::vector<std::string> secretVariableKeys(const std::vector<convert::VariableExport>& rows);
std::vector<std::string> secretVariableKeys(const std::vector<convert::EnvVarExport>& rows);

// Each committed form takes the record as given and gives what its file holds.
std::vector<convert::VariableExport> committedVariables(const Owner& owner, std::vector<convert::VariableExport> rows,
                                                        SecretSink& sink);
convert::EnvironmentExport committedEnvironment(convert::EnvironmentExport environment, SecretSink& sink);
// The auth settings' JSON text: every setting whose name is secret (at the top or under its
// scheme's name, {"oauth2": {...}}) as committedText writes it; other text as it is.
std::string committedAuth(const Owner& owner, const std::string& authConfig, SecretSink& sink);
// `label` names the entity in the places the sink notes ("collection \"Shop\"").
convert::CollectionExport committedCollection(convert::CollectionExport collection, const std::string& label,
                                              SecretSink& sink);
convert::FolderExport committedFolder(convert::FolderExport folder, const std::string& label, SecretSink& sink);
// The URL's password, the header rows, the auth, the proxy password and the certificate's
// passphrase, and the request's variables.
convert::RequestExport committedRequest(convert::RequestExport request, const std::string& label, SecretSink& sink);

}  // namespace tolvo::cli::secrets
