/*
 * Turns YAML text into a yaml-cpp tree, converts such trees to JSON, and reads single typed fields
 * from mapping nodes. Text must pass the size and bracket-depth checks before it is parsed, and
 * the alias check before a caller gets the tree. Converter then walks the nodes recursively under
 * one shared node budget. The field readers all go through memberOf, which turns a missing or null
 * member into a null node. The templates serve both YAML::Node and YamlRef, and the public
 * overloads at the end only pick the node type.
 */
#include "internal/convert/yaml_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/json/bounded_json.h"
#include "common/text/utf8.h"
#include "internal/convert/node_budget.h"

namespace tolvo::cli::convert {

namespace {

// A real document needs at least a byte or two per node; far more nodes than
// that can only come from aliases expanding into each other.
constexpr std::size_t kDefaultMaxNodes = 1'000'000;

template <typename Node>
std::string where(const Node& node) {
    return "line " + std::to_string(node.Mark().line + 1);
}

// Any other tag, such as the "!" of a quoted scalar or an explicit one, keeps the scalar from
// being resolved as null, boolean or number.
template <typename Node>
bool isPlain(const Node& node) {
    return node.Tag() == "?" || node.Tag().empty();
}

bool isNullText(const std::string& s) {
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> boolText(const std::string& s) {
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    return std::nullopt;
}

// Sign and prefix are taken off by hand because from_chars accepts neither "+" nor "0x": "-0x10"
// leaves "10" in base 16 and gives -16. A leading zero alone changes nothing, so "017" is 17.
std::optional<Json> integerText(const std::string& s) {
    std::string_view v = s;
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    int base = 10;
    if (v.starts_with("0x")) {
        base = 16, v.remove_prefix(2);
    } else if (v.starts_with("0o")) {
        base = 8, v.remove_prefix(2);
    }
    if (v.empty()) return std::nullopt;
    std::uint64_t u = 0;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), u, base);
    // from_chars stops at the first character that is no digit of the base, so "1.5" ends at the
    // dot and is left for realText.
    if (res.ptr != v.data() + v.size()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        double d = 0;
        std::from_chars(v.data(), v.data() + v.size(), d);
        return Json(negative ? -d : d);
    }
    if (res.ec != std::errc()) return std::nullopt;
    if (negative) {
        // The magnitude 2^63 still fits, as INT64_MIN. Subtracting in unsigned arithmetic avoids
        // the signed overflow that negating it would cause; one more, -9223372036854775809,
        // becomes a double.
        if (u > static_cast<std::uint64_t>(INT64_MAX) + 1) return Json(-static_cast<double>(u));
        return Json(static_cast<std::int64_t>(0 - u));
    }
    // Kept signed whenever it fits, since intOf refuses unsigned values; 9223372036854775808 is
    // the first to stay unsigned.
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Json(static_cast<std::int64_t>(u));
    return Json(u);
}

// The core schema's real number: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isRealText(std::string_view s) {
    const auto digits = [&s](std::size_t at) {
        std::size_t n = at;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        return n - at;
    };
    std::size_t at = 0;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    if (at < s.size() && s[at] == '.') {
        const std::size_t n = digits(at + 1);
        if (n == 0) return false;
        at += 1 + n;
    } else {
        const std::size_t n = digits(at);
        if (n == 0) return false;
        at += n;
        // Digits after the dot are optional here, so "1." is a real, while a bare "." was refused
        // above.
        if (at < s.size() && s[at] == '.') at += 1 + digits(at + 1);
    }
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        const std::size_t n = digits(e);
        if (n == 0) return false;
        at = e + n;
    }
    // Leftover characters make it a text: "1.2.3" stops at the second dot.
    return at == s.size();
}

std::optional<double> realText(const std::string& s) {
    if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf") return INFINITY;
    if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return -INFINITY;
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return NAN;
    // The pattern check comes first because from_chars would also take "inf", or just the front of
    // "1.5x". It refuses an empty string too, so s[0] below exists.
    if (s.size() > 64 || !isRealText(s)) return std::nullopt;
    double d = 0;
    // from_chars reads a leading minus but not a plus.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    std::from_chars(begin, s.data() + s.size(), d);
    return d;
}

