#include "internal/output/run_event_json.h"

#include "common/json/ordered_json.h"
#include "internal/output/json_text.h"
#include "internal/output/number_text.h"

namespace tolvo::cli {

tolvo::common::OrderedJson toJson(const runner::TestResult& test) {
    tolvo::common::OrderedJson j;
    j["name"] = test.Name;
    j["passed"] = test.Passed;
    if (test.Error) j["error"] = *test.Error;
    j["duration"] = test.Duration;
    return j;
}

tolvo::common::OrderedJson toJson(const runner::RequestResult& r) {
    tolvo::common::OrderedJson j;
    j["type"] = r.Type;
    j["index"] = r.Index;
    j["id"] = r.ID;
    j["name"] = r.Name;
    j["method"] = r.Method;
    j["url"] = r.URL;
    j["statusCode"] = r.StatusCode ? tolvo::common::OrderedJson(*r.StatusCode) : tolvo::common::OrderedJson(nullptr);
    j["responseTime"] = r.ResponseTime;
    j["responseSize"] = r.ResponseSize;
    if (r.BodyTruncated) j["bodyTruncated"] = true;
    j["error"] = r.Error ? tolvo::common::OrderedJson(*r.Error) : tolvo::common::OrderedJson(nullptr);
    j["tests"] = tolvo::common::OrderedJson::array();
    for (const auto& t : r.Tests) j["tests"].push_back(toJson(t));
    if (r.Variables) {
        tolvo::common::OrderedJson vars = tolvo::common::OrderedJson::object();
        for (const auto& [k, v] : *r.Variables) vars[k] = v;  // a std::map: ascending keys
        j["variables"] = vars;
    }
    if (r.ScopedVariables) {
        tolvo::common::OrderedJson scopes = tolvo::common::OrderedJson::object();
        for (const auto& [scope, vars] : *r.ScopedVariables)
            for (const auto& [k, v] : vars) scopes[scope][k] = v;
        j["scopedVariables"] = scopes;
    }
    if (r.ScriptError) j["scriptError"] = *r.ScriptError;
    j["timestamp"] = r.Timestamp;
    return j;
}

namespace {

// Appends ,"<key>": (or "{" and the key for the first member).
void key(std::string& out, const char* name) {
    out += out.empty() ? '{' : ',';
    out += '"';
    out += name;
    out += "\":";
}

void textOrNull(std::string& out, const std::optional<std::string>& text) {
    if (text)
        appendJsonString(out, *text);
    else
        out += "null";
}

// A string-to-string map as a JSON object, in the map's (ascending) key order.
void appendStringMap(std::string& out, const std::map<std::string, std::string>& values) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : values) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, k);
        out += ':';
        appendJsonString(out, v);
    }
    out += '}';
}

}  // namespace

std::string resultLine(const runner::RequestResult& r) {
    std::string out;
    out.reserve(256 + r.URL.size() + r.Name.size());
    key(out, "type");
    appendJsonString(out, r.Type);
    key(out, "index");
    out += std::to_string(r.Index);
    key(out, "id");
    appendJsonString(out, r.ID);
    key(out, "name");
    appendJsonString(out, r.Name);
    key(out, "method");
    appendJsonString(out, r.Method);
    key(out, "url");
    appendJsonString(out, r.URL);
    key(out, "statusCode");
    out += r.StatusCode ? std::to_string(*r.StatusCode) : "null";
    key(out, "responseTime");
    out += std::to_string(r.ResponseTime);
    key(out, "responseSize");
    out += std::to_string(r.ResponseSize);
    if (r.BodyTruncated) {
        key(out, "bodyTruncated");
        out += "true";
    }
    key(out, "error");
    textOrNull(out, r.Error);
    key(out, "tests");
    out += '[';
    for (std::size_t i = 0; i < r.Tests.size(); ++i) {
        const auto& t = r.Tests[i];
        if (i) out += ',';
        out += "{\"name\":";
        appendJsonString(out, t.Name);
        out += t.Passed ? ",\"passed\":true" : ",\"passed\":false";
        if (t.Error) {
            out += ",\"error\":";
            appendJsonString(out, *t.Error);
        }
        out += ",\"duration\":";
        out += jsonNumberText(t.Duration);
        out += '}';
    }
    out += ']';
    if (r.Variables) {
        key(out, "variables");
        appendStringMap(out, *r.Variables);
    }
    if (r.ScopedVariables) {
        key(out, "scopedVariables");
        out += '{';
        bool firstScope = true;
        for (const auto& [scope, vars] : *r.ScopedVariables) {
            if (!firstScope) out += ',';
            firstScope = false;
            appendJsonString(out, scope);
            out += ':';
            appendStringMap(out, vars);
        }
        out += '}';
    }
    if (r.ScriptError) {
        key(out, "scriptError");
        appendJsonString(out, *r.ScriptError);
    }
    key(out, "timestamp");
    appendJsonString(out, r.Timestamp);
    out += "}\n";
    return out;
}

tolvo::common::OrderedJson toJson(const runner::Summary& s) {
    tolvo::common::OrderedJson j;
    j["type"] = s.Type;
    j["success"] = s.Success;
    j["failure"] = s.Failure;
    j["total"] = s.Total;
    j["notSent"] = s.NotSent;
    j["duration"] = s.Duration;
    j["tests"] = {{"passed", s.Tests.Passed}, {"failed", s.Tests.Failed}, {"total", s.Tests.Total}};
    j["timestamp"] = s.Timestamp;
    return j;
}

}  // namespace tolvo::cli
