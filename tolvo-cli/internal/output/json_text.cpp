/*
 * Turns a JSON tree into text by walking it recursively and appending to one string. JsonWriter
 * handles both the insertion-ordered and the sorted JSON type, and sends keys as well as string
 * values through appendJsonString, so the escaping rules lie in one place. The readable form first
 * writes the compact text, then counts what indentation would add, and writes the tree a second
 * time only when that fits a budget.
 */
#include "internal/output/json_text.h"

#include <algorithm>
#include <vector>

#include "common/json/ordered_json.h"
#include "common/text/utf8.h"
#include "internal/output/number_text.h"

namespace tolvo::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes exactly four hex digits, highest first: 0x2028 gives 2, 0, 2, 8. The code must therefore
// fit in 16 bits, which holds for the ASCII characters and the two separators passed here.
void appendUnicodeEscape(std::string& out, unsigned code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

void appendEscapedAscii(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        // A JSON parser reads the same character back, but no HTML tag or entity can start in the
        // written text.
        case '<':
        case '>':
        case '&':
            appendUnicodeEscape(out, static_cast<unsigned char>(c));
            return;
        default:
            break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
        appendUnicodeEscape(out, static_cast<unsigned char>(c));
    } else {
        out += c;
    }
}

// Holds a reference to the output string, so that string must outlive the writer. `depth` is the
// level of the value being written: its members go one level deeper, and its closing bracket goes
// back to `depth`.
template <typename Json>
class JsonWriter {
public:
    JsonWriter(std::string& out, JsonFormat format) : out_(out), format_(format) {}

    void write(const Json& v, int depth) {
        switch (v.type()) {
            case nlohmann::json::value_t::object:
                writeObject(v, depth);
                break;
            case nlohmann::json::value_t::array:
                writeArray(v, depth);
                break;
            case nlohmann::json::value_t::string:
                // Taken by reference, so a long string is not copied before it is escaped.
                appendJsonString(out_, v.template get_ref<const std::string&>());
                break;
            case nlohmann::json::value_t::boolean:
                out_ += v.template get<bool>() ? "true" : "false";
                break;
            case nlohmann::json::value_t::number_integer:
                out_ += std::to_string(v.template get<std::int64_t>());
                break;
            case nlohmann::json::value_t::number_unsigned:
                out_ += std::to_string(v.template get<std::uint64_t>());
                break;
            case nlohmann::json::value_t::number_float:
                out_ += jsonNumberText(v.template get<double>());
                break;
            // Null itself and the kinds that JSON text cannot express, such as nlohmann's binary
            // values.
            default:
                out_ += "null";
                break;
        }
    }

private:
    void newline(int depth) {
        // In the compact form this does nothing, so the object and array code needs no branch of
        // its own for line breaks.
        if (format_.indent <= 0) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth * format_.indent), ' ');
    }

    void writeObject(const Json& v, int depth) {
        if (v.empty()) {
            out_ += "{}";
            return;
        }
        // Iterators are collected in place of members: sorting them changes the order of writing
        // without copying or altering the value.
        std::vector<typename Json::const_iterator> members;
        members.reserve(v.size());
        for (auto it = v.cbegin(); it != v.cend(); ++it) members.push_back(it);
        if (format_.sortKeys) {
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.key() < b.key(); });
        }
        out_ += '{';
        bool first = true;
        for (const auto& it : members) {
            if (!first) out_ += ',';
            first = false;
            newline(depth + 1);
            appendJsonString(out_, it.key());
            out_ += format_.indent > 0 ? ": " : ":";
            write(it.value(), depth + 1);
        }
        newline(depth);
        out_ += '}';
    }

    void writeArray(const Json& v, int depth) {
        if (v.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out_ += ',';
            first = false;
            newline(depth + 1);
            write(item, depth + 1);
        }
        newline(depth);
        out_ += ']';
    }

    std::string& out_;
    JsonFormat format_;
};

}  // namespace

// Printable ASCII that is written as it is.
static bool plainAscii(unsigned char c) {
    // What is refused here must be dealt with by the slower path of appendJsonString; a new
    // character to escape has to be added both here and in appendEscapedAscii.
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Runs of characters written as they are go in one piece.
        std::size_t end = i;
        while (end < text.size() && plainAscii(static_cast<unsigned char>(text[end]))) ++end;
        // For a<b the run "a" is copied, the next pass finds an empty run at "<" and escapes it,
        // and the third copies "b".
        if (end > i) {
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            appendEscapedAscii(out, text[i]);
            ++i;
            continue;
        }
        const auto r = common::decodeUtf8(text, i);
        // Bad bytes are replaced and not copied, so the output stays valid UTF-8 whatever the
        // input holds.
        if (!r.valid) {
            common::appendUtf8(out, common::kReplacementRune);
        } else if (r.rune == 0x2028 || r.rune == 0x2029) {
            // Older JavaScript treats these two separators as line ends even inside a string
            // literal, so they are escaped though JSON allows them raw.
            appendUnicodeEscape(out, static_cast<unsigned>(r.rune));
        } else {
            out.append(text.substr(i, r.width));
        }
        i += r.width;
    }
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

