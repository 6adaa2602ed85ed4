#include "model/request_data.h"

#include <algorithm>

#include "model/text_case.h"

namespace tolvo {
namespace {

bool isEmptyVariablesText(std::string_view text) {
    return text.empty() || text == "[]";
}

// Calls `visit` with each object element of a variables text; false when the
// text, or a row, does not read.
template <typename Visit>
bool visitVariableRows(std::string_view text, Visit visit) {
    if (isEmptyVariablesText(text)) return true;
    try {
        Json rows = json_read::parse(text);
        if (!rows.is_array()) return false;
        for (const Json& row : rows)
            if (row.is_object()) visit(row);
    } catch (const RecordReadError&) {
        return false;
    }
    return true;
}

// The enabled flag of a variable row as the request's variable readers take it.
bool variableRowEnabled(const Json& row) {
    if (const Json* isEnabled = json_read::present(row, "isEnabled")) return json_read::isTrueOrOne(*isEnabled);
    if (auto enabled = json_read::optionalFlag(row, "enabled")) return *enabled;
    if (auto active = json_read::optionalFlag(row, "active")) return *active;
    return true;
}

bool sameParams(const Param& a, const Param& b) {
    return a.key == b.key && a.value == b.value && a.active == b.active && a.order == b.order;
}

bool sameHeaders(const Header& a, const Header& b) {
    return a.key == b.key && a.value == b.value && a.active == b.active && a.isAuto == b.isAuto &&
           a.autoType == b.autoType && a.order == b.order;
}

bool sameFormRows(const BodyFormData& a, const BodyFormData& b) {
    return a.key == b.key && a.value == b.value && a.type == b.type && a.active == b.active &&
           a.contentType == b.contentType;
}

bool sameUrlEncodedRows(const URLEncoded& a, const URLEncoded& b) {
    return a.key == b.key && a.value == b.value && a.active == b.active;
}

template <typename Row, typename Same>
bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b, Same same) {
    return std::ranges::equal(a, b, same);
}

}  // namespace

Json RequestData::toJsonValue() const {
    Json object = Json::object();
    object["url"] = url;
    object["method"] = method;
    object["params"] = json_read::rowMaps(params);
    object["headers"] = json_read::rowMaps(headers);
    object["body"] = body.toMap();
    object["auth"] = auth.toMap();
    object["environmentId"] = environmentId ? Json(*environmentId) : Json(nullptr);
    object["prescript"] = prescript;
    object["postscript"] = postscript;
    object["variablesData"] = variablesData;
    object["skipParentScripts"] = skipParentScripts;
    return object;
}

std::string RequestData::toJson() const {
    return json_read::dump(toJsonValue());
}

RequestData RequestData::fromJson(std::string_view text) {
    if (isBlank(text)) return fromJsonValue(Json::object());
    return fromJsonValue(json_read::parseObject(text));
}

RequestData RequestData::fromJsonValue(const Json& object) {
    json_read::requireObject(object, "request");
    RequestData request;
    request.url = json_read::text(object, "url");
    request.method = json_read::text(object, "method", "GET");
    request.params = json_read::rows<Param>(object, "params");
    request.headers = json_read::rows<Header>(object, "headers");
    if (const Json* body = json_read::present(object, "body")) request.body = Body::fromMap(*body);
    if (const Json* auth = json_read::present(object, "auth")) request.auth = Auth::fromMap(*auth);
    request.environmentId = json_read::optionalInteger(object, "environmentId");
    request.prescript = json_read::text(object, "prescript");
    request.postscript = json_read::text(object, "postscript");
    request.variablesData = json_read::text(object, "variablesData", "[]");
    request.skipParentScripts = json_read::flag(object, "skipParentScripts", false);
    return request;
}

RequestData RequestData::copyWith(RequestDataChanges changes) const {
    RequestData copy = *this;
    if (changes.url) copy.url = std::move(*changes.url);
    if (changes.method) copy.method = std::move(*changes.method);
    if (changes.params) copy.params = std::move(*changes.params);
    if (changes.headers) copy.headers = std::move(*changes.headers);
    if (changes.body) copy.body = std::move(*changes.body);
    if (changes.auth) copy.auth = std::move(*changes.auth);
    if (changes.prescript) copy.prescript = std::move(*changes.prescript);
    if (changes.postscript) copy.postscript = std::move(*changes.postscript);
    if (changes.variablesData) copy.variablesData = std::move(*changes.variablesData);
    if (changes.skipParentScripts) copy.skipParentScripts = *changes.skipParentScripts;
    return copy;
}

std::map<std::string, std::string> RequestData::parsedVariables() const {
    std::map<std::string, std::string> result;
    bool read = visitVariableRows(variablesData, [&](const Json& row) {
        std::string name = json_read::text(row, "key");
        std::string value =
            json_read::present(row, "value") ? json_read::text(row, "value") : json_read::text(row, "currentValue");
        if (!name.empty() && variableRowEnabled(row)) result[name] = std::move(value);
    });
    return read ? result : std::map<std::string, std::string>{};
}

std::set<std::string> RequestData::duplicateVariableKeys() const {
    std::set<std::string> seen, duplicates;
    bool read = visitVariableRows(variablesData, [&](const Json& row) {
        std::string name = json_read::text(row, "key");
        if (!name.empty() && !seen.insert(name).second) duplicates.insert(name);
    });
    return read ? duplicates : std::set<std::string>{};
}

std::set<std::string> RequestData::duplicateHeaderKeys() const {
    std::set<std::string> seen, duplicates;
    for (const Header& header : headers)
        if (!header.key.empty() && !seen.insert(header.key).second) duplicates.insert(header.key);
    return duplicates;
}

bool RequestData::hasScripts() const {
    return !isBlank(prescript) || !isBlank(postscript);
}

bool RequestData::hasVariables() const {
    return !isEmptyVariablesText(variablesData);
}

bool RequestData::contentEqualsIgnoringIds(const RequestData& other) const {
    if (this == &other) return true;
    if (url != other.url || method != other.method || environmentId != other.environmentId ||
        skipParentScripts != other.skipParentScripts || prescript != other.prescript ||
        postscript != other.postscript || variablesData != other.variablesData)
        return false;
    if (body.type != other.body.type || body.rawContent != other.body.rawContent ||
        body.rawMode != other.body.rawMode || body.binaryFilePath != other.body.binaryFilePath)
        return false;
    if (!auth.sameSchemeContent(other.auth)) return false;
    return sameRows(params, other.params, sameParams) && sameRows(headers, other.headers, sameHeaders) &&
           sameRows(body.formData, other.body.formData, sameFormRows) &&
           sameRows(body.urlEncoded, other.body.urlEncoded, sameUrlEncodedRows);
}

}  // namespace tolvo
