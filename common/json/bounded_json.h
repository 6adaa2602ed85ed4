#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::common {

// How deep JSON from outside (a client's message, a server's answer, an imported file, a body
// stored from either) may nest. Deeper text is refused as it is parsed, so that every later
// walk of a parsed value (a copy, a dump, a comparison, our own visitors) may recurse safely.
inline constexpr std::size_t kMaxJsonDepth = 256;

// The byte at which `text` opens its (limit + 1)-th level of arrays and objects, counted outside
// strings, or none when it never nests that deep. Brackets of text that is not JSON are counted
// all the same: a text that passes is never deeper than `limit` once it parses.
inline std::optional<std::size_t> jsonDepthExceededAt(std::string_view text, std::size_t limit = kMaxJsonDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > limit) return i;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

inline bool isJsonTooDeep(std::string_view text, std::size_t limit = kMaxJsonDepth) {
    return jsonDepthExceededAt(text, limit).has_value();
}

// The text of the parse error a text too deep gets ("... nested deeper than 256 levels").
inline std::string jsonTooDeepMessage(std::size_t limit = kMaxJsonDepth) {
    return "JSON nested deeper than " + std::to_string(limit) + " levels";
}

// `Json::parse` for text from outside: the same value and the same errors, and text nested deeper
// than `limit` fails as a parse error (`Json::parse_error`, or a discarded value when
// `allowExceptions` is false) before any of it is built.
template <class Json = nlohmann::json>
Json parseJson(std::string_view text, bool allowExceptions = true, std::size_t limit = kMaxJsonDepth) {
    if (const auto at = jsonDepthExceededAt(text, limit)) {
        if (!allowExceptions) return Json(Json::value_t::discarded);
        throw Json::parse_error::create(101, *at + 1, jsonTooDeepMessage(limit), nullptr);
    }
    return Json::parse(text, nullptr, allowExceptions);
}

// The parsed value, or none for text that is not JSON or nests too deep.
template <class Json = nlohmann::json>
std::optional<Json> tryParseJson(std::string_view text, std::size_t limit = kMaxJsonDepth) {
    Json parsed = parseJson<Json>(text, false, limit);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// The top level of an object text, each member that holds an array or an object left out: what
// a reader still learns of a message too deep to parse whole (its "id", its "method"). None when
// the text is no JSON object. Nothing below the top level is built.
template <class Json = nlohmann::json>
std::optional<Json> parseJsonTopLevelScalars(std::string_view text) {
    using Event = typename Json::parse_event_t;
    auto topLevelOnly = [](int depth, Event event, Json&) {
        return depth == 0 || (event != Event::object_start && event != Event::array_start);
    };
    Json parsed = Json::parse(text, topLevelOnly, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    for (auto it = parsed.begin(); it != parsed.end();) {
        if (it->is_discarded() || it->is_structured()) {
            it = parsed.erase(it);
        } else {
            ++it;
        }
    }
    return parsed;
}

}  // namespace tolvo::common
