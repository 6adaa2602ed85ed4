/*
 * Turns entity records into JSON objects, with shared helpers for the nested variables, headers
 * and parameters. Values are copied as the record holds them, secret ones included, whereas the
 * YAML writer leaves a secret variable's value out. Entity ids stay JSON numbers here, while the
 * YAML files carry them as quoted text. The functions keep no state and can be called in any
 * order.
 */
#include "internal/gitfs/entity_maps.h"

namespace tolvo::cli::gitfs {

namespace {

using nlohmann::json;

// An absent id becomes an explicit null, so the key is there either way.
json optionalId(const std::optional<std::int64_t>& id) {
    return id ? json(*id) : json(nullptr);
}

json variables(const std::vector<VariableExport>& vars) {
    json list = json::array();
    for (const auto& v : vars) {
        json item = {{"id", v.ID}, {"key", v.Key}, {"value", v.Value}, {"order", v.Order}, {"enabled", v.Enabled}};
        // The key is written for secrets alone; a reader has to take its absence as false.
        if (v.IsSecret) item["isSecret"] = true;
        list.push_back(std::move(item));
    }
    return list;
}

// Headers pass withSecret as true and get isSecret even when it is false; parameters pass false
// and have no such key.
json pairs(const std::vector<HeaderExport>& entries, bool withSecret) {
    json list = json::array();
    for (const auto& h : entries) {
        json item = {{"id", h.ID}, {"key", h.Key}, {"value", h.Value}, {"isEnabled", h.IsEnabled}, {"order", h.Order}};
        if (withSecret) item["isSecret"] = h.IsSecret;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

json collectionToMap(const CollectionExport& c) {
    // The nested braces become a JSON object because each inner list is a pair that begins with a
    // string. An entry with a third element would turn the whole value into an array.
    return {{"id", c.ID},
            {"name", c.Name},
            {"authType", c.AuthType},
            {"authConfigData", c.AuthConfigData},
            {"prescript", c.Prescript},
            {"postscript", c.Postscript},
            {"sortOrder", c.SortOrder},
            {"isHidden", c.IsHidden},
            {"isSharedWithAI", c.IsSharedWithAI},
            {"variables", variables(c.Variables)}};
}

json folderToMap(const FolderExport& f) {
    return {{"id", f.ID},
            {"name", f.Name},
            {"parentCollectionId", f.ParentCollectionId},
            {"parentFolderId", optionalId(f.ParentFolderId)},
            {"authType", f.AuthType},
            {"isAuthOverridden", f.IsAuthOverridden},
            {"authConfigData", f.AuthConfigData},
            {"prescript", f.Prescript},
            {"postscript", f.Postscript},
            {"sortOrder", f.SortOrder},
            {"variables", variables(f.Variables)}};
}

json requestToMap(const RequestExport& r) {
    // The body and the auth configuration go in as the texts the record holds; they are not parsed
    // into nested JSON.
    json out = {{"id", r.ID},
                {"name", r.Name},
                {"method", r.Method},
                {"url", r.URL},
                {"collectionId", optionalId(r.CollectionId)},
                {"folderId", optionalId(r.FolderId)},
                {"bodyType", r.BodyType},
                {"bodyContentType", r.BodyContentType},
                {"bodyData", r.BodyData},
                {"authType", r.AuthType},
                {"isAuthOverridden", r.IsAuthOverridden},
                {"authConfigData", r.AuthConfigData},
                {"prescript", r.Prescript},
                {"postscript", r.Postscript},
                {"skipParentScripts", r.SkipParentScripts},
                {"sortOrder", r.SortOrder},
                {"description", r.Description},
                {"headers", pairs(r.Headers, true)},
                {"parameters", pairs(r.Parameters, false)},
                {"variables", variables(r.Variables)}};
    // The request's own settings, as the entity stream of a conversion carries them: the
    // application stores them as the request's settings (and its git export writes them back).
    json settings = json::object();
    convert::writeRequestSettings(r, settings);
    // A request without settings of its own gets no "settings" key at all, rather than an empty
    // object.
    if (!settings.empty()) out["settings"] = std::move(settings);
    return out;
}

json environmentToMap(const EnvironmentExport& e) {
    json vars = json::array();
    for (const auto& v : e.Variables) {
        json item = {{"key", v.Key}, {"value", v.Value}, {"type", v.Type}, {"enabled", v.Enabled}};
        // Zero stands for "no id" here: ReadEnvironment stores it when a variable's id is absent
        // or malformed.
        if (v.ID != 0) item["id"] = v.ID;
        vars.push_back(std::move(item));
    }
    return {{"id", e.ID}, {"name", e.Name}, {"variables", std::move(vars)}};
}

json runnerPresetToMap(const RunnerPresetExport& p) {
    // The two id lists become arrays of numbers in their stored order, and an empty list becomes
    // [].
    return {{"id", p.ID},
            {"name", p.Name},
            {"description", p.Description},
            {"collectionId", optionalId(p.CollectionId)},
            {"folderId", optionalId(p.FolderId)},
            {"executionMode", p.ExecutionMode},
            {"delayBetweenRequests", p.DelayBetweenRequests},
            {"parallelLimit", p.ParallelLimit},
            {"isDefault", p.IsDefault},
            {"selectedRequestIds", p.SelectedRequestIds},
            {"requestOrder", p.RequestOrder},
            {"sortOrder", p.SortOrder},
            {"version", p.Version}};
}

}  // namespace tolvo::cli::gitfs
