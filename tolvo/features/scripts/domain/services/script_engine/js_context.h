#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/jsc/engine.h"
#include "model/json_read.h"

namespace tolvo {

// The engine instance of one script run. It offers what the script worker needs: evaluate a
// text, put a JSON value into a global, and host functions that scripts reach synchronously
// through the global `sendMessage(channel, argumentsJson)`. Used by one thread only, the one
// that made it.
class JsContext {
public:
    // A host function: gets the decoded argument array, answers a text.
    using HostFunction = std::function<std::string(const Json& arguments)>;
    using Clock = jsc::Clock;

    struct Outcome {
        bool threw = false;
        std::string text;  // the value's text form, or the engine's description of the exception
    };

    JsContext();
    // A fresh global object on the engine VM of `group` (nullptr: a VM of its own).
    explicit JsContext(const jsc::ContextGroup* group);
    JsContext(const JsContext&) = delete;
    JsContext& operator=(const JsContext&) = delete;

    // Every later evaluation ends when this point is passed.
    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }
    bool timedOut() const { return timedOut_; }

    Outcome evaluate(std::string_view script);
    // A text made an engine string once (a prelude, the same for many scripts).
    Outcome evaluate(const jsc::JsString& script);
    // Parses `jsonText` in the engine and stores the value under `name` on the global object;
    // false when the text is not JSON.
    bool setGlobalJson(std::string_view name, std::string_view jsonText);
    void registerHostFunction(std::string channel, HostFunction function);

private:
    JSValueRef sendMessage(const jsc::Engine::Args& args, JSValueRef* exception);

    jsc::Engine engine_;
    Clock::time_point deadline_ = Clock::time_point::max();
    bool timedOut_ = false;
    std::map<std::string, HostFunction, std::less<>> hostFunctions_;
};

}  // namespace tolvo
