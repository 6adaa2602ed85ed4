#include "internal/lumo/script_api.h"

#include <cmath>

#include "common/lumo/host_functions.h"
#include "common/lumo/prelude.h"
#include "common/text/utf8.h"
#include "internal/output/report_writers.h"

namespace tolvo::cli::lumo {
namespace {

// The JSON text of `text` as a string: valid UTF-8 as it is, with quotes, backslashes and
// control characters escaped; anything else as the JSON library writes it, each bad byte
// replaced.
void appendString(std::string& out, std::string_view text) {
    if (!common::isValidUtf8(text)) {
        out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        out += '\\';
        switch (c) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '\n':
                out += 'n';
                break;
            case '\r':
                out += 'r';
                break;
            case '\t':
                out += 't';
                break;
            default:
                out += "u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

// A key of the context's own, which needs no escaping.
void appendKey(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}

// One more field of an object already begun, `,"key":"text"`.
void appendTextField(std::string& out, std::string_view key, std::string_view text) {
    out += ',';
    appendKey(out, key);
    appendString(out, text);
}

// An object of the pairs in their order; a name given twice keeps its first place and its last
// value, as JSON.parse reads it.
void appendObject(std::string& out, const auto& pairs) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : pairs) {
        if (!first) out += ',';
        first = false;
        appendString(out, k);
        out += ':';
        appendString(out, v);
    }
    out += '}';
}

// One more field of an object already begun whose value is the object of the pairs.
void appendObjectField(std::string& out, std::string_view key, const auto& pairs) {
    out += ',';
    appendKey(out, key);
    appendObject(out, pairs);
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

// Written as text directly: building a JSON tree first took as long as the engine's parse of it.
// A post-response script's request is read-only and shows only its texts.
std::string scriptContextJson(const ScriptRequest& request, const ResponseData* response) {
    std::string out;
    out.reserve(256 + request.Url.size() + (request.Body ? request.Body->size() : 0) +
                (response ? response->Body.size() + 64 * response->Headers.size() : 0));
    out += "{\"requestId\":" + std::to_string(request.RequestId);
    // A run's requests all lie in its collection, and it has always an environment (the run's
    // variables): their objects exist, and what scripts keep there is reported.
    out += ",\"collectionId\":0,\"folderId\":";
    out += request.FolderId ? std::to_string(*request.FolderId) : std::string("null");
    out += ",\"environmentId\":0,\"request\":{";
    appendKey(out, "url");
    appendString(out, request.Url);
    appendTextField(out, "method", request.Method);
    appendObjectField(out, "headers", request.Headers);
    appendTextField(out, "body", request.Body ? std::string_view(*request.Body) : std::string_view());
    appendObjectField(out, "queryParams", request.QueryParams);
    if (!response) {
        appendTextField(out, "bodyType", request.BodyType);
        appendTextField(out, "bodyContentType", request.BodyContentType);
        appendTextField(out, "authType", request.Auth.Type);
        appendObjectField(out, "authData", request.Auth.Data);
        out += ",\"isAuthInherited\":";
        out += request.IsAuthInherited ? "true" : "false";
    }
    out += '}';
    if (response) {
        out += ",\"response\":{\"statusCode\":" + std::to_string(response->StatusCode);
        appendTextField(out, "statusText",
                        response->StatusText.empty() ? statusReason(response->StatusCode) : response->StatusText);
        appendObjectField(out, "headers", response->Headers);
        appendTextField(out, "body", response->Body);
        out += ",\"responseTimeMs\":" + std::to_string(response->ResponseTime);
        out += ",\"size\":" + std::to_string(response->Size);
        out += ",\"longDigits\":";
        out += common::lumo::mayHoldLongIntegers(response->Body) ? "true" : "false";
        out += '}';
    }
    out += '}';
    return out;
}

KeptValues::KeptValues(const jsc::Engine& engine) : engine_(engine) {
    for (std::size_t i = 0; i < integers_.size(); ++i) integers_[i] = engine.number(static_cast<double>(i));
    true_ = engine.boolean(true);
    false_ = engine.boolean(false);
    null_ = engine.null();
}

KeptValues::~KeptValues() {
    letGo();
}

void KeptValues::letGo() {
    for (const auto& [text, value] : kept_) JSValueUnprotect(engine_.context(), value);
    kept_.clear();
}

JSValueRef KeptValues::text(std::string_view utf8) {
    if (utf8.size() > kLongest) return engine_.text(utf8);
    if (const auto it = kept_.find(utf8); it != kept_.end()) return it->second;
    if (kept_.size() >= kMost) letGo();
    const JSValueRef value = engine_.text(utf8);
    JSValueProtect(engine_.context(), value);
    kept_.emplace(std::string(utf8), value);
    return value;
}

JSValueRef KeptValues::number(double value) const {
    if (value >= 0 && value < static_cast<double>(integers_.size()) &&
        value == static_cast<double>(static_cast<std::size_t>(value)) && !(value == 0 && std::signbit(value)))
        return integers_[static_cast<std::size_t>(value)];
    return engine_.number(value);
}

namespace {

// Fills the values one after another; false once a text is not UTF-8 or there is no more room.
class ValueWriter {
public:
    ValueWriter(ContextValues& out, KeptValues& kept, const jsc::Engine& engine)
        : out_(out), kept_(kept), engine_(engine) {}

    bool put(JSValueRef value) {
        if (out_.count >= out_.values.size()) return false;
        out_.values[out_.count++] = value;
        return true;
    }
    // A text kept for later scripts when short; `once` for a text seldom seen twice (the URL).
    bool text(std::string_view utf8, bool once = false) {
        if (!common::isValidUtf8(utf8) || out_.count >= out_.values.size()) return false;
        return put(once ? engine_.text(utf8) : kept_.text(utf8));
    }
    bool number(double value) { return put(kept_.number(value)); }
    bool flag(bool value) { return put(kept_.boolean(value)); }
    bool rows(const auto& pairs) {
        if (!number(static_cast<double>(pairs.size()))) return false;
        for (const auto& [k, v] : pairs)
            if (!text(k) || !text(v)) return false;
        return true;
    }

private:
    ContextValues& out_;
    KeptValues& kept_;
    const jsc::Engine& engine_;
};

}  // namespace

bool fillContextValues(ContextValues& out, KeptValues& kept, const jsc::Engine& engine, const ScriptRequest& request,
                       const ResponseData* response) {
    out.count = 0;
    ValueWriter w(out, kept, engine);
    bool ok = w.number(static_cast<double>(request.RequestId)) &&
              (request.FolderId ? w.number(static_cast<double>(*request.FolderId)) : w.put(kept.null())) &&
              w.text(request.Url, true) && w.text(request.Method) && w.rows(request.Headers) &&
              w.text(request.Body ? std::string_view(*request.Body) : std::string_view()) &&
              w.rows(request.QueryParams);
    if (ok && !response)
        ok = w.text(request.BodyType) && w.text(request.BodyContentType) && w.text(request.Auth.Type) &&
             w.rows(request.Auth.Data) && w.flag(request.IsAuthInherited);
    if (ok && response)
        ok = w.number(response->StatusCode) &&
             w.text(response->StatusText.empty() ? statusReason(response->StatusCode) : response->StatusText) &&
             w.rows(response->Headers) && w.text(response->Body) &&
             w.number(static_cast<double>(response->ResponseTime)) && w.number(static_cast<double>(response->Size)) &&
             w.flag(common::lumo::mayHoldLongIntegers(response->Body));
    return ok;
}

}  // namespace tolvo::cli::lumo
