#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "model/request_data.h"
#include "model/tree_display_records.h"
#include "presentation/common/bloc/request_url_option_model.h"

namespace tolvo {

// Loading.
struct LoadRequest {
    std::int64_t tabContentId = 0;
};

// Editing: each replaces one part of the draft. Index fields are positions in the draft's
// current list, as the sender shows it.
struct UpdateUrlSilent {
    std::string url;            // the URL field's text without its query
    std::vector<Param> params;  // parsed from the whole text, partial pairs included
    std::optional<std::string> previousText{};
};
struct UpdateRequestType {
    std::int64_t tabContentId = 0;
    std::string method;
};
struct AddRequestParam {};
struct UpdateRequestParam {
    int index = 0;
    Param param;
};
struct RemoveRequestParam {
    int index = 0;
};
struct ReorderRequestParams {
    int oldIndex = 0;
    int newIndex = 0;
};
struct AddRequestHeader {};
struct UpdateRequestHeader {
    int index = 0;
    Header header;
};
struct RemoveRequestHeader {
    int index = 0;
};
struct ReorderRequestHeaders {
    int oldIndex = 0;
    int newIndex = 0;
};
struct UpdateBodyType {
    BodyType bodyType = BodyType::none;
};
struct UpdateRawBodyContent {
    std::string content;
};
struct UpdateRawBodyMode {
    std::string mode;  // "Text", "JavaScript", "JSON", "HTML" or "XML"
};
struct UpdateBinaryFilePath {
    std::optional<std::string> filePath;
};
struct UpdateGraphQLBody {
    std::string query;
    std::string variables;
};
struct AddBodyFormData {};
struct UpdateBodyFormData {
    int index = 0;
    BodyFormData formData;
};
struct RemoveBodyFormData {
    int index = 0;
};
struct ReorderBodyFormData {
    int oldIndex = 0;
    int newIndex = 0;
};
struct AddBodyUrlEncoded {};
struct UpdateBodyUrlEncoded {
    int index = 0;
    URLEncoded urlEncoded;
};
struct RemoveBodyUrlEncoded {
    int index = 0;
};
struct ReorderBodyUrlEncoded {
    int oldIndex = 0;
    int newIndex = 0;
};
struct UpdateAuth {
    Auth auth;
};
struct UpdatePreScript {
    std::string script;
};
struct UpdatePostScript {
    std::string script;
};
struct UpdateVariablesData {
    std::string variablesData;
};
struct UpdateSkipParentScripts {
    bool skipParentScripts = false;
};
struct AddConsoleEntries {
    std::vector<ConsoleEntry> entries;
};
struct ClearConsoleEntries {};
struct UpdateHierarchyVariables {
    VariableOptions variables;
};
struct UpdateLastResponseFilePath {
    std::optional<std::string> filePath;
};

// Saving and the saved copy.
struct PersistRequest {
    std::int64_t tabContentId = 0;
};
struct ResetSaveError {};
struct CheckRequestSaveStatus {
    std::int64_t tabContentId = 0;
};
// Places a request that has no collection (an unsaved request or a history item) under the
// chosen collection or folder, then moves the tab over to the saved node.
struct SaveRequestToCollection {
    std::int64_t tabContentId = 0;
    CollectionSelectionResult selection{};
};
struct UpdateTabSourceIdAfterSave {
    std::int64_t oldSourceId = 0;
    std::int64_t newSourceId = 0;
    std::string requestName;
    std::string breadcrumb;
};
struct RefreshFromDatabase {
    std::optional<std::string> source{};
};
struct PersistedChanged {
    RequestData requestData;
    // The watch's first read: the row as it was when the tab began to follow it, not a change.
    bool firstRead = false;
};

// A pasted cURL command: applied with an undo offer, or the reason it could not be.
struct ApplyCurlToRequest {
    RequestData requestData;
};
struct UndoCurlPaste {};
struct ClearCurlPasteSnapshot {};
struct ShowCurlPasteError {
    std::string message;
};
struct ClearCurlPasteError {};

// Automatic headers.
struct RefreshAutoHeaders {};
// The variables the tab's inputs know (the active environment's and the request's scopes): the
// headers preview resolves the URL and the body with them, as the send does.
struct UpdatePreviewVariables {
    VariableOptions variables;
};

using RequestTabEvent =
    std::variant<LoadRequest, UpdateUrlSilent, UpdateRequestType, AddRequestParam, UpdateRequestParam,
                 RemoveRequestParam, ReorderRequestParams, AddRequestHeader, UpdateRequestHeader, RemoveRequestHeader,
                 ReorderRequestHeaders, UpdateBodyType, UpdateRawBodyContent, UpdateRawBodyMode, UpdateBinaryFilePath,
                 UpdateGraphQLBody, AddBodyFormData, UpdateBodyFormData, RemoveBodyFormData, ReorderBodyFormData,
                 AddBodyUrlEncoded, UpdateBodyUrlEncoded, RemoveBodyUrlEncoded, ReorderBodyUrlEncoded, UpdateAuth,
                 UpdatePreScript, UpdatePostScript, UpdateVariablesData, UpdateSkipParentScripts, AddConsoleEntries,
                 ClearConsoleEntries, UpdateHierarchyVariables, UpdateLastResponseFilePath, PersistRequest,
                 ResetSaveError, CheckRequestSaveStatus, SaveRequestToCollection, UpdateTabSourceIdAfterSave,
                 RefreshFromDatabase, PersistedChanged, ApplyCurlToRequest, UndoCurlPaste, ClearCurlPasteSnapshot,
                 ShowCurlPasteError, ClearCurlPasteError, RefreshAutoHeaders, UpdatePreviewVariables>;

}  // namespace tolvo
