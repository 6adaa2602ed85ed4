/*
 * Turns a YamlNode tree into YAML text by appending to one output string. emitYaml starts at the
 * root mapping, and appendMap, appendList and appendValue call one another with `col`, the column
 * of the current key or dash. isInline decides whether a value stays on its key's line; otherwise
 * it becomes a literal block or a nested block below. Keys and single-line texts go through
 * yamlScalarText, which picks the plainest notation that reads back as the same text.
 */
#include "internal/export/yaml_emitter.h"

#include <algorithm>
#include <set>

#include "common/json/ordered_json.h"
#include "common/text/utf8.h"
#include "internal/output/number_text.h"

namespace tolvo::cli::exporter {

namespace {

// Matched exactly, case included. The list holds the short flags such as "y" and "off" too, which
// YAML 1.1 readers take as booleans, as well as the merge key "<<".
const std::set<std::string> kOtherTypeWords = {"~",     "null",  "Null",  "NULL", "true", "True",  "TRUE",  "false",
                                               "False", "FALSE", "y",     "Y",    "yes",  "Yes",   "YES",   "n",
                                               "N",     "no",    "No",    "NO",   "on",   "On",    "ON",    "off",
                                               "Off",   "OFF",   ".inf",  ".Inf", ".INF", "+.inf", "-.inf", "-.Inf",
                                               "+.Inf", "-.INF", "+.INF", ".nan", ".NaN", ".NAN",  "<<",    "="};

// A line feed counts as unprintable here; allPrintable admits it separately for literal blocks.
// Whatever is refused here ends up in double quotes, the only notation with escapes.
bool isPrintable(char32_t c) {
    if (c == '\t') return true;
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80 && c < 0xA0) return false;
    if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == common::kReplacementRune) return false;
    return true;
}

bool allPrintable(const std::string& text, bool allowLineFeed) {
    for (std::size_t i = 0; i < text.size();) {
        const common::Utf8Rune r = common::decodeUtf8(text, i);
        if (!r.valid) return false;
        if (!(isPrintable(r.rune) || (allowLineFeed && r.rune == '\n'))) return false;
        i += r.width;
    }
    return true;
}

// Tests what would end or change a plain scalar. A colon or "#" matters only beside a blank, so
// "a:b" and "a#b" stay plain while "a: b" and "a #b" do not. A colon at the end is refused because
// it would make the text look like a key.
bool canBePlain(const std::string& text) {
    if (text.empty() || readsAsOtherType(text)) return false;
    static const std::string indicators = "-?:,[]{}#&*!|>'\"%@`";
    const char first = text.front();
    if (indicators.find(first) != std::string::npos) {
        // "-x", "?x" and ":x" may stand plain, but only when not followed by a blank; stay safe.
        return false;
    }
    if (first == ' ' || first == '\t' || text.back() == ' ' || text.back() == '\t' || text.back() == ':') return false;
    if (text.find(": ") != std::string::npos || text.find(" #") != std::string::npos ||
        text.find(":\t") != std::string::npos || text.find("\t#") != std::string::npos) {
        return false;
    }
    // Three dashes or dots at the start of a line can be read as a document marker.
    if (text.starts_with("---") || text.starts_with("...")) return false;
    return allPrintable(text, false) && text.find('\t') == std::string::npos;
}

// The fallback for any text. Bytes are first made valid UTF-8, so the decoding loop can step by
// each rune's width. Control characters without a short escape get two hex digits: 0x1B becomes
// \x1B.
std::string doubleQuoted(const std::string& raw) {
    const std::string text = common::toValidUtf8(raw);
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const common::Utf8Rune r = common::decodeUtf8(text, i);
        const char32_t c = r.rune;
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == 0)
            out += "\\0";
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            static const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else if (c == 0x2028)
            out += "\\L";
        else if (c == 0x2029)
            out += "\\P";
        else if (c == 0xFEFF)
            out += "\\uFEFF";
        else
            out.append(text, i, r.width);
        i += r.width;
    }
    return out + "\"";
}

