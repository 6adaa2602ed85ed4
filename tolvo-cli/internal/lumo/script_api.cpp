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

namespace {

struct RequestState {
    std::shared_ptr<RequestModifier> modifier;
    std::string texts[3];  // url, method, body, as scripts last set them
};

template <typename T>
JSClassRef handleClass(const char* name) {
    static JSClassRef cls = [name] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = name;
        def.finalize = [](JSObjectRef object) { delete static_cast<T*>(JSObjectGetPrivate(object)); };
        return JSClassCreate(&def);
    }();
    return cls;
}

// The record behind the handle a request's objects pass as their first argument.
template <typename T>
T* handleOf(const jsc::Engine& engine, const Args& a, const char* name) {
    if (a.empty() || !JSValueIsObjectOfClass(engine.context(), a[0], handleClass<T>(name))) return nullptr;
    return static_cast<T*>(JSObjectGetPrivate(JSValueToObject(engine.context(), a[0], nullptr)));
}

constexpr const char* kRequestClass = "RequestData";
constexpr const char* kResponseClass = "ResponseData";

std::size_t indexArg(const jsc::Engine& engine, const Args& a) {
    const double n = JSValueToNumber(engine.context(), engine.arg(a, 1), nullptr);
    return n >= 0 && n < 3 ? static_cast<std::size_t>(n) : 0;
}

// The request's and the response's objects are built by script functions made once per
// runtime: each request then costs one handle and one call instead of some twenty native
// functions and eight property definitions. The built-ins they use are taken when they are
// made, so a script that replaces Object.defineProperty or JSON.parse does not change them.
const jsc::JsString& messagesPrelude() {
    static const jsc::JsString& text = *new jsc::JsString(R"JS((function (natives) {
  'use strict';
  var define = Object.defineProperty, parse = JSON.parse;
  var requestText = natives.requestText, setRequestText = natives.setRequestText, addHeader = natives.addHeader;
  var removeHeader = natives.removeHeader, setAuth = natives.setAuth, responseValue = natives.responseValue;
  var responseHeader = natives.responseHeader, responseHeaders = natives.responseHeaders;
  function getter(object, name, get) {
    define(object, name, { __proto__: null, get: get, enumerable: true, configurable: false });
  }
  function property(object, name, get, set) {
    define(object, name, { __proto__: null, get: get, set: set, enumerable: true, configurable: true });
  }
  function value(object, name, v) {
    define(object, name, { __proto__: null, value: v, writable: true, enumerable: true, configurable: true });
  }
  return {
    request: function (h) {
      var r = {};
      property(r, 'url', function () { return requestText(h, 0); }, function (v) { setRequestText(h, 0, v); });
      property(r, 'method', function () { return requestText(h, 1); }, function (v) { setRequestText(h, 1, v); });
      property(r, 'body', function () { return requestText(h, 2); }, function (v) { setRequestText(h, 2, v); });
      var headers = {};
      value(headers, 'add', function (name, v) { addHeader(h, name, v); });
      value(headers, 'remove', function (name) { removeHeader(h, name); });
      value(r, 'headers', headers);
      value(r, 'setAuth', function (type, first, second) { setAuth(h, arguments.length, type, first, second); });
      return r;
    },
    response: function (h) {
      var r = {};
      getter(r, 'status', function () { return responseValue(h, 0); });
      getter(r, 'code', function () { return responseValue(h, 0); });
      getter(r, 'body', function () { return responseValue(h, 1); });
      getter(r, 'responseTime', function () { return responseValue(h, 2); });
      getter(r, 'size', function () { return responseValue(h, 3); });
      value(r, 'json', function () {
        try { return parse(responseValue(h, 1)); } catch (e) { return null; }
      });
      value(r, 'text', function () { return responseValue(h, 1); });
      value(r, 'getHeader', function (name) { return responseHeader(h, name); });
      value(r, 'getHeaders', function () { return responseHeaders(h); });
      return r;
    }
  };
}))JS");
    return text;
}

}  // namespace

