#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/jsc/engine.h"
#include "internal/lumo/api_records.h"
#include "internal/lumo/console_capture.h"

// The smaller lumo objects: crypto, utilities, browser globals, and the
// request and response objects a request's scripts see.
namespace tolvo::cli::lumo {

void RegisterCrypto(jsc::Engine& engine, JSObjectRef lumo);
void injectUtilities(jsc::Engine& engine, JSObjectRef lumo);
void injectBrowserGlobals(jsc::Engine& engine);

// The request and response objects a request's scripts see, made by script functions that are
// set up once per runtime; without Install, each is built directly with native functions of its
// own. The functions stay protected until Release.
class MessageObjects {
public:
    // An error text when the functions could not be made.
    std::optional<std::string> Install(jsc::Engine& engine, std::chrono::duration<double> limit);
    void Release(jsc::Engine& engine);

    // Installs lumo.request over `modifier`, starting from the given texts.
    void RegisterRequest(jsc::Engine& engine, JSObjectRef lumo, std::shared_ptr<RequestModifier> modifier,
                         const std::string& url, const std::string& method, const std::string& body);
    void RegisterResponse(jsc::Engine& engine, JSObjectRef lumo, const ResponseData& response);

private:
    JSObjectRef makeRequest_ = nullptr;
    JSObjectRef makeResponse_ = nullptr;
};

// The current local time as RFC 3339 with whole seconds ("Z" in UTC).
std::string localIsoDate();

}  // namespace tolvo::cli::lumo