// Single quotes know no escape but the doubled quote, so the caller must have checked that the
// text is printable and on one line. "#it's" becomes '#it''s'.
std::string singleQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// A text with line breaks that a literal block scalar carries exactly.
bool fitsLiteral(const std::string& text) {
    if (text.find('\n') == std::string::npos || !allPrintable(text, true)) return false;
    // appendLiteral writes no indentation indicator, so a reader takes the indentation from the
    // first line with content. A leading blank would be counted as part of it. Refusing a leading
    // line feed also rules out texts made of line feeds alone, so the body in appendLiteral is
    // never empty.
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n') return false;
    // A line of blanks alone would be read back as an empty line.
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const auto line = std::string_view(text).substr(start, end - start);
        if (!line.empty() && line.find_first_not_of(" \t") == std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

void indent(std::string& out, int n) {
    out.append(static_cast<std::size_t>(n), ' ');
}

// The header tells the reader how many final line feeds to keep: "a\nb" gets "|-" (none), "a\nb\n"
// gets "|" (one), and "a\nb\n\n" gets "|+" (all). `contentIndent` must be deeper than the parent's
// column.
void appendLiteral(std::string& out, const std::string& text, int contentIndent) {
    std::size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\n') ++trailing;
    out += trailing == 0 ? "|-" : trailing == 1 ? "|" : "|+";
    out += '\n';
    const std::string body = text.substr(0, text.size() - trailing);
    std::size_t start = 0;
    for (;;) {
        const auto end = body.find('\n', start);
        const auto line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Blank lines get no indentation, which would only leave trailing blanks; the reader takes
        // them as empty lines either way.
        if (!line.empty()) indent(out, contentIndent);
        out += line;
        out += '\n';
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Starts at 1 because the loop above has already ended the last body line with a line feed.
    // With two trailing feeds one more is written.
    for (std::size_t i = 1; i < trailing; ++i) out += '\n';
}

// appendValue relies on this: a Text that is not inline fits a literal block, and a Map or List
// that is not inline has members. Empty collections must be inline, since a key with nothing below
// it would read back as null.
bool isInline(const YamlNode& node) {
    using K = YamlNode::Kind;
    return node.kind == K::Scalar || node.kind == K::QuotedText || (node.kind == K::Text && !fitsLiteral(node.text)) ||
           (node.kind == K::Map && node.entries.empty()) || (node.kind == K::List && node.items.empty());
}

std::string inlineText(const YamlNode& node) {
    using K = YamlNode::Kind;
    switch (node.kind) {
        case K::Scalar:
            return node.text;
        case K::QuotedText:
            return doubleQuoted(node.text);
        case K::Text:
            return yamlScalarText(node.text);
        case K::Map:
            return "{}";
        case K::List:
            return "[]";
    }
    return {};
}

void appendMap(std::string& out, const YamlNode& map, int col, bool firstInline);
void appendList(std::string& out, const YamlNode& list, int col);

// The value after "key:" or "-": inline after a blank, or on the lines below.
void appendValue(std::string& out, const YamlNode& value, int col) {
    if (isInline(value)) {
        out += ' ';
        out += inlineText(value);
        out += '\n';
    } else if (value.kind == YamlNode::Kind::Text) {
        out += ' ';
        appendLiteral(out, value.text, col + 4);
    } else if (value.kind == YamlNode::Kind::Map) {
        out += '\n';
        appendMap(out, value, col + 4, false);
    } else {
        out += '\n';
        appendList(out, value, col + 4);
    }
}

void appendMap(std::string& out, const YamlNode& map, int col, bool firstInline) {
    bool first = true;
    for (const auto& [key, value] : map.entries) {
        // With `firstInline` the first key follows the "- " already written, so only later keys
        // are indented.
        if (!(first && firstInline)) indent(out, col);
        first = false;
        out += yamlScalarText(key);
        out += ':';
        appendValue(out, value, col);
    }
}

void appendList(std::string& out, const YamlNode& list, int col) {
    for (const auto& item : list.items) {
        indent(out, col);
        out += '-';
        if (item.kind == YamlNode::Kind::Map && !item.entries.empty()) {
            out += ' ';
            // Two columns past the dash is where the first key stands after "- ", so the remaining
            // keys line up with it. For a dash in column 4 all keys of the item start in column 6;
            // any other column would break the mapping.
            appendMap(out, item, col + 2, true);
        } else if (item.kind == YamlNode::Kind::List && !item.items.empty()) {
            out += '\n';
            appendList(out, item, col + 2);
        } else {
            appendValue(out, item, col);
        }
    }
}

}  // namespace

// Leans towards true, as a wrong true costs only a pair of quotes, whereas a wrong false changes
// the value's type. "2024-01-02", "12:30" and "0x1F" match; "1.5kg" does not because of the "k",
// nor does "beef", which has no leading digit. "3 bed" matches although it is no number, and is
// simply quoted.
bool readsAsOtherType(const std::string& text) {
    if (text.empty() || kOtherTypeWords.contains(text) || text == "." || text == "-" || text == "+") return true;
    // Numbers in every notation a YAML reader may accept (decimal, 0x, 0o,
    // 0b, underscores, exponents, sexagesimal) and dates and times: a digit
    // (after an optional sign or dot) and then only characters of those forms.
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i < text.size() && text[i] == '.') ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    static const std::string numberChars = "0123456789abcdefABCDEFxXoObB_.:+-tTzZ ";
    return text.find_first_not_of(numberChars, i) == std::string::npos;
}

// Tries plain, then single quotes, then double quotes. Words and numbers that must stay text go
// straight to double quotes, as do texts with tabs, line breaks or other characters that need an
// escape. The result is always one line, which is why keys can use it.
std::string yamlScalarText(const std::string& text) {
    if (canBePlain(text)) return text;
    if (!readsAsOtherType(text) && allPrintable(text, false) && text.find('\t') == std::string::npos)
        return singleQuoted(text);
    return doubleQuoted(text);
}

YamlNode YamlNode::real(double value) {
    return {Kind::Scalar, generalNumberText(value), {}, {}};
}

YamlNode YamlNode::fromJson(const tolvo::common::OrderedJson& value) {
    switch (value.type()) {
        case tolvo::common::OrderedJson::value_t::object: {
            std::vector<std::string> keys;
            for (const auto& [key, v] : value.items()) keys.push_back(key);
            // OrderedJson keeps insertion order, so sorting makes the output independent of the
            // order in which the input listed its keys. The order is by byte: "B" comes before
            // "a".
            std::sort(keys.begin(), keys.end());
            YamlNode node = map();
            for (const auto& key : keys) node.add(key, fromJson(value.at(key)));
            return node;
        }
        case tolvo::common::OrderedJson::value_t::array: {
            YamlNode node = list();
            for (const auto& item : value) node.push(fromJson(item));
            return node;
        }
        case tolvo::common::OrderedJson::value_t::string:
            return str(value.get<std::string>());
        case tolvo::common::OrderedJson::value_t::boolean:
            return boolean(value.get<bool>());
        case tolvo::common::OrderedJson::value_t::number_integer:
            return {Kind::Scalar, std::to_string(value.get<std::int64_t>()), {}, {}};
        // Kept apart from the signed case so that values above the int64 range are not wrapped
        // into negative numbers.
        case tolvo::common::OrderedJson::value_t::number_unsigned:
            return {Kind::Scalar, std::to_string(value.get<std::uint64_t>()), {}, {}};
        case tolvo::common::OrderedJson::value_t::number_float:
            return real(value.get<double>());
        default:
            return null();
    }
}

std::string emitYaml(const YamlNode& root) {
    std::string out;
    // An empty mapping goes the other way and gives "{}", because appendMap would write nothing
    // for it.
    if (root.kind == YamlNode::Kind::Map && !root.entries.empty()) {
        appendMap(out, root, 0, false);
    } else {
        out = inlineText(root) + "\n";
    }
    return out;
}

}  // namespace tolvo::cli::exporter
