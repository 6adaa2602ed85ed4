#include "internal/config/payload_reader.h"

#include "common/text/ascii_case.h"
#include "internal/config/json_decode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <streambuf>

namespace tolvo::cli::config {

namespace {

using nlohmann::json;
using namespace jsondecode;

// Hands out at most `limit` bytes of another stream, one at a time, so that
// nothing past the decoded document is taken from it.
class LimitedBuf : public std::streambuf {
public:
    LimitedBuf(std::streambuf* src, std::size_t limit) : src_(src), left_(limit) {}

protected:
    int_type underflow() override {
        if (left_ == 0 || src_ == nullptr) return traits_type::eof();
        const int_type c = src_->sbumpc();
        if (traits_type::eq_int_type(c, traits_type::eof())) return c;
        --left_;
        ch_ = traits_type::to_char_type(c);
        setg(&ch_, &ch_, &ch_ + 1);
        return c;
    }

private:
    std::streambuf* src_;
    std::size_t left_;
    char ch_ = 0;
};

FolderScript readFolderScript(const json& o) {
    FolderScript f;
    readText(o, "folderId", f.folderId);
    readText(o, "name", f.name);
    readText(o, "prescript", f.prescript);
    readText(o, "postscript", f.postscript);
    return f;
}

// `owned`: the document is the reader's to let go of as its requests are read.
InputPayload readPayload(const json& doc, json* owned = nullptr) {
    InputPayload p;
    const json& o = objectOf(doc, "payload");
    readText(o, "version", p.version);
    readText(o, "mode", p.mode);
    readNumber(o, "delay", p.delay);
    readInt(o, "parallelLimit", p.parallelLimit);
    readMap(o, "variables", p.variables);
    readMap(o, "environmentVariables", p.environmentVariables);
    if (const json* s = member(o, "collectionScripts")) {
        ScriptPair pair;
        readText(objectOf(*s, "collectionScripts"), "prescript", pair.prescript);
        readText(*s, "postscript", pair.postscript);
        p.collectionScripts = pair;
    }
    readList(o, "folderScripts", p.folderScripts, readFolderScript);
    if (owned)
        takeList(const_cast<json&>(o), "requests", p.requests, readRequest);  // o is part of *owned
    else
        readList(o, "requests", p.requests, readRequest);
    return p;
}

InputPayload takePayload(json doc) {
    return readPayload(doc, &doc);
}

// One JSON value from the stream; text after it is left unread.
json decodeOne(std::istream& in, std::size_t limit) {
    LimitedBuf buf(in.rdbuf(), limit);
    std::istream limited(&buf);
    json doc;
    nlohmann::detail::json_sax_dom_parser<json> sax(doc, true);
    json::sax_parse(limited, &sax, json::input_format_t::json, /*strict=*/false);
    return doc;
}

std::string formatted(const char* format, const std::string& label, double value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, label.c_str(), value);
    return buf;
}

const std::set<std::string>& httpMethods() {
    static const std::set<std::string> s{"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS", "TRACE"};
    return s;
}
const std::set<std::string>& authTypes() {
    static const std::set<std::string> s{"none",   "bearer", "basic",  "apikey",  "jwt",
                                         "oauth2", "digest", "aws_v4", "inherit", ""};
    return s;
}
const std::set<std::string>& bodyTypes() {
    static const std::set<std::string> s{"none",     "json",    "raw",    "form", "multipart",
                                         "formdata", "graphql", "binary", ""};
    return s;
}

template <typename T>
std::optional<std::string> emptyEnabledKey(const std::string& label, const std::vector<T>& items, const char* what) {
    for (std::size_t j = 0; j < items.size(); ++j) {
        if (items[j].enabled && items[j].key.empty())
            return label + ": " + what + "[" + std::to_string(j) + "] has empty key";
    }
    return std::nullopt;
}

std::optional<std::string> validateRequest(const std::string& label, const Request& r, std::set<std::string>& ids) {
    if (r.method.empty()) return label + ": 'method' is required";
    if (!httpMethods().contains(common::asciiUpper(r.method)))
        return label + ": invalid HTTP method '" + r.method + "'";
    if (r.url.empty()) return label + ": 'url' is required";
    if (r.timeout < 0) return formatted("%s: 'timeout' must be >= 0, got %f", label, r.timeout);
    if (r.auth && !authTypes().contains(r.auth->type)) return label + ": invalid auth type '" + r.auth->type + "'";
    if (r.body && !bodyTypes().contains(r.body->type)) return label + ": invalid body type '" + r.body->type + "'";
    if (auto e = emptyEnabledKey(label, r.headers, "header")) return e;
    if (auto e = emptyEnabledKey(label, r.parameters, "parameter")) return e;
    if (!r.id.empty() && !ids.insert(r.id).second) return label + ": duplicate request ID '" + r.id + "'";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Validate(InputPayload& p) {
    if (p.version.empty()) p.version = "1.0";
    if (p.version != "1.0") return "unsupported protocol version '" + p.version + "' (supported: 1.0)";
    if (p.requests.empty()) return "'requests' array is required and must not be empty";
    if (!p.mode.empty() && p.mode != "sequential" && p.mode != "parallel") {
        return "'mode' must be 'sequential' or 'parallel', got '" + p.mode + "'";
    }
    if (p.parallelLimit < 0) return "'parallelLimit' must be >= 0, got " + std::to_string(p.parallelLimit);
    if (p.delay < 0) return formatted("%s'delay' must be >= 0, got %f", "", p.delay);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < p.requests.size(); ++i) {
        if (auto e = validateRequest("request[" + std::to_string(i) + "]", p.requests[i], ids)) return e;
    }
    return std::nullopt;
}

std::vector<std::string> Warn(const InputPayload& p) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < p.requests.size(); ++i) {
        const Request& r = p.requests[i];
        const std::string at = "request[" + std::to_string(i) + "]";
        const std::string named = at + " '" + r.name + "': ";
        if (r.name.empty()) out.push_back(at + ": 'name' is empty — results will be harder to read");
        if (r.auth) {
            if (r.auth->type == "bearer" && r.auth->token.empty()) out.push_back(named + "bearer auth has empty token");
            if (r.auth->type == "basic" && r.auth->username.empty())
                out.push_back(named + "basic auth has empty username");
            if (r.auth->type == "jwt" && r.auth->secret.empty()) out.push_back(named + "JWT auth has empty secret");
        }
        if (r.body && r.body->type == "none" && !r.body->content.empty()) {
            out.push_back(named + "body type is 'none' but content is not empty");
        }
    }
    return out;
}

