#include "internal/lumo/script_api.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/crypto/digest.h"
#include "common/jsc/js_string.h"
#include "common/text/ascii_case.h"
#include "common/text/base64.h"

namespace tolvo::cli::lumo {
namespace {

using Args = jsc::Engine::Args;

JSObjectRef textFunction(jsc::Engine& engine, std::function<std::string(const Args&)> fn) {
    return engine.newFunction([&engine, fn = std::move(fn)](const Args& a, JSValueRef*) { return engine.text(fn(a)); });
}

// A read-write property backed by a private copy that also records the change.
void defineRecordedText(jsc::Engine& engine, JSObjectRef object, const char* name, std::shared_ptr<std::string> value,
                        std::function<void(const std::string&)> record) {
    engine.defineAccessor(
        object, name, [&engine, value](const Args&, JSValueRef*) { return engine.text(*value); },
        [&engine, value, record = std::move(record)](const Args& a, JSValueRef*) {
            *value = engine.toText(engine.arg(a, 0));
            record(*value);
            return engine.undefined();
        },
        true);
}

void defineReadOnly(jsc::Engine& engine, JSObjectRef object, const char* name, std::function<JSValueRef()> getter) {
    engine.defineAccessor(
        object, name, [getter = std::move(getter)](const Args&, JSValueRef*) { return getter(); }, {}, false);
}

}  // namespace

void RegisterCrypto(jsc::Engine& engine, JSObjectRef lumo) {
    using common::Digest;
    JSObjectRef crypto = engine.newObject();
    const auto digestOf = [&engine](Digest d) {
        return [&engine, d](const Args& a) { return common::digestHex(d, engine.toText(engine.arg(a, 0))); };
    };
    const auto hmacOf = [&engine](Digest d) {
        return [&engine, d](const Args& a) {
            return common::hmacHex(d, engine.toText(engine.arg(a, 1)), engine.toText(engine.arg(a, 0)));
        };
    };
    engine.set(crypto, "sha1", textFunction(engine, digestOf(Digest::sha1)));
    engine.set(crypto, "md5", textFunction(engine, digestOf(Digest::md5)));
    engine.set(crypto, "sha256", textFunction(engine, digestOf(Digest::sha256)));
    engine.set(crypto, "sha512", textFunction(engine, digestOf(Digest::sha512)));
    engine.set(crypto, "hmacSha256", textFunction(engine, hmacOf(Digest::sha256)));
    engine.set(crypto, "hmacSha512", textFunction(engine, hmacOf(Digest::sha512)));
    engine.set(crypto, "base64Encode", textFunction(engine, [&engine](const Args& a) {
                   return common::base64Encode(engine.toText(engine.arg(a, 0)));
               }));
    engine.set(crypto, "base64Decode", textFunction(engine, [&engine](const Args& a) {
                   return common::base64Decode(engine.toText(engine.arg(a, 0)), {.skipLineBreaks = true}).value_or("");
               }));
    engine.set(lumo, "crypto", crypto);
}

std::string localIsoDate() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    const long offset = tm.tm_gmtoff;
    if (offset == 0) return out + "Z";
    const long abs = offset < 0 ? -offset : offset;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", offset < 0 ? '-' : '+', abs / 3600, (abs % 3600) / 60);
    return out + buf;
}

void injectUtilities(jsc::Engine& engine, JSObjectRef lumo) {
    engine.set(lumo, "uuid", textFunction(engine, [](const Args&) { return common::uuidV4(); }));
    engine.set(lumo, "timestamp", engine.newFunction([&engine](const Args&, JSValueRef*) {
        return engine.number(static_cast<double>(std::time(nullptr)));
    }));
    engine.set(lumo, "isoDate", textFunction(engine, [](const Args&) { return localIsoDate(); }));
}

void injectBrowserGlobals(jsc::Engine& engine) {
    engine.set(engine.global(), "btoa", textFunction(engine, [&engine](const Args& a) {
                   return common::base64Encode(engine.toText(engine.arg(a, 0)));
               }));
    engine.set(engine.global(), "atob", textFunction(engine, [&engine](const Args& a) {
                   return common::base64Decode(engine.toText(engine.arg(a, 0)), {.skipLineBreaks = true}).value_or("");
               }));
}

