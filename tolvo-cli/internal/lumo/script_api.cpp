#include "internal/lumo/script_api.h"

#include "common/lumo/host_functions.h"
#include "internal/output/report_writers.h"

namespace tolvo::cli::lumo {
namespace {

nlohmann::ordered_json object(const TextPairs& pairs) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [k, v] : pairs) out[k] = v;
    return out;
}

}  // namespace

void injectHostFunctions(jsc::Engine& engine) {
    for (const auto& f : common::lumo::hostFunctions()) {
        engine.set(engine.global(), f.name,
                   engine.newFunction([&engine, call = f.call](const jsc::Engine::Args& args, JSValueRef*) {
                       std::vector<std::string> texts;
                       texts.reserve(args.size());
                       for (const JSValueRef a : args) texts.push_back(engine.toText(a));
                       return engine.text(call(texts));
                   }));
    }
}

nlohmann::ordered_json scriptContext(const ScriptRequest& request, const ResponseData* response) {
    nlohmann::ordered_json out{
        {"requestId", request.RequestId},
        // A run's requests all lie in its collection, and it has always an environment (the
        // run's variables): their objects exist, and what scripts keep there is reported.
        {"collectionId", 0},
        {"folderId", request.FolderId ? nlohmann::ordered_json(*request.FolderId) : nlohmann::ordered_json(nullptr)},
        {"environmentId", 0},
        {"request",
         {{"url", request.Url},
          {"method", request.Method},
          {"headers", object(request.Headers)},
          {"body", request.Body.value_or("")},
          {"queryParams", object(request.QueryParams)},
          {"bodyType", request.BodyType},
          {"bodyContentType", request.BodyContentType},
          {"authType", request.Auth.Type},
          {"authData", object(request.Auth.Data)},
          {"isAuthInherited", request.IsAuthInherited}}}};
    if (response) {
        nlohmann::ordered_json headers = nlohmann::ordered_json::object();
        for (const auto& [k, v] : response->Headers) headers[k] = v;
        out["response"] = {
            {"statusCode", response->StatusCode},
            {"statusText", response->StatusText.empty() ? statusReason(response->StatusCode) : response->StatusText},
            {"headers", std::move(headers)},
            {"body", response->Body},
            {"responseTimeMs", response->ResponseTime},
            {"size", response->Size}};
    }
    return out;
}

}  // namespace tolvo::cli::lumo