// Integers are tried before reals because "12" matches both and would otherwise turn into a
// double.
Json resolvePlainScalar(const std::string& s) {
    if (isNullText(s)) return nullptr;
    if (auto b = boolText(s)) return *b;
    if (auto i = integerText(s)) return *i;
    if (auto r = realText(s)) return *r;
    return s;
}

template <typename Node>
bool isNullNode(const Node& node) {
    // IsDefined has to come first: yaml-cpp throws when asked for the type of a node that a failed
    // lookup returned. A quoted "null" is a text, not null.
    return !node.IsDefined() || node.IsNull() || (node.IsScalar() && isPlain(node) && isNullText(node.Scalar()));
}

class Converter {
public:
    explicit Converter(NodeBudget budget) : budget_(budget) {}

    template <typename Node>
    Json convert(const Node& node, int depth) {
        // The root has depth 0. This also bounds the recursion for nesting made by indentation,
        // which has no brackets to count.
        if (depth > kMaxNestingDepth) throw DecodeError(tooDeepMessage());
        // Spent on each visit, so a node reached through several aliases is paid for each time.
        if (!budget_.spend()) throw DecodeError(budget_.exceededText("document"));
        switch (node.Type()) {
            case YAML::NodeType::Scalar: {
                std::string text = common::toValidUtf8(node.Scalar());
                if (!isPlain(node)) return text;
                return resolvePlainScalar(text);
            }
            case YAML::NodeType::Sequence: {
                Json list = Json::array();
                // The cast picks the node part of the iterator's entry, so the template recurses
                // with the same Node type.
                for (const auto& child : node) list.push_back(convert(static_cast<const Node&>(child), depth + 1));
                return list;
            }
            case YAML::NodeType::Map: {
                Json object = Json::object();
                for (const auto& pair : node) {
                    if (!pair.first.IsScalar())
                        throw DecodeError("mapping key at " + where(pair.first) + " is not a scalar");
                    // Keys are not resolved: a key 1 becomes "1". For a repeated key the later
                    // value replaces the earlier one.
                    object[common::toValidUtf8(pair.first.Scalar())] =
                        convert(static_cast<const Node&>(pair.second), depth + 1);
                }
                return object;
            }
            default:
                return nullptr;
        }
    }

private:
    NodeBudget budget_;
};

}  // namespace

YAML::Node loadYamlOrThrow(std::string_view text) {
    if (text.size() > kMaxInputBytes)
        throw DecodeError("input exceeds maximum size of " + std::to_string(kMaxInputBytes) + " bytes");
    // Flow collections ([...], {...}) nest as JSON does: text that opens more levels than any reader
    // takes is refused before the YAML parser spends its time on it (it only stops at 2,000).
    if (common::isJsonTooDeep(text, static_cast<std::size_t>(kMaxNestingDepth))) throw DecodeError(tooDeepMessage());
    YAML::Node doc;
    try {
        doc = YAML::Load(std::string(text));
    } catch (const YAML::Exception& e) {
        throw DecodeError(yamlErrorText(e));
    }
    // Must run before the tree is handed out, because the field readers have no budget of their
    // own.
    if (auto tooLarge = yamlExpansionError(doc, text.size())) throw DecodeError(*tooLarge);
    return doc;
}

// The text's size is unknown here, so a fixed budget applies instead of one derived from the input
// as in parseYamlOrThrow.
Json yamlToJson(const YAML::Node& node) {
    return Converter(NodeBudget(kDefaultMaxNodes)).convert(node, 0);
}

Json yamlToJson(const YamlRef& node) {
    return Converter(NodeBudget(kDefaultMaxNodes)).convert(node, 0);
}

Json parseYamlOrThrow(std::string_view text) {
    return Converter(NodeBudget::forInput(text.size())).convert(loadYamlOrThrow(text), 0);
}

