#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "internal/convert/transport_settings.h"

// The format-neutral model every importer produces and every writer reads.
namespace tolvo::cli::convert {

using AnyMap = nlohmann::json;  // a free-form object (keys in byte order); null when empty

struct IntermediateQueryParam {
    std::string ID;
    double Order = 0;
    std::string Key;
    std::string Value;
    bool Enabled = false;
    std::string Description;
    bool Flag = false;  // a query key written without "=" ("?debug"); its value is empty
    bool operator==(const IntermediateQueryParam&) const = default;
};

using IntermediateHeader = IntermediateQueryParam;

struct IntermediatePathVar {
    std::string ID;
    double Order = 0;
    std::string Key;
    std::string Value;
    std::string Description;
    bool operator==(const IntermediatePathVar&) const = default;
};

struct IntermediateURL {
    std::string Raw;
    std::string Protocol;
    std::vector<std::string> Host;
    std::string Port;
    std::vector<std::string> Path;
    std::vector<IntermediateQueryParam> Query;
    std::vector<IntermediatePathVar> Variables;
    bool operator==(const IntermediateURL&) const = default;
};

struct IntermediateFormItem {
    std::string Key;
    std::string Value;
    std::string Type;
    bool Enabled = false;
    std::string Description;
    std::string ContentType;
    std::string Src;
    bool operator==(const IntermediateFormItem&) const = default;
};

struct IntermediateGraphQL {
    std::string Query;
    std::string Variables;  // JSON text
    std::string OperationName;
    bool operator==(const IntermediateGraphQL&) const = default;
};

struct IntermediateBody {
    std::string Mode;
    std::string Raw;
    // An OpenAPI body's generated example or "example", the keys of its objects in byte order; null
    // elsewhere.
    tolvo::common::OrderedJson JSON;
    std::vector<IntermediateFormItem> FormData;
    std::vector<IntermediateFormItem> URLEncoded;
    std::optional<IntermediateGraphQL> GraphQL;
    AnyMap Options;

    // The "language" option when it is a text, else empty.
    std::string language() const;
    bool operator==(const IntermediateBody&) const = default;
};

struct AuthBearer {
    std::string Token;
    bool operator==(const AuthBearer&) const = default;
};
struct AuthBasic {
    std::string Username, Password;
    bool operator==(const AuthBasic&) const = default;
};
struct AuthAPIKey {
    std::string Key, Value, In;
    bool operator==(const AuthAPIKey&) const = default;
};
struct AuthOAuth2 {
    std::string GrantType, AuthURL, TokenURL, ClientID, ClientSecret, Scope, AccessToken, RefreshToken, TokenPrefix,
        AddTokenTo;
    bool UseBrowserForAuth = false;
    std::string RedirectURI, Username, Password, TokenExpiresAt;
    std::string TokenType;  // the type of the stored access token, as the token endpoint named it
    // How the token request carries the client: "header" (HTTP Basic) or "body". A new auth sends
    // Basic; a stored one without the choice (empty: saved before it existed) the body.
    std::string ClientAuthentication = "header";
    bool operator==(const AuthOAuth2&) const = default;
};
struct AuthJWT {
    std::string Secret, Algorithm, Payload, ConfigurationID;
    AnyMap CustomHeaders;
    std::string HeaderName, Prefix;
    bool SecretIsBase64 = false;
    bool operator==(const AuthJWT&) const = default;
};
struct AuthDigest {
    std::string Username, Password, Realm, Algorithm;
    bool operator==(const AuthDigest&) const = default;
};
struct AuthAWSSigV4 {
    std::string AccessKey, SecretKey, Region, Service, SessionToken;
    bool operator==(const AuthAWSSigV4&) const = default;
};
struct AuthOAuth1 {
    std::string ConsumerKey, ConsumerSecret, Token, TokenSecret, SignatureMethod, Realm;
    bool operator==(const AuthOAuth1&) const = default;
};
struct AuthHawk {
    std::string HawkID, HawkKey, Algorithm, Ext, App, Dlg;
    bool operator==(const AuthHawk&) const = default;
};
struct AuthNTLM {
    std::string Username, Password, Domain;
    bool operator==(const AuthNTLM&) const = default;
};

struct IntermediateAuth {
    std::string Type;
    std::optional<AuthBearer> Bearer;
    std::optional<AuthBasic> Basic;
    std::optional<AuthAPIKey> APIKey;
    std::optional<AuthOAuth2> OAuth2;
    std::optional<AuthJWT> JWT;
    std::optional<AuthDigest> Digest;
    std::optional<AuthAWSSigV4> AWSSigV4;
    std::optional<AuthOAuth1> OAuth1;
    std::optional<AuthHawk> Hawk;
    std::optional<AuthNTLM> NTLM;
    bool operator==(const IntermediateAuth&) const = default;
};

struct TransformResult {
    std::string Status;
    std::vector<std::string> Warnings;
    std::vector<std::string> Errors;
    bool operator==(const TransformResult&) const = default;
};

struct IntermediateScript {
    std::string Language;
    std::string OriginalSource;
    std::string Source;
    bool Enabled = false;
    std::optional<TransformResult> Transformation;

