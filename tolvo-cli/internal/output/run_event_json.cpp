#include "internal/output/run_event_json.h"

namespace tolvo::cli {

nlohmann::ordered_json toJson(const runner::TestResult& test) {
    nlohmann::ordered_json j;
    j["name"] = test.Name;
    j["passed"] = test.Passed;
    if (test.Error) j["error"] = *test.Error;
    j["duration"] = test.Duration;
    return j;
}

nlohmann::ordered_json toJson(const runner::RequestResult& r) {
    nlohmann::ordered_json j;
    j["type"] = r.Type;
    j["index"] = r.Index;
    j["id"] = r.ID;
    j["name"] = r.Name;
    j["method"] = r.Method;
    j["url"] = r.URL;
    j["statusCode"] = r.StatusCode ? nlohmann::ordered_json(*r.StatusCode) : nlohmann::ordered_json(nullptr);
    j["responseTime"] = r.ResponseTime;
    j["responseSize"] = r.ResponseSize;
    if (r.BodyTruncated) j["bodyTruncated"] = true;
    j["error"] = r.Error ? nlohmann::ordered_json(*r.Error) : nlohmann::ordered_json(nullptr);
    j["tests"] = nlohmann::ordered_json::array();
    for (const auto& t : r.Tests) j["tests"].push_back(toJson(t));
    if (r.Variables) {
        nlohmann::ordered_json vars = nlohmann::ordered_json::object();
        for (const auto& [k, v] : *r.Variables) vars[k] = v;  // a std::map: ascending keys
        j["variables"] = vars;
    }
    if (r.ScriptError) j["scriptError"] = *r.ScriptError;
    j["timestamp"] = r.Timestamp;
    return j;
}

nlohmann::ordered_json toJson(const runner::Summary& s) {
    nlohmann::ordered_json j;
    j["type"] = s.Type;
    j["success"] = s.Success;
    j["failure"] = s.Failure;
    j["total"] = s.Total;
    j["duration"] = s.Duration;
    j["tests"] = {{"passed", s.Tests.Passed}, {"failed", s.Tests.Failed}, {"total", s.Tests.Total}};
    j["timestamp"] = s.Timestamp;
    return j;
}

}  // namespace tolvo::cli