namespace {

// A null map gives a null node, so lookups can be chained through missing levels; a scalar or list
// in its place throws.
template <typename Node>
Node memberOf(const Node& map, const char* key) {
    if (!map.IsDefined() || map.IsNull()) return Node();
    if (!map.IsMap())
        throw DecodeError("cannot read \"" + std::string(key) + "\" at " + where(map) +
                          ": expected a mapping around it");
    const Node v = map[key];
    // Replaces yaml-cpp's undefined node, on which the callers' IsNull would throw.
    if (isNullNode(v)) return Node();
    return v;
}

template <typename Node>
std::string textOf(const Node& map, const char* key) {
    const Node v = memberOf(map, key);
    if (v.IsNull()) return {};
    if (!v.IsScalar())
        throw DecodeError("cannot read \"" + std::string(key) + "\" at " + where(v) + ": expected a text");
    return common::toValidUtf8(v.Scalar());
}

template <typename Node>
bool boolOf(const Node& map, const char* key) {
    const Node v = memberOf(map, key);
    if (v.IsNull()) return false;
    // A quoted "true" or a plain yes is refused, not converted.
    const auto b = v.IsScalar() && isPlain(v) ? boolText(v.Scalar()) : std::nullopt;
    if (!b) throw DecodeError("cannot read \"" + std::string(key) + "\" at " + where(v) + ": expected true or false");
    return *b;
}

template <typename Node>
std::int64_t intOf(const Node& map, const char* key) {
    const Node v = memberOf(map, key);
    if (v.IsNull()) return 0;
    if (v.IsScalar() && isPlain(v)) {
        const Json value = resolvePlainScalar(v.Scalar());
        // is_number_integer also holds for unsigned values, which here are above INT64_MAX and
        // would wrap.
        if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
        if (value.is_number_float()) {
            const double d = value.get<double>();
            // The upper bound is strict because 2^63 itself does not fit, and casting a double out
            // of range is undefined. So 1e3 gives 1000, while .inf and .nan are refused.
            if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                return static_cast<std::int64_t>(d);
        }
    }
    throw DecodeError("cannot read \"" + std::string(key) + "\" at " + where(v) + ": expected a 64-bit whole number");
}

template <typename Node>
Node mapOf(const Node& map, const char* key) {
    const Node v = memberOf(map, key);
    if (!v.IsNull() && !v.IsMap())
        throw DecodeError("cannot read \"" + std::string(key) + "\" at " + where(v) + ": expected a mapping");
    return v;
}

template <typename Node>
Node listOf(const Node& map, const char* key) {
    const Node v = memberOf(map, key);
    if (!v.IsNull() && !v.IsSequence())
        throw DecodeError("cannot read \"" + std::string(key) + "\" at " + where(v) + ": expected a list");
    return v;
}

}  // namespace

YAML::Node yamlMember(const YAML::Node& map, const char* key) {
    return memberOf(map, key);
}
// The result points into the YamlTree behind `map`, so that tree must outlive it and not be moved
// meanwhile.
YamlRef yamlMember(const YamlRef& map, const char* key) {
    return memberOf(map, key);
}
std::string yamlText(const YAML::Node& map, const char* key) {
    return textOf(map, key);
}
std::string yamlText(const YamlRef& map, const char* key) {
    return textOf(map, key);
}
// False also stands for a missing or null key; yamlMember can tell these from a written false.
bool yamlBool(const YAML::Node& map, const char* key) {
    return boolOf(map, key);
}
bool yamlBool(const YamlRef& map, const char* key) {
    return boolOf(map, key);
}
std::int64_t yamlInt(const YAML::Node& map, const char* key) {
    return intOf(map, key);
}
std::int64_t yamlInt(const YamlRef& map, const char* key) {
    return intOf(map, key);
}
YAML::Node yamlMap(const YAML::Node& map, const char* key) {
    return mapOf(map, key);
}
YamlRef yamlMap(const YamlRef& map, const char* key) {
    return mapOf(map, key);
}
// A loop over the null node of an absent list runs zero times, so callers need no check first.
YAML::Node yamlList(const YAML::Node& map, const char* key) {
    return listOf(map, key);
}
YamlRef yamlList(const YamlRef& map, const char* key) {
    return listOf(map, key);
}

}  // namespace tolvo::cli::convert
