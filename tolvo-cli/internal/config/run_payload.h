#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::cli::config {

// One header or query parameter of a run request.
struct Header {
    std::string key;
    std::string value;
    bool enabled = false;
    bool operator==(const Header&) const = default;
};

struct Parameter {
    std::string key;
    std::string value;
    bool enabled = false;
    bool operator==(const Parameter&) const = default;
};

// "type" is one of none, json, raw, form, multipart, formdata, graphql, binary
// or empty. "binary" content is standard Base64; "multipart"/"formdata" content
// is a JSON array of {"key","value"} text fields and {"key","fileName",
// "contentType","contentBase64"} files; "form" content is a JSON array of
// {"key","value"} fields (encoded when sent) or the encoded text itself.
struct RequestBody {
    std::string type;
    std::string content;
    std::string contentType;  // used with "raw"
    bool operator==(const RequestBody&) const = default;
};

// Authentication of a run request; every field is text, absent means empty.
struct AuthConfig {
    std::string type{};
    std::string token{};
    std::string username{};
    std::string password{};
    std::string key{};
    std::string value{};
    std::string in{};
    std::string secret{};
    std::string algorithm{};
    std::string payload{};
    std::string headers{};
    std::string clientId{};
    std::string clientSecret{};
    std::string tokenUrl{};
    std::string scope{};
    std::string grantType{};
    std::string accessKey{};
    std::string secretKey{};
    std::string sessionToken{};
    std::string region{};
    std::string service{};
    bool operator==(const AuthConfig&) const = default;
};

struct Request {
    std::string id{};
    std::string name{};
    std::string folderId{};
    std::string method{};
    std::string url{};
    std::vector<Header> headers{};
    std::vector<Parameter> parameters{};
    std::optional<RequestBody> body{};
    std::optional<AuthConfig> auth{};
    std::string prescript{};
    std::string postscript{};
    double timeout = 0;  // seconds; the payload reader turns 0 into 30
    bool followRedirects = false;
    bool operator==(const Request&) const = default;
};

struct ScriptPair {
    std::string prescript;
    std::string postscript;
    bool operator==(const ScriptPair&) const = default;
};

struct FolderScript {
    std::string folderId;
    std::string name;
    std::string prescript;
    std::string postscript;
    bool operator==(const FolderScript&) const = default;
};

// The run payload, after its reader checked it and applied the defaults.
struct InputPayload {
    std::string version = "1.0";
    std::string mode = "sequential";
    double delay = 0;  // seconds between sequential requests
    int parallelLimit = 5;
    std::map<std::string, std::string> variables;
    std::map<std::string, std::string> environmentVariables;
    std::optional<ScriptPair> collectionScripts;
    std::vector<FolderScript> folderScripts;
    std::vector<Request> requests;
    bool operator==(const InputPayload&) const = default;
};

}  // namespace tolvo::cli::config