void appendJsonText(std::string& out, const tolvo::common::OrderedJson& value, JsonFormat format) {
    JsonWriter<tolvo::common::OrderedJson>(out, format).write(value, 0);
}

void appendJsonText(std::string& out, const nlohmann::json& value, JsonFormat format) {
    JsonWriter<nlohmann::json>(out, format).write(value, 0);
}

std::string jsonText(const tolvo::common::OrderedJson& value, JsonFormat format) {
    std::string out;
    appendJsonText(out, value, format);
    return out;
}

std::string jsonText(const nlohmann::json& value, JsonFormat format) {
    std::string out;
    appendJsonText(out, value, format);
    return out;
}

namespace {

// Whether writing `value` indented (`indent` spaces a level, from `depth`) adds at most `budget`
// bytes to its compact text; what it adds is taken from `budget`.
template <class Json>
bool indentationFits(const Json& value, std::size_t indent, std::size_t depth, std::size_t& budget) {
    // Scalars and empty containers take no line breaks of their own and cost nothing; the line a
    // child stands on is charged by its parent. For {"a":[1,2]} with indent 2 the object costs 1
    // for its closing line and 4 for its member, the array 3 and 2 times 5, so 18 bytes on top of
    // the 11 compact ones.
    if (!value.is_structured() || value.empty()) return true;
    const std::size_t closingLine = 1 + indent * depth;
    const std::size_t eachLine = 1 + indent * (depth + 1) + (value.is_object() ? 1 : 0);  // and ": " for ":"
    // Compared before subtracting, because the budget is unsigned and would wrap to a huge number.
    // The walk also stops at the first overrun, without visiting the rest of the tree.
    if (closingLine > budget) return false;
    budget -= closingLine;
    for (const auto& child : value) {
        if (eachLine > budget) return false;
        budget -= eachLine;
        if (!indentationFits(child, indent, depth + 1, budget)) return false;
    }
    return true;
}

template <class Json>
std::string readableText(const Json& value, JsonFormat format) {
    if (format.indent <= 0) return jsonText(value, format);
    auto compact = jsonText(value, {.indent = 0, .sortKeys = format.sortKeys});
    // The larger limit counts: 100 KiB of compact text may still grow by 1 MiB, while 2 MiB may
    // grow by 6 MiB.
    std::size_t budget = std::max<std::size_t>(1024 * 1024, 3 * compact.size());
    // The compact text is already made for its size, so falling back to it costs no second pass.
    if (!indentationFits(value, static_cast<std::size_t>(format.indent), 0, budget)) return compact;
    return jsonText(value, format);
}

}  // namespace

std::string readableJsonText(const tolvo::common::OrderedJson& value, JsonFormat format) {
    return readableText(value, format);
}

std::string readableJsonText(const nlohmann::json& value, JsonFormat format) {
    return readableText(value, format);
}

std::string jsonDocument(const tolvo::common::OrderedJson& value) {
    return jsonText(value, {.indent = 2}) + "\n";
}

std::string jsonLine(const tolvo::common::OrderedJson& value) {
    return jsonText(value) + "\n";
}

// Array items keep their order and are only sorted inside; scalars come back as plain copies.
tolvo::common::OrderedJson withSortedKeys(const tolvo::common::OrderedJson& value) {
    if (value.is_array()) {
        auto out = tolvo::common::OrderedJson::array();
        for (const auto& item : value) out.push_back(withSortedKeys(item));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    // std::string compares characters as unsigned bytes, so "B" comes before "a" and non-ASCII
    // keys come after ASCII ones.
    std::sort(keys.begin(), keys.end());
    // OrderedJson keeps the order of insertion, so inserting by sorted key fixes the order.
    // Starting from object() keeps an empty object as {} and not null.
    auto out = tolvo::common::OrderedJson::object();
    for (const auto& k : keys) out[k] = withSortedKeys(value.at(k));
    return out;
}

}  // namespace tolvo::cli
