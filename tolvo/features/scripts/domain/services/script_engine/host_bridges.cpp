#include "features/scripts/domain/services/script_engine/host_bridges.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/lumo/host_functions.h"
#include "features/scripts/domain/services/script_engine/js_context.h"

namespace tolvo {
namespace {

std::string argumentText(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

std::string declarationsOf(std::string_view prefix) {
    std::string out;
    for (const auto& f : common::lumo::hostFunctions()) {
        const std::string name = f.name;
        if (!name.starts_with(prefix)) continue;
        out += "function " + name + "() { return sendMessage(\"" + name +
               "\", JSON.stringify(Array.prototype.slice.call(arguments))); }\n";
    }
    return out;
}

// Registers the host functions whose names start with `prefix` and declares their script
// functions in one evaluation. The declarations are the same for every engine, so they are made
// an engine string once.
void bridge(JsContext& context, std::string_view prefix, const jsc::JsString& declarations) {
    for (const auto& f : common::lumo::hostFunctions()) {
        if (!std::string_view(f.name).starts_with(prefix)) continue;
        context.registerHostFunction(f.name, [call = f.call](const Json& arguments) {
            std::vector<std::string> texts;
            for (const Json& a : arguments) texts.push_back(argumentText(a));
            return call(texts);
        });
    }
    context.evaluate(declarations);
}

}  // namespace

void injectCryptoBridges(JsContext& context) {
    // Never destroyed: script workers may still be making an engine while the program ends.
    static const auto* declarations = new jsc::JsString(declarationsOf("__crypto_"));
    bridge(context, "__crypto_", *declarations);
}

void injectUtilityBridges(JsContext& context) {
    static const auto* declarations = new jsc::JsString(declarationsOf("__util_"));
    bridge(context, "__util_", *declarations);
}

}  // namespace tolvo