    bool HasContent() const;
    bool operator==(const IntermediateScript&) const = default;
};

// A script of `source` as the importers make them: JavaScript, enabled, the
// source also kept as the original. No script for an empty source.
std::optional<IntermediateScript> javascriptScript(const std::string& source);

struct IntermediateExampleRequest {
    std::string Method;
    std::string URL;
    std::vector<IntermediateHeader> Headers;
    std::string Body;
    bool operator==(const IntermediateExampleRequest&) const = default;
};

struct IntermediateExampleResponse {
    std::int64_t Status = 0;
    std::vector<IntermediateHeader> Headers;
    std::string Body;
    bool operator==(const IntermediateExampleResponse&) const = default;
};

struct IntermediateExample {
    std::string Name;
    std::optional<IntermediateExampleRequest> Request;
    std::optional<IntermediateExampleResponse> Response;
    bool operator==(const IntermediateExample&) const = default;
};

// How a request travels as its own settings say (the same fields a run request carries); the
// defaults are those of a request without settings.
struct IntermediateRequestSettings {
    double Timeout = 30;         // seconds the whole exchange may take
    double ReceiveTimeout = 30;  // seconds the response may keep still once the request is sent; 0: none
    bool FollowRedirects = true;
    bool VerifySsl = true;
    TransportSettings Transport{};

    bool isDefault() const { return *this == IntermediateRequestSettings{}; }
    bool operator==(const IntermediateRequestSettings&) const = default;
};

struct IntermediateItem {
    std::string Type;
    std::int64_t OriginalID = 0;
    std::string Name;
    std::string Description;
    std::vector<IntermediateItem> Items;
    std::string Method;
    std::optional<IntermediateURL> URL;
    std::vector<IntermediateHeader> Headers;
    std::optional<IntermediateBody> Body;
    std::optional<IntermediateAuth> Auth;
    std::optional<IntermediateScript> PreScript;
    std::optional<IntermediateScript> PostScript;
    std::vector<IntermediateExample> Examples;
    double SortOrder = 0;
    IntermediateRequestSettings Settings{};  // a request's; a folder's stay the defaults
    bool SkipParentScripts = false;          // a request's: its folders' and collection's scripts do not run

    bool isFolder() const { return Type == "folder"; }
    bool isRequest() const { return Type == "request"; }
    bool operator==(const IntermediateItem&) const = default;
};

struct IntermediateVariable {
    std::string ID;
    double Order = 0;
    std::string Key;
    std::string Value;
    std::string InitialValue;
    std::string CurrentValue;
    std::string Type;
    bool Enabled = false;
    bool Secret = false;
    std::string Description;
    std::string Group;
    bool operator==(const IntermediateVariable&) const = default;
};

struct IntermediateSettings {
    std::int64_t RequestTimeout = 0;
    bool FollowRedirects = false;
    bool SSLVerify = false;
    bool operator==(const IntermediateSettings&) const = default;
};

struct IntermediateRunnerPreset {
    std::int64_t OriginalID = 0;
    std::string Name;
    std::string Description;
    std::string CollectionName;
    std::string FolderName;
    std::int64_t FolderID = 0;
    std::string ExecutionMode;
    double DelayBetweenRequests = 0;
    std::int64_t ParallelLimit = 0;
    bool IsDefault = false;
    std::vector<std::int64_t> SelectedRequestIds;
    std::vector<std::int64_t> RequestOrder;
    double SortOrder = 0;
    bool operator==(const IntermediateRunnerPreset&) const = default;
};

struct ItemCounts {
    int Folders = 0;
    int Requests = 0;
};

struct IntermediateCollection {
    std::int64_t OriginalID = 0;
    std::string Name;
    std::string Description;
    std::vector<IntermediateVariable> Variables;
    std::optional<IntermediateAuth> Auth;
    std::optional<IntermediateScript> PreScript;
    std::optional<IntermediateScript> PostScript;
    std::vector<IntermediateItem> Items;
    std::optional<IntermediateSettings> Settings;
    std::vector<IntermediateRunnerPreset> RunnerPresets;

    // The first error found, or nothing.
    std::optional<std::string> Validate() const;
    std::vector<IntermediateItem> GetAllRequests() const;
    std::vector<IntermediateItem> GetAllFolders() const;
    ItemCounts CountItems() const;
    int CountScripts() const;
    void SanitizeInputs();
    bool operator==(const IntermediateCollection&) const = default;
};

struct IntermediateEnvironment {
    std::string Name;
    std::string Description;
    std::vector<IntermediateVariable> Variables;
    bool IsDefault = false;
    bool IsActive = false;

    std::optional<std::string> Validate() const;
    void SanitizeInputs();
    bool operator==(const IntermediateEnvironment&) const = default;
};

std::optional<std::string> validateItem(const IntermediateItem& item);
std::optional<std::string> validateVariable(const IntermediateVariable& variable);
void sanitizeItem(IntermediateItem& item);
std::string sanitizeHeaderValue(std::string_view text);

// The canonical auth type name: known names lower-cased, "awssigv4" in any
// case as "awsSigV4", anything else unchanged.
std::string NormalizeAuthType(std::string_view name);

}  // namespace tolvo::cli::convert
