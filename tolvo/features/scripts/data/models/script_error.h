#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model/json_read.h"

namespace tolvo {

// Why a script run failed.
struct ScriptError {
    std::string message{};

    bool operator==(const ScriptError&) const = default;
    static ScriptError timeout(std::chrono::milliseconds limit) {
        return {"Script execution timed out (" + std::to_string(limit.count()) + "ms limit)"};
    }
    Json toJson() const { return Json{{"message", message}}; }
    const std::string& toString() const { return message; }
};

// Which node a script belongs to, and which of its two scripts is meant.
enum class ScriptSource { collection, folder, request };
enum class ScriptType { preRequest, postResponse };

inline std::string toString(ScriptSource s) {
    static constexpr std::string_view names[] = {"collection", "folder", "request"};
    return "ScriptSource." + std::string(names[static_cast<int>(s)]);
}
inline std::string toString(ScriptType t) {
    return t == ScriptType::preRequest ? "ScriptType.preRequest" : "ScriptType.postResponse";
}

}  // namespace tolvo
