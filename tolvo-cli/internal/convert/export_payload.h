#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/convert/model.h"
#include "internal/convert/parse_result.h"
#include "internal/convert/transport_settings.h"

// The desktop application's flat export payload, as export-tolvo and the
// git export read it.

namespace tolvo::cli::convert {

struct VariableExport {
    std::string ID, Key, Value;
    double Order = 0;
    bool Enabled = false;
    bool IsSecret = false;  // the app's "isSecret": a value to mask, never to write into a suite
    bool operator==(const VariableExport&) const = default;
};

struct HeaderExport {
    std::string ID{}, Key{}, Value{};
    bool IsEnabled = false, IsSecret = false;
    double Order = 0;
    bool IsFlag = false;  // a query parameter written without "=" ("?debug"); its value is empty
    bool operator==(const HeaderExport&) const = default;
};

struct CollectionExport {
    std::int64_t ID = 0;
    std::string Name, AuthType, AuthConfigData, Prescript, Postscript;
    double SortOrder = 0;
    bool IsHidden = false, IsSharedWithAI = false;
    std::vector<VariableExport> Variables;
};

struct FolderExport {
    std::int64_t ID = 0;
    std::string Name{};
    std::int64_t ParentCollectionId = 0;
    std::optional<std::int64_t> ParentFolderId{};
    std::string AuthType{};
    bool IsAuthOverridden = false;
    std::string AuthConfigData{}, Prescript{}, Postscript{};
    double SortOrder = 0;
    std::vector<VariableExport> Variables{};
};

struct RequestExport {
    std::int64_t ID = 0;
    std::string Name{}, Method{}, URL{};
    std::optional<std::int64_t> CollectionId{}, FolderId{};
    std::string BodyType{}, BodyContentType{}, BodyData{}, AuthType{};
    bool IsAuthOverridden = false;
    std::string AuthConfigData{}, Prescript{}, Postscript{};
    bool SkipParentScripts = false;
    // The request's effective settings as a run honours them.
    double Timeout = 30;         // seconds
    double ReceiveTimeout = 30;  // seconds the response may keep still once the request is sent; 0: none
    bool FollowRedirects = true;
    bool VerifySsl = true;
    TransportSettings Transport{};
    double SortOrder = 0;
    std::string Description{};
    std::vector<HeaderExport> Headers{}, Parameters{};
    std::vector<VariableExport> Variables{};
};

// A request's settings as a git directory's request file and git-import's line hold them, under
// the payload's keys ("timeout", "receiveTimeout", "followRedirects", "verifySsl" and those of
// writeTransport): each only where it differs from a request without settings, so that the
// files of requests without settings stay as they were.
template <class J>
void writeRequestSettings(const RequestExport& r, J& object) {
    const RequestExport defaults;
    if (r.Timeout != defaults.Timeout) object["timeout"] = r.Timeout;
    if (r.ReceiveTimeout != defaults.ReceiveTimeout) object["receiveTimeout"] = r.ReceiveTimeout;
    if (!r.FollowRedirects) object["followRedirects"] = false;
    if (!r.VerifySsl) object["verifySsl"] = false;
    writeTransport(r.Transport, object);
}

struct EnvVarExport {
    std::int64_t ID = 0;
    std::string Key, Value, Type;
    bool Enabled = false;
};

struct EnvironmentExport {
    std::int64_t ID = 0;
    std::string Name;
    std::vector<EnvVarExport> Variables;
};

struct RunnerPresetExport {
    std::int64_t ID = 0;
    std::string Name, Description;
    std::optional<std::int64_t> CollectionId, FolderId;
    std::string ExecutionMode;
    double DelayBetweenRequests = 0;
    std::int64_t ParallelLimit = 0;
    bool IsDefault = false;
    std::vector<std::int64_t> SelectedRequestIds, RequestOrder;
    double SortOrder = 0;
    std::int64_t Version = 0;
};

struct GitExportPayload {
    std::string Version;
    std::int64_t WorkspaceID = 0;
    std::string WorkspaceName;
    std::vector<CollectionExport> Collections;
    std::vector<FolderExport> Folders;
    std::vector<RequestExport> Requests;
    std::vector<EnvironmentExport> Environments;
    std::vector<RunnerPresetExport> RunnerPresets;
};

// Decodes the payload strictly by kind (keys not listed are ignored).
Result<GitExportPayload> parseGitExportPayload(std::string_view data);

// Nests one collection of the payload with its folders, requests and presets.
IntermediateCollection flatPayloadToIntermediate(const GitExportPayload& payload, const CollectionExport& collection);
IntermediateItem flatRequestToItem(const RequestExport& request);
IntermediateBody flatBodyToIntermediate(const std::string& bodyType, const std::string& bodyContentType,
                                        const std::string& bodyData);
IntermediateAuth flatAuthToIntermediate(const std::string& authType, const std::string& authConfigData);

}  // namespace tolvo::cli::convert
