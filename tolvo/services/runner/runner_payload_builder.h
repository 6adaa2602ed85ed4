#pragma once

// The document `tolvo-cli` reads on its standard input for a collection run: pacing, the
// variables of each scope (the active environment, the collection, each folder, each request:
// the tool orders them as Send does), the collection and folder scripts and every request in the
// command-line tool's flat form, with the time-out, redirect and certificate settings Send uses
// for it. Each body travels as the request has it: a binary body and
// form-data files as their bytes (Base64), form and URL-encoded fields as a list and a GraphQL
// body as its query and variables' text, which the tool resolves and encodes as Send does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/auth/auth_resolver.h"
#include "features/runner/data/models/runner_records.h"
#include "features/scripts/domain/services/node_scripts_service.h"

namespace tolvo {

class WorkspaceDatabase;

struct CliHeader {
    std::string key;
    std::string value;
    bool enabled = true;
    bool flag = false;  // a parameter written without "=" ("?debug"), sent bare while its value is empty
    bool operator==(const CliHeader&) const = default;
    Json toJson() const;
};

struct CliBody {
    std::string type;
    std::string content;
    std::string contentType;
    // A binary body whose file could not be read: the file it names, which the run then refuses
    // to send, naming it (the run's other requests go on).
    std::string filePath{};
    bool operator==(const CliBody&) const = default;
    Json toJson() const;
};

// Only the fields the auth type uses are filled; empty ones are left out of the JSON.
struct CliAuth {
    std::string type = "none";
    std::string token{}, username{}, password{}, key{}, value{}, in{}, secret{}, algorithm{}, payload{}, headers{},
        clientId{}, clientSecret{}, tokenUrl{}, scope{}, grantType{}, accessKey{}, secretKey{}, sessionToken{},
        region{}, service{}, clientAuthentication{}, refreshToken{}, tokenExpiresAt{};
    bool operator==(const CliAuth&) const = default;
    Json toJson() const;
};

struct CliScriptPair {
    std::string prescript;
    std::string postscript;
    bool operator==(const CliScriptPair&) const = default;
    Json toJson() const;
};

struct CliFolderScript {
    std::int64_t folderId = 0;
    std::string name;
    std::string prescript;
    std::string postscript;
    bool operator==(const CliFolderScript&) const = default;
    Json toJson() const;
};

struct CliRequest {
    std::int64_t id = 0;
    std::string name{};
    std::optional<std::int64_t> folderId{};
    std::vector<std::int64_t> folderPath{};  // the folders above, outermost first; written when more than one
    OrderedTextMap variables{};              // the request's own
    std::string method{};
    std::string url{};
    std::vector<CliHeader> headers{};
    std::vector<CliHeader> parameters{};
    std::optional<CliBody> body{};
    std::optional<CliAuth> auth{};
    std::optional<std::string> prescript{};
    std::optional<std::string> postscript{};
    // The request's effective settings, as Send applies them (RequestRunSettings).
    double timeout = 30.0;
    double receiveTimeout = 30.0;  // how long the response may keep still once sent; 0: no limit
    bool followRedirects = true;
    bool verifySsl = true;
    bool skipParentScripts = false;   // its collection's and folders' scripts are not run for it
    Json transport = Json::object();  // RequestRunSettings::transport: members of the request as they are
    bool operator==(const CliRequest&) const = default;
    Json toJson() const;
};

struct CliInputPayload {
    RunnerMode mode = RunnerMode::sequential;
    double delay = 0.0;
    int parallelLimit = 5;
    OrderedTextMap variables{};  // the collection's
    OrderedTextMap environmentVariables{};
    std::vector<std::pair<std::int64_t, OrderedTextMap>> folderVariables{};  // of each folder that has any
    // The environment `environmentVariables` are of (none: no environment is active); not sent.
    std::optional<std::int64_t> environmentId{};
    std::string environmentName{};  // the active environment's; a run names it where its values are hidden
    std::optional<CliScriptPair> collectionScripts{};
    std::vector<CliFolderScript> folderScripts{};
    std::vector<CliRequest> requests{};
    bool operator==(const CliInputPayload&) const = default;
    Json toJson() const;
    // Compact JSON, no trailing newline.
    std::string encodeUtf8() const;
};

// Where the rows of one request of a payload came from: for each of its parameter and header rows,
// in order, the row of the request's table (from 0).
struct PayloadRowOrigins {
    std::vector<std::size_t> parameters{};
    std::vector<std::size_t> headers{};
};

// A body file that cannot be read fails the build (std::runtime_error naming the request and the
// file): a run never sends a request with a body other than the one it has.
class RunnerPayloadBuilder {
public:
    RunnerPayloadBuilder(WorkspaceDatabase& db, const AuthResolver& auth, const NodeScriptsService& scripts)
        : db_(db), auth_(auth), scripts_(scripts) {}

    // Blocks on the database (call it from a worker).
    // `origins`, when given, gets one entry per request of the payload, in its order.
    CliInputPayload build(const RunnerConfig& config, int parallelLimit, const std::vector<LoadedRequest>& requests,
                          std::int64_t workspaceId, std::vector<PayloadRowOrigins>* origins = nullptr) const;

private:
    WorkspaceDatabase& db_;
    const AuthResolver& auth_;
    const NodeScriptsService& scripts_;
};

// The request's auth in the tool's form; none for schemes the tool does not speak.
std::optional<CliAuth> toCliAuth(const Auth& auth);
// A file the body sends that cannot be read is named by its path instead of its bytes (a binary
// body's "filePath", a form row's "filePath"): the run refuses that request alone, naming the file.
std::optional<CliBody> toCliBody(const Body& body);

// The workspace's environments as the CI export carries them: {"environments": [{"name",
// "variables": [{"key", "value", "type", "enabled"}]}], "activeEnvironment": the active one's
// name or ""}. Values as a send uses them. Blocks on the database.
Json exportedEnvironments(WorkspaceDatabase& db, std::int64_t workspaceId);

// The auth lookups over the tree rows of a workspace database, for one payload: each row is read
// once and kept.
std::shared_ptr<AuthNodeLookup> databaseAuthNodeLookup(WorkspaceDatabase& db);

}  // namespace tolvo
