#include "internal/lumo/script_api.h"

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

// A text of the packed context: it goes as it is, ended by a NUL; false for one that cannot.
bool appendPacked(std::string& out, std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !common::isValidUtf8(text)) return false;
    out += text;
    out += '\0';
    return true;
}

bool appendPackedRows(std::string& out, const auto& pairs) {
    out += std::to_string(pairs.size());
    out += '\0';
    for (const auto& [k, v] : pairs)
        if (!appendPacked(out, k) || !appendPacked(out, v)) return false;
    return true;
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

// The same context packed (see __unpackContext in common/lumo): the texts one after another,
// which the engine splits at a fraction of what parsing the JSON costs.
std::optional<std::string> packedScriptContext(const ScriptRequest& request, const ResponseData* response) {
    std::string out;
    out.reserve(128 + request.Url.size() + (request.Body ? request.Body->size() : 0) +
                (response ? response->Body.size() + 64 * response->Headers.size() : 0));
    out += '\0';
    out += std::to_string(request.RequestId);
    out += '\0';
    if (request.FolderId) out += std::to_string(*request.FolderId);
    out += '\0';
    bool ok = appendPacked(out, request.Url) && appendPacked(out, request.Method) &&
              appendPackedRows(out, request.Headers) &&
              appendPacked(out, request.Body ? std::string_view(*request.Body) : std::string_view()) &&
              appendPackedRows(out, request.QueryParams);
    if (ok && !response)
        ok = appendPacked(out, request.BodyType) && appendPacked(out, request.BodyContentType) &&
             appendPacked(out, request.Auth.Type) && appendPackedRows(out, request.Auth.Data) &&
             appendPacked(out, request.IsAuthInherited ? "1" : "");
    if (ok && response)
        ok = appendPacked(out, std::to_string(response->StatusCode)) &&
             appendPacked(out,
                          response->StatusText.empty() ? statusReason(response->StatusCode) : response->StatusText) &&
             appendPackedRows(out, response->Headers) && appendPacked(out, response->Body) &&
             appendPacked(out, std::to_string(response->ResponseTime)) &&
             appendPacked(out, std::to_string(response->Size)) &&
             appendPacked(out, common::lumo::mayHoldLongIntegers(response->Body) ? "1" : "");
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace tolvo::cli::lumo