namespace {

// The request's and response's objects built with native functions of their own: cheaper for a
// runtime that serves one request (a parallel worker's) than setting up the script functions.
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

void registerRequestDirectly(jsc::Engine& engine, JSObjectRef lumo, std::shared_ptr<RequestModifier> modifier,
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

void registerResponseDirectly(jsc::Engine& engine, JSObjectRef lumo, const ResponseData& data) {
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

}  // namespace

std::optional<std::string> MessageObjects::Install(jsc::Engine& engine, std::chrono::duration<double> limit) {
    JSObjectRef natives = engine.newObject();
    engine.set(natives, "requestText", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        auto* r = handleOf<RequestState>(engine, a, kRequestClass);
        return r ? engine.text(r->texts[indexArg(engine, a)]) : engine.undefined();
    }));
    engine.set(natives, "setRequestText", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        auto* r = handleOf<RequestState>(engine, a, kRequestClass);
        if (!r) return engine.undefined();
        const std::size_t which = indexArg(engine, a);
        r->texts[which] = engine.toText(engine.arg(a, 2));
        (which == 0 ? r->modifier->URL : which == 1 ? r->modifier->Method : r->modifier->Body) = r->texts[which];
        return engine.undefined();
    }));
    engine.set(natives, "addHeader", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        if (auto* r = handleOf<RequestState>(engine, a, kRequestClass))
            r->modifier->AddHeaders[engine.toText(engine.arg(a, 1))] = engine.toText(engine.arg(a, 2));
        return engine.undefined();
    }));
    engine.set(natives, "removeHeader", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        if (auto* r = handleOf<RequestState>(engine, a, kRequestClass))
            r->modifier->RemoveHeaders.push_back(engine.toText(engine.arg(a, 1)));
        return engine.undefined();
    }));
    // setAuth(handle, the count of arguments the script passed, type, first, second)
    engine.set(natives, "setAuth", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        auto* r = handleOf<RequestState>(engine, a, kRequestClass);
        if (!r) return engine.undefined();
        const double given = JSValueToNumber(engine.context(), engine.arg(a, 1), nullptr);
        AuthOverride o;
        o.Type = engine.toText(engine.arg(a, 2));
        if (o.Type == "basic") {
            o.Username = engine.toText(engine.arg(a, 3));
            if (given > 2) o.Password = engine.toText(engine.arg(a, 4));
        } else if (o.Type == "bearer") {
            o.Token = engine.toText(engine.arg(a, 3));
        }
        r->modifier->Auth = std::move(o);
        return engine.undefined();
    }));
    engine.set(natives, "responseValue", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        auto* r = handleOf<ResponseData>(engine, a, kResponseClass);
        if (!r) return engine.undefined();
        switch (static_cast<int>(JSValueToNumber(engine.context(), engine.arg(a, 1), nullptr))) {
            case 0:
                return engine.number(r->StatusCode);
            case 1:
                return engine.text(r->Body);
            case 2:
                return engine.number(static_cast<double>(r->ResponseTime));
            default:
                return engine.number(static_cast<double>(r->Size));
        }
    }));
    engine.set(natives, "responseHeader", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        auto* r = handleOf<ResponseData>(engine, a, kResponseClass);
        if (!r) return engine.undefined();
        const std::string wanted = common::asciiLower(engine.toText(engine.arg(a, 1)));
        for (const auto& [name, value] : r->Headers)
            if (common::asciiLower(name) == wanted) return engine.text(value);
        return engine.text("");
    }));
    engine.set(natives, "responseHeaders", engine.newFunction([&engine](const Args& a, JSValueRef*) {
        auto* r = handleOf<ResponseData>(engine, a, kResponseClass);
        JSObjectRef out = engine.newObject();
        if (r)
            for (const auto& [name, value] : r->Headers) engine.set(out, name, engine.text(value));
        return static_cast<JSValueRef>(out);
    }));

    auto made = engine.evaluate(
        messagesPrelude(), std::chrono::steady_clock::now() + std::chrono::duration_cast<jsc::Clock::duration>(limit));
    if (!made) return made.error().timedOut ? std::string("timed out") : made.error().message;
    JSValueRef arg = natives;
    JSValueRef exception = nullptr;
    JSObjectRef factory = JSValueToObject(engine.context(), *made, nullptr);
    JSValueRef built =
        factory ? JSObjectCallAsFunction(engine.context(), factory, nullptr, 1, &arg, &exception) : nullptr;
    if (!built || exception) return exception ? engine.toText(exception) : std::string("no factory");
    JSObjectRef makers = JSValueToObject(engine.context(), built, nullptr);
    makeRequest_ = JSValueToObject(engine.context(), engine.get(makers, "request"), nullptr);
    makeResponse_ = JSValueToObject(engine.context(), engine.get(makers, "response"), nullptr);
    JSValueProtect(engine.context(), makeRequest_);
    JSValueProtect(engine.context(), makeResponse_);
    return std::nullopt;
}

void MessageObjects::Release(jsc::Engine& engine) {
    if (makeRequest_) JSValueUnprotect(engine.context(), makeRequest_);
    if (makeResponse_) JSValueUnprotect(engine.context(), makeResponse_);
    makeRequest_ = makeResponse_ = nullptr;
}

namespace {

void installMade(jsc::Engine& engine, JSObjectRef lumo, const char* name, JSObjectRef maker, JSObjectRef handle) {
    if (!maker) return;
    JSValueRef arg = handle;
    JSValueRef made = JSObjectCallAsFunction(engine.context(), maker, nullptr, 1, &arg, nullptr);
    if (made) engine.set(lumo, name, made);
}

}  // namespace

void MessageObjects::RegisterRequest(jsc::Engine& engine, JSObjectRef lumo, std::shared_ptr<RequestModifier> modifier,
                                     const std::string& url, const std::string& method, const std::string& body) {
    if (!makeRequest_) return registerRequestDirectly(engine, lumo, std::move(modifier), url, method, body);
    auto* state = new RequestState{std::move(modifier), {url, method, body}};
    installMade(engine, lumo, "request", makeRequest_,
                JSObjectMake(engine.context(), handleClass<RequestState>(kRequestClass), state));
}

void MessageObjects::RegisterResponse(jsc::Engine& engine, JSObjectRef lumo, const ResponseData& data) {
    if (!makeResponse_) return registerResponseDirectly(engine, lumo, data);
    installMade(engine, lumo, "response", makeResponse_,
                JSObjectMake(engine.context(), handleClass<ResponseData>(kResponseClass), new ResponseData(data)));
}

}  // namespace tolvo::cli::lumo