void ApplyDefaults(InputPayload& p) {
    if (p.mode.empty()) p.mode = "sequential";
    if (p.parallelLimit == 0) p.parallelLimit = 5;
    for (std::size_t i = 0; i < p.requests.size(); ++i) {
        Request& r = p.requests[i];
        if (r.timeout == 0) r.timeout = 30;
        if (r.id.empty()) r.id = "req_" + std::to_string(i);
    }
}

std::variant<nlohmann::json, std::string> DecodeOneDocument(std::istream& in, std::size_t limit) {
    try {
        return decodeOne(in, limit);
    } catch (const json::exception& e) {
        return std::string(e.what());
    }
}

std::variant<InputPayload, std::string> ReadPayloadDocument(const nlohmann::json& doc) {
    try {
        return readPayload(doc);
    } catch (const json::exception& e) {
        return std::string(e.what());
    } catch (const DecodeError& e) {
        return e.text;
    }
}

PayloadResult ParseStdinWithLogger(std::istream& in, logger::Logger& log, std::size_t limit) {
    log.Debug("Parsing stdin");
    InputPayload payload;
    try {
        payload = takePayload(decodeOne(in, limit));
    } catch (const json::exception& e) {
        return std::string("failed to parse stdin JSON: ") + e.what();
    } catch (const DecodeError& e) {
        return "failed to parse stdin JSON: " + e.text;
    }
    if (auto problem = Validate(payload)) return *problem;
    for (const auto& w : Warn(payload)) log.Warn(w);
    ApplyDefaults(payload);
    log.Debug("Stdin parsed", {logger::Int("requestCount", static_cast<std::int64_t>(payload.requests.size())),
                               logger::Int("variableCount", static_cast<std::int64_t>(payload.variables.size()))});
    return payload;
}

}  // namespace tolvo::cli::config
