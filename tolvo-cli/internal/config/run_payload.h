#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "internal/convert/transport_settings.h"

namespace tolvo::cli::config {

// One header or query parameter of a run request.
struct Header {
    std::string key;
    std::string value;
    bool enabled = false;
    bool operator==(const Header&) const = default;
};

// A parameter's key and value are query text, as the desktop application's params table and
// URL field hold them (escapes as written). A flag ("?debug", written without "=") goes out bare
// while its value is empty.
struct Parameter {
    std::string key;
    std::string value;
    bool enabled = false;
    bool flag = false;
    bool operator==(const Parameter&) const = default;
};

using VarMap = std::map<std::string, std::string>;

// "type" is one of none, json, raw, form, multipart, formdata, graphql, binary
// or empty. "binary" content is standard Base64; "multipart"/"formdata" content
// is a JSON array of {"key","value"} text fields and {"key","fileName",
// "contentType","contentBase64"} files (a directory run's files as "filePath"
// instead, read when the request is sent); "form" content is a JSON array of
// {"key","value"} fields (encoded when sent) or the encoded text itself;
// "graphql" content is {"query","variables"} with the variables' text as written.
struct RequestBody {
    std::string type;
    std::string content;
    std::string contentType;  // used with "raw" and "binary"
    // A binary body's file, whose bytes are sent, read when the request is: a directory run's,
    // relative to its directory; a payload names one only when its file could not be read, and
    // the request is then refused, naming the file.
    std::string filePath{};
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
    // OAuth 2.0: "header" sends the client's id and secret as a Basic "Authorization" header,
    // anything else (the empty text of a record stored before the choice) in the token form.
    std::string clientAuthentication{};
    // OAuth 2.0: what renews `token` (tokenExpiresAt: ISO 8601, local time when it names no zone).
    std::string refreshToken{};
    std::string tokenExpiresAt{};
    bool operator==(const AuthConfig&) const = default;
};

// An optional record kept on the heap when present. A run holds every request of its payload,
// and most requests have no auth of their own: each then costs one pointer rather than the
// whole record. Reads like std::optional and turns into one where a function asks for that.
template <typename T>
class HeapOptional {
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {}
    HeapOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
    HeapOptional(std::optional<T>&& value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
    HeapOptional(const HeapOptional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;

    explicit operator bool() const { return value_ != nullptr; }
    bool has_value() const { return value_ != nullptr; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    void reset() { value_.reset(); }
    operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

    bool operator==(const HeapOptional& other) const {
        return has_value() == other.has_value() && (!value_ || *value_ == *other.value_);
    }

private:
    std::unique_ptr<T> value_;
};

struct Request {
    std::string id{};
    std::string name{};
    std::string folderId{};
    // The folders above the request, outermost first (the last is `folderId`); empty: just
    // `folderId`, when it is set.
    std::vector<std::string> folderPath{};
    VarMap variables{};  // the request's own variables
    std::string method{};
    std::string url{};
    std::vector<Header> headers{};
    std::vector<Parameter> parameters{};
    std::optional<RequestBody> body{};
    HeapOptional<AuthConfig> auth{};
    std::string prescript{};
    std::string postscript{};
    double timeout = 0;  // seconds; the payload reader turns 0 into 30
    // Seconds the response may keep still once the request is sent ("Request Timeout" of the
    // request's settings); 0: no such limit.
    double receiveTimeout = 0;
    bool followRedirects = false;
    bool verifySsl = true;  // false: any server certificate is taken
    // The request runs only its own scripts: none of its collection's or folders'.
    bool skipParentScripts = false;
    // Connect time-out, redirect limit, TLS range, retries, proxy and client certificate.
    convert::TransportSettings transport{};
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

// The requests of a payload read from files that the run reads again one by one as it reaches
// them, so a long run holds one request at a time instead of all of them. The payload's reader
// read and checked every file first, so a run goes in the same order and fails on the same
// broken file as one that held them all.
class RequestSource {
public:
    virtual ~RequestSource() = default;
    virtual std::size_t size() const = 0;
    // The request at `index` with the payload's defaults, or the error text when its file can no
    // longer be read as the check read it (it changed since). Safe to call from several threads.
    virtual std::variant<Request, std::string> load(std::size_t index) const = 0;
    // Whether every request is at hand in memory: a sequential run then loads each on its own
    // thread, where one that reads files has them read ahead on a thread of its own.
    virtual bool inMemory() const { return false; }
};

// The run payload, after its reader checked it and applied the defaults.
struct InputPayload {
    std::string version = "1.0";
    std::string mode = "sequential";
    double delay = 0;  // seconds between sequential requests
    int parallelLimit = 5;
    // The scopes of the run's variables, lowest first (as Send orders them): the active
    // environment, the collection, each folder above a request (outermost first), the request's
    // own, then `overrides` (a directory run's --var, TOLVO_VAR_<NAME>), then what scripts set.
    VarMap variables;                               // the collection's
    VarMap environmentVariables;                    // the active environment's
    std::string environmentName;                    // that environment's name, when it has one
    std::map<std::string, VarMap> folderVariables;  // by folder id
    VarMap overrides;                               // not part of the payload's JSON
    // Where a directory run's file rows may be read from (the directory and what holds it); empty:
    // no file is read (a payload carries its files' bytes). Not part of the JSON.
    std::string filesRoot;
    std::optional<ScriptPair> collectionScripts;
    std::vector<FolderScript> folderScripts;
    std::vector<Request> requests;
    // When set, the requests are read from here as the run reaches them and `requests` is empty.
    std::shared_ptr<const RequestSource> requestSource;
    std::size_t requestCount() const { return requestSource ? requestSource->size() : requests.size(); }
    bool operator==(const InputPayload&) const = default;
};

}  // namespace tolvo::cli::config
