#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/config/run_payload.h"

namespace tolvo::cli::config::jsondecode {

// Decoding of the run records from JSON: object keys match the field keys
// without regard to letter case, unknown keys are ignored, null counts as
// absent and a value of the wrong JSON type throws DecodeError.
struct DecodeError {
    std::string text;
};
// A request the run cannot send as it was given, though every value is of its type: its body
// holds a field the record has no place for ({"mode":"raw","raw":"..."}), which would go out
// empty. The text names the field; the reader adds the request's place.
struct RequestShapeError {
    std::string text;
};

const nlohmann::json* member(const nlohmann::json& obj, const char* key);
const nlohmann::json& objectOf(const nlohmann::json& v, const char* key);

void readText(const nlohmann::json& obj, const char* key, std::string& out);
void readNumber(const nlohmann::json& obj, const char* key, double& out);
void readInt(const nlohmann::json& obj, const char* key, int& out);
void readFlag(const nlohmann::json& obj, const char* key, bool& out);
void readMap(const nlohmann::json& obj, const char* key, std::map<std::string, std::string>& out);
// A list of texts.
void readTexts(const nlohmann::json& obj, const char* key, std::vector<std::string>& out);

[[noreturn]] void wrongType(const char* key, const nlohmann::json& v, const char* want);

// Each element of the list under `key`, an object, decoded by `read`.
template <typename T, typename Read>
void readList(const nlohmann::json& obj, const char* key, std::vector<T>& out, Read read) {
    const nlohmann::json* v = member(obj, key);
    if (!v) return;
    if (!v->is_array()) wrongType(key, *v, "array");
    out.reserve(out.size() + v->size());
    for (const auto& item : *v) out.push_back(read(objectOf(item, key)));
}

AuthConfig readAuth(const nlohmann::json& obj);
Request readRequest(const nlohmann::json& obj);

}  // namespace tolvo::cli::config::jsondecode
