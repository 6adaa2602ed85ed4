/*
 * Gives scripts one global function, sendMessage, which looks up its channel in hostFunctions_ at
 * call time, so host functions may be registered at any point before the script uses them. The
 * installed lambda keeps `this`, so the context must stay at its address while the engine lives.
 * Both evaluate overloads end in the JsString one, which applies the shared deadline and remembers
 * a timeout.
 */
#include "features/scripts/domain/services/script_engine/js_context.h"

#include "common/json/bounded_json.h"

namespace tolvo {
namespace {

constexpr const char* kTerminated = "JavaScript execution terminated.";

}  // namespace

JsContext::JsContext() : JsContext(nullptr) {}

JsContext::JsContext(const jsc::ContextGroup* group) : engine_(group) {
    engine_.set(engine_.global(), "sendMessage",
                engine_.newFunction([this](const jsc::Engine::Args& args, JSValueRef* exception) {
                    return sendMessage(args, exception);
                }));
}

JSValueRef JsContext::sendMessage(const jsc::Engine::Args& args, JSValueRef* exception) {
    const std::string channel = args.empty() ? std::string() : engine_.toText(args[0]);
    const auto it = hostFunctions_.find(channel);
    if (it == hostFunctions_.end()) {
        const JSValueRef message = engine_.text("No host function for channel " + channel);
        *exception = JSObjectMakeError(engine_.context(), 1, &message, nullptr);
        return engine_.undefined();
    }
    Json arguments = Json::array();
    // A missing second argument, or a decoded value other than an array, becomes an empty array,
    // so host functions always receive an array.
    if (args.size() > 1) {
        arguments = common::parseJson<Json>(engine_.toText(args[1]), false);
        if (!arguments.is_array()) arguments = Json::array();
    }
    return engine_.text(it->second(arguments));
}

void JsContext::registerHostFunction(std::string channel, HostFunction function) {
    hostFunctions_[std::move(channel)] = std::move(function);
}

JsContext::Outcome JsContext::evaluate(std::string_view script) {
    return evaluate(jsc::JsString(script));
}

JsContext::Outcome JsContext::evaluate(const jsc::JsString& script) {
    // A timeout is final: after one, later scripts are refused here without entering the engine.
    if (timedOut_) return {true, kTerminated};
    const auto result = engine_.evaluate(script, deadline_);
    if (result) return {false, engine_.toText(*result)};
    if (result.error().timedOut) {
        timedOut_ = true;
        return {true, kTerminated};
    }
    return {true, result.error().message.empty() ? std::string(kTerminated) : result.error().message};
}

bool JsContext::setGlobalJson(std::string_view name, std::string_view jsonText) {
    // Parsing comes first, so text that fails leaves the global's earlier value in place.
    const JSValueRef value = engine_.fromJson(jsonText);
    if (!value) return false;
    engine_.set(engine_.global(), name, value);
    return true;
}

}  // namespace tolvo