void RegisterRequest(jsc::Engine& engine, JSObjectRef lumo, std::shared_ptr<RequestModifier> modifier,
                     const std::string& url, const std::string& method, const std::string& body) {
    JSObjectRef request = engine.newObject();
    defineRecordedText(engine, request, "url", std::make_shared<std::string>(url),
                       [modifier](const std::string& v) { modifier->URL = v; });
    defineRecordedText(engine, request, "method", std::make_shared<std::string>(method),
                       [modifier](const std::string& v) { modifier->Method = v; });
    defineRecordedText(engine, request, "body", std::make_shared<std::string>(body),
                       [modifier](const std::string& v) { modifier->Body = v; });

    JSObjectRef headers = engine.newObject();
    engine.set(headers, "add", engine.newFunction([&engine, modifier](const Args& a, JSValueRef*) {
        modifier->AddHeaders[engine.toText(engine.arg(a, 0))] = engine.toText(engine.arg(a, 1));
        return engine.undefined();
    }));
    engine.set(headers, "remove", engine.newFunction([&engine, modifier](const Args& a, JSValueRef*) {
        modifier->RemoveHeaders.push_back(engine.toText(engine.arg(a, 0)));
        return engine.undefined();
    }));
    engine.set(request, "headers", headers);

    engine.set(request, "setAuth", engine.newFunction([&engine, modifier](const Args& a, JSValueRef*) {
        AuthOverride o;
        o.Type = engine.toText(engine.arg(a, 0));
        if (o.Type == "basic") {
            o.Username = engine.toText(engine.arg(a, 1));
            if (a.size() > 2) o.Password = engine.toText(a[2]);
        } else if (o.Type == "bearer") {
            o.Token = engine.toText(engine.arg(a, 1));
        }
        modifier->Auth = std::move(o);
        return engine.undefined();
    }));
    engine.set(lumo, "request", request);
}

void RegisterResponse(jsc::Engine& engine, JSObjectRef lumo, const ResponseData& data) {
    auto r = std::make_shared<ResponseData>(data);
    JSObjectRef response = engine.newObject();
    defineReadOnly(engine, response, "status", [&engine, r] { return engine.number(r->StatusCode); });
    defineReadOnly(engine, response, "code", [&engine, r] { return engine.number(r->StatusCode); });
    defineReadOnly(engine, response, "body", [&engine, r] { return engine.text(r->Body); });
    defineReadOnly(engine, response, "responseTime",
                   [&engine, r] { return engine.number(static_cast<double>(r->ResponseTime)); });
    defineReadOnly(engine, response, "size", [&engine, r] { return engine.number(static_cast<double>(r->Size)); });
    engine.set(response, "json", engine.newFunction([&engine, r](const Args&, JSValueRef*) {
        JSStringRef s = jsc::makeJsString(r->Body);
        JSValueRef v = JSValueMakeFromJSONString(engine.context(), s);
        JSStringRelease(s);
        return v ? v : engine.null();
    }));
    engine.set(response, "text", textFunction(engine, [r](const Args&) { return r->Body; }));
    engine.set(response, "getHeader", textFunction(engine, [&engine, r](const Args& a) {
                   const std::string wanted = common::asciiLower(engine.toText(engine.arg(a, 0)));
                   for (const auto& [name, value] : r->Headers)
                       if (common::asciiLower(name) == wanted) return value;
                   return std::string();
               }));
    engine.set(response, "getHeaders", engine.newFunction([&engine, r](const Args&, JSValueRef*) {
        JSObjectRef out = engine.newObject();
        for (const auto& [name, value] : r->Headers) engine.set(out, name, engine.text(value));
        return static_cast<JSValueRef>(out);
    }));
    engine.set(lumo, "response", response);
}

}  // namespace tolvo::cli::lumo
