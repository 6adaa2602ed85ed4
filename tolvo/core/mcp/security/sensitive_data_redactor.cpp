/*
 * Removes secrets from what an agent or the audit log is given: error messages, audit details,
 * key/value lists, auth settings, headers, URLs, JSON text and response bodies. Names are judged
 * by the shared rules in common, while token and path patterns find secrets by their shape. The
 * audit pass walks the details recursively, picks a treatment by each member's name, and reuses
 * the URL and body redactors. Response bodies go another way: a parsed body is written out as a
 * skeleton with placeholders for its values, and one that does not parse is only described. The
 * patterns are built on first use and then only read.
 */
#include "core/mcp/security/sensitive_data_redactor.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/json/bounded_json.h"
#include "common/secrets/secret_rules.h"
#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "common/text/utf8.h"
#include "core/logging/app_logger.h"
#include "core/mcp/security/json_text_scan.h"

namespace tolvo::mcp {
namespace {

using namespace json_text;

using Json = McpSensitiveDataRedactor::Json;

// The caller must pass the text in lower case; the words are compared as they are.
bool containsAny(std::string_view lower, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string_view::npos; });
}

const RE2& filePathPattern() {
    // At least two segments are needed: "/usr/lib/x.so" matches as a whole, "/tmp" does not. A
    // match runs on until white space or a quote.
    static const RE2 pattern(R"((?:/[^\s"']+){2,})");
    return pattern;
}

// "Bearer" and the prefixes of well-known vendor keys: OpenAI secret keys, GitHub personal and
// OAuth tokens, Slack bot and user tokens, AWS access key ids, GitLab personal tokens, npm tokens.
const RE2& tokenPattern() {
    // At least eight characters must follow the prefix, so "Bearer abcdefgh" matches, the word
    // "Bearer" included, and "Bearer abc" does not. The case of the prefixes counts.
    static const RE2 pattern(R"((?:Bearer|sk-|ghp_|gho_|xoxb-|xoxp-|AKIA|glpat-|npm_)\s*[-_]?[A-Za-z0-9+/=._-]{8,})");
    return pattern;
}

const std::vector<std::unique_ptr<RE2>>& sensitiveBodyPatterns() {
    static const auto patterns = [] {
        // Held by pointer because an RE2 can be neither copied nor moved.
        std::vector<std::unique_ptr<RE2>> out;
        for (const char* key : {"password", "secret", "token", "api_key", "apikey", "access_token", "refresh_token",
                                "client_secret", "private_key", "credential"}) {
            // The name has to fill the whole quoted key, in either case, and its value has to be a
            // quoted string. Group 1 is everything up to the value, which lets the replacement
            // keep the key and its spacing.
            out.push_back(std::make_unique<RE2>(std::string("(?i)(\"") + key + R"re("\s*:\s*)"[^"]*")re"));
        }
        return out;
    }();
    return patterns;
}

std::string replaceTokens(std::string text) {
    RE2::GlobalReplace(&text, tokenPattern(), std::string(McpSensitiveDataRedactor::kTokenRedacted));
    return text;
}

// The first `limit` UTF-16 units of `text`, never splitting a character.
std::string cutToUtf16(std::string_view text, std::size_t limit, bool& cut) {
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto rune = common::decodeUtf8(text, at);
        // A character above U+FFFF is a surrogate pair in UTF-16 and counts as two. With a limit
        // of 500 and 499 units taken, such a character would make 501, so the text is cut before
        // it.
        const std::size_t width = rune.rune > 0xFFFF ? 2 : 1;
        if (units + width > limit) {
            cut = true;
            return std::string(text.substr(0, at));
        }
        units += width;
        // Steps at least one byte, so the loop ends even if the decoder reports a width of zero.
        at += std::max<std::size_t>(rune.width, 1);
    }
    cut = false;
    return std::string(text);
}

bool isTextKeyedObject(const Json& value) {
    return value.is_object();
}

// Shared by the header, parameter and form field lists, which differ only in the name rule passed
// in. Input that is no array gives an empty list, and entries that are no objects are dropped
// instead of passed on unjudged.
Json redactKeyedList(const Json& entries, bool (*sensitive)(std::string_view)) {
    Json out = Json::array();
    if (!entries.is_array()) return out;
    for (const auto& entry : entries) {
        if (!entry.is_object()) continue;
        Json copy = entry;
        const auto key = entry.find("key");
        const auto isSecret = entry.find("isSecret");
        const bool byName = key != entry.end() && key->is_string() && sensitive(key->get<std::string>());
        const bool flagged = isSecret != entry.end() && isSecret->is_boolean() && isSecret->get<bool>();
        const auto value = entry.find("value");
        // An entry counts as secret by its name or by its own flag. An empty value stays empty, so
        // the reader can tell a secret that is not set from one that is hidden.
        if ((byName || flagged) && value != entry.end() && value->is_string() && !value->get<std::string>().empty()) {
            copy["value"] = McpSensitiveDataRedactor::kRedacted;
            // Tells the reader that the value was replaced and is not the literal text stored.
            copy["isRedacted"] = true;
        }
        out.push_back(std::move(copy));
    }
    return out;
}

// Absent and null both mean "not given". Another type throws, and since redactVariableList does
// not catch it, one malformed entry fails the whole list.
std::optional<std::string> optionalText(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(std::string("variable ") + key + " must be a string");
    return it->get<std::string>();
}

// A list entry of the audit details that names a secret by its key ("key": "Authorization")
// or flags itself as one keeps its shape but loses its value.
bool isSecretEntry(const Json& entry) {
    const auto key = entry.find("key");
    if (key != entry.end() && key->is_string()) {
        const auto name = key->get<std::string>();
        // The entry does not say which kind of list it came from, so its key is held against the
        // header, parameter and variable rules; one match is enough.
        if (McpSensitiveDataRedactor::isHeaderSensitive(name) || McpSensitiveDataRedactor::isParamSensitive(name) ||
            McpSensitiveDataRedactor::isVariableNameSensitive(name)) {
            return true;
        }
    }
    const auto isSecret = entry.find("isSecret");
    if (isSecret != entry.end() && isSecret->is_boolean() && isSecret->get<bool>()) return true;
    const auto type = entry.find("type");
    return type != entry.end() && type->is_string() && common::asciiLower(type->get<std::string>()) == "secret";
}

// Arguments whose whole text the log must not keep: a cURL command carries its credentials
// inline, and imported material is the user's file.
bool isOpaqueAuditText(std::string_view lowerKey) {
    // "curl" may stand anywhere in the name, whereas the names for imported material must match in
    // full.
    return lowerKey.find("curl") != std::string_view::npos || lowerKey == "content" || lowerKey == "filecontent" ||
           lowerKey == "file_content";
}

// Arguments that carry a request body or GraphQL variables as text.
bool isBodyText(std::string_view lowerKey) {
    return lowerKey == "body" || lowerKey == "variables" || lowerKey == "graphqlvariables";
}

// Declared ahead because objects and values call each other while walking nested details.
Json sanitizeAuditValue(const Json& value);

Json sanitizeAuditObject(const Json& details) {
    // Arguments that describe one secret entry ("key": "DB_PASSWORD", "type": "secret") keep
    // their shape but none of its values.
    const bool secretEntry = isSecretEntry(details);
    Json out = Json::object();
    for (auto it = details.begin(); it != details.end(); ++it) {
        const std::string lower = common::asciiLower(it.key());
        // This test comes first and so outranks the ones below: a member named "authUrl" is masked
        // whole and not treated as a URL. Parts of words count too, so "tokenCount" is masked. The
        // value is replaced whatever its type, and an object under such a name is not entered.
        if (containsAny(lower, {"token", "secret", "password", "auth", "credential", "api_key", "apikey", "secret_key",
                                "secretkey", "private_key", "privatekey", "access_key", "accesskey"}) ||
            McpSensitiveDataRedactor::hasSecretWord(it.key())) {
            out[it.key()] = McpSensitiveDataRedactor::kRedacted;
        } else if (isOpaqueAuditText(lower) && it.value().is_string()) {
            // Keeps only the size, which still lets a reader of the log tell an empty import from
            // a large one.
            out[it.key()] = "[REDACTED: " + std::to_string(it.value().get<std::string>().size()) + " bytes]";
        } else if (lower.ends_with("url") && it.value().is_string()) {
            // redactUrl judges the password and the query parameters by position and name; the
            // token pattern then catches a key that stands elsewhere, for instance in the path.
            out[it.key()] = replaceTokens(McpSensitiveDataRedactor::redactUrl(it.value().get<std::string>()));
        } else if (isBodyText(lower) && it.value().is_string()) {
            // Three passes, from the most to the least exact: by key over the JSON text, by the
            // fixed key patterns, then by token shape. The second also masks a placeholder under
            // one of its names, which the first leaves readable.
            out[it.key()] = replaceTokens(McpSensitiveDataRedactor::redactSensitiveBodyContent(
                McpSensitiveDataRedactor::redactJsonText(it.value().get<std::string>())));
        } else if (secretEntry && (lower == "value" || lower == "initialvalue" || lower == "currentvalue") &&
                   !it.value().is_null()) {
            // Reached only when the name of the member itself gives nothing away: in {"key":
            // "DB_PASSWORD", "value": "x"} it is the sibling "key" that makes "value" secret. A
            // null stays null.
            out[it.key()] = McpSensitiveDataRedactor::kRedacted;
        } else {
            out[it.key()] = sanitizeAuditValue(it.value());
        }
    }
    return out;
}

Json sanitizeAuditValue(const Json& value) {
    if (value.is_object()) return sanitizeAuditObject(value);
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) {
            if (!element.is_object()) {
                out.push_back(element.is_string() ? Json(replaceTokens(element.get<std::string>())) : element);
                continue;
            }
            out.push_back(sanitizeAuditObject(element));
        }
        return out;
    }
    // A text without a name of its own can be judged only by its shape.
    if (value.is_string()) return replaceTokens(value.get<std::string>());
    return value;
}

// What stands for a value in the skeleton: its type, in a form no agent can take for the value
// itself (a 0 or a false would read as what the server said).
constexpr const char* kIntegerPlaceholder = "[integer]";
constexpr const char* kNumberPlaceholder = "[number]";
constexpr const char* kBooleanPlaceholder = "[boolean]";

// The elements an array's skeleton leaves out, said after its first: "[+2 more items]".
std::string moreItemsNote(std::size_t more) {
    return "[+" + std::to_string(more) + (more == 1 ? " more item]" : " more items]");
}

// The skeleton of a body as an agent reads it: every member of an object, an array's first
// element and a note of how many more, and each value in the placeholder of its kind. It is
// written straight from the parsed body, as dumping a skeleton built of it would write it
// (indented by two spaces a level, or compact, see below), without building it: the skeleton of
// a wide object holds all its members, and building it cost as much again as the parse.
class Skeleton {
public:
    // Measures at once, so that text() can choose the layout and reserve memory before it writes.
    // Only a reference is kept: the parsed body must outlive this object.
    explicit Skeleton(const Json& body) : body_(body) { measure(body, 0); }

    // Placeholders put in the body's place.
    std::int64_t fields() const { return fields_; }

    // Indentation puts two spaces a level before every member, so that a body nested deep around
    // a wide object would grow a hundredfold and more (gigabytes from a response of megabytes);
    // past three times its compact size the skeleton stays compact.
    std::string text() const {
        // A member of an object at depth 100 takes 1 + 2 * 101 + 1 = 204 bytes of indentation. Ten
        // thousand of them add about 2 MB; at some 20 compact bytes each, three times the compact
        // size is 600 KB, so the limit is the 1 MiB floor and the text stays compact. The floor
        // keeps small bodies readable however deep they are.
        const bool indented = indentation_ <= std::max<std::size_t>(1024 * 1024, 3 * compact_);
        std::string out;
        // The sum is the length write() will produce, so the string need not grow on the way. That
        // holds only while measure() and write() agree on each byte.
        out.reserve(compact_ + (indented ? indentation_ : 0));
        write(body_, indented, 0, out);
        return out;
    }

private:
    // Bytes of the string quoted and escaped as nlohmann's dump writes one it parsed (valid
    // UTF-8, nothing above U+007F escaped).
    static std::size_t quotedSize(std::string_view s) {
        std::size_t size = s.size() + 2;
        for (const unsigned char c : s) {
            if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
                size += 1;
            } else if (c < 0x20) {
                size += 5;
            }
        }
        return size;
    }

    static void appendQuoted(std::string& out, std::string_view s) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += '"';
        // Read as unsigned: where char is signed, the bytes of a multi-byte UTF-8 character would
        // be negative and pass for control characters below 0x20.
        for (const unsigned char c : s) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 0xF];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
        out += '"';
    }

    // The placeholder of a value that is no array, object or null: none for a value of another
    // kind (written as null).
    static std::optional<std::string_view> placeholderOf(const Json& value) {
        // Strings get the mask whatever they hold, an empty one included. Signed and unsigned
        // integers share a placeholder, as the difference is only how the parser stored them.
        switch (value.type()) {
            case Json::value_t::string:
                return McpSensitiveDataRedactor::kRedacted;
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
                return kIntegerPlaceholder;
            case Json::value_t::number_float:
                return kNumberPlaceholder;
            case Json::value_t::boolean:
                return kBooleanPlaceholder;
            default:
                return std::nullopt;
        }
    }

    // The sizes of the compact text and of what indentation adds to it: at `depth`, a newline
    // and two spaces a level before each member and before the closing bracket, and a space
    // after each colon.
    void measure(const Json& value, std::size_t depth) {
        // What one line at the next level costs: the newline and two spaces for each level, 3
        // bytes for a member of the outermost object.
        const std::size_t eachLine = 1 + 2 * (depth + 1);
        switch (value.type()) {
            case Json::value_t::object:
                // An object with n members has two brackets and n - 1 commas, hence 1 + n. For
                // {"a":1} that is 2, the key with its colon adds 4 and "[integer]" in quotes 11:
                // 17 bytes compact.
                compact_ += value.empty() ? 2 : 1 + value.size();  // the brackets and the commas
                if (value.empty()) return;
                // The line of the closing bracket, then for each member its line and the space
                // after the colon. For {"a":1} this is 1 + 1 * (3 + 1) = 5, so 22 bytes indented.
                indentation_ += 1 + 2 * depth + value.size() * (eachLine + 1);
                for (auto it = value.begin(); it != value.end(); ++it) {
                    compact_ += quotedSize(it.key()) + 1;
                    measure(it.value(), depth + 1);
                }
                return;
            case Json::value_t::array:
                compact_ += 2;
                if (value.empty()) return;
                indentation_ += 1 + 2 * depth + eachLine;
                // Only the first element is walked, as only that one is written. [1,2,3] takes 2
                // for the brackets, 11 for the placeholder, 1 for the comma and 17 for the quoted
                // "[+2 more items]", 31 in all.
                measure(value.front(), depth + 1);
                if (value.size() > 1) {
                    compact_ += 1 + quotedSize(moreItemsNote(value.size() - 1));
                    indentation_ += eachLine;
                }
                return;
            case Json::value_t::null:
                compact_ += 4;
                return;
            default: {
                // Counts placeholders written, not values in the body: [1,2,3] counts as one
                // field, and null, which is kept as it is, as none.
                ++fields_;
                const auto placeholder = placeholderOf(value);
                compact_ += placeholder ? quotedSize(*placeholder) : 4;
                return;
            }
        }
    }

    // Must add what measure() counts for a line, one newline and two spaces a level, and nothing
    // in compact form.
    static void newLine(std::string& out, bool indented, std::size_t depth) {
        if (!indented) return;
        out += '\n';
        out.append(2 * depth, ' ');
    }

    // Makes the same walk as measure(), case by case; a change to the layout in one has to be made
    // in the other. Both recurse once for each level of nesting, which is why sanitizeBody turns
    // away bodies that are too deep before a skeleton is made.
    static void write(const Json& value, bool indented, std::size_t depth, std::string& out) {
        switch (value.type()) {
            case Json::value_t::object: {
                if (value.empty()) {
                    out += "{}";
                    return;
                }
                out += '{';
                bool first = true;
                for (auto it = value.begin(); it != value.end(); ++it) {
                    if (!first) out += ',';
                    first = false;
                    newLine(out, indented, depth + 1);
                    appendQuoted(out, it.key());
                    out += indented ? ": " : ":";
                    write(it.value(), indented, depth + 1, out);
                }
                newLine(out, indented, depth);
                out += '}';
                return;
            }
            case Json::value_t::array:
                if (value.empty()) {
                    out += "[]";
                    return;
                }
                out += '[';
                newLine(out, indented, depth + 1);
                // The array was found not to be empty above, which front() requires.
                write(value.front(), indented, depth + 1, out);
                if (value.size() > 1) {
                    out += ',';
                    newLine(out, indented, depth + 1);
                    appendQuoted(out, moreItemsNote(value.size() - 1));
                }
                newLine(out, indented, depth);
                out += ']';
                return;
            default:
                if (const auto placeholder = placeholderOf(value)) {
                    appendQuoted(out, *placeholder);
                } else {
                    out += "null";
                }
        }
    }

    const Json& body_;
    std::size_t compact_ = 0;
    std::size_t indentation_ = 0;
    std::int64_t fields_ = 0;
};

std::string nonJsonDescription(const std::string& body) {
    // Leading white space is skipped only to guess the kind; the length reported below is that of
    // the whole body.
    std::string_view trimmed = body;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t' || trimmed.front() == '\n' ||
                                trimmed.front() == '\r' || trimmed.front() == '\f' || trimmed.front() == '\v')) {
        trimmed.remove_prefix(1);
    }
    // Anchored to the start of the text, so only the beginning of the body is looked at: "name: x"
    // passes for YAML. The result is a hint for the reader and changes nothing else.
    static const RE2 yamlKey(R"(^\w[\w\- ]*:\s)");
    std::string kind;
    if (!trimmed.empty() && trimmed.front() == '<') {
        kind = "XML/HTML, ";
    } else if (RE2::PartialMatch(trimmed, yamlKey)) {
        kind = "YAML, ";
    }
    // Made from the kind and the length alone; no part of the body is quoted.
    return "[Non-JSON response body (" + kind + std::to_string(common::utf16Length(body)) +
           " chars). Raw content redacted to prevent credential leakage. Use the app to view the full response.]";
}

}  // namespace

// Masking has to come before the cut. Cut first, a token at the limit could be left with fewer
// than the eight characters its pattern needs, and that piece would stay readable. The dots come
// on top of the 500 units, so a shortened message has at most 503.
std::string McpSensitiveDataRedactor::sanitizeErrorMessage(std::string_view message) {
    std::string text(message);
    RE2::GlobalReplace(&text, filePathPattern(), std::string(kPathRedacted));
    text = replaceTokens(std::move(text));
    bool cut = false;
    std::string head = cutToUtf16(text, 500, cut);
    return cut ? head + "..." : head;
}

// Details that are no object have no member names to go by and are handled by their type.
Json McpSensitiveDataRedactor::sanitizeAuditDetails(const Json& details) {
    if (!details.is_object()) return sanitizeAuditValue(details);
    return sanitizeAuditObject(details);
}

// Works from known secret values instead of names, and looks at string values only; keys, numbers
// and booleans are returned as they are.
Json McpSensitiveDataRedactor::maskValues(const Json& value, const std::vector<std::string>& secrets) {
    if (secrets.empty()) return value;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        for (const auto& secret : secrets) {
            if (secret.empty()) continue;
            // One hit replaces the whole string, not just the part that matched: with the secret
            // "abcd", "x-abcd-y" becomes the bare mask. A secret under four bytes must equal the
            // whole string, so "abc" leaves "abcd" alone.
            if (text == secret || (secret.size() >= 4 && text.find(secret) != std::string::npos)) return kRedacted;
        }
        return value;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = maskValues(it.value(), secrets);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(maskValues(element, secrets));
        return out;
    }
    return value;
}

// The three list functions from here on hand their own name rule to redactKeyedList, which does
// the work.
Json McpSensitiveDataRedactor::redactHeaderList(const Json& entries) {
    return redactKeyedList(entries, &isHeaderSensitive);
}

Json McpSensitiveDataRedactor::redactParamList(const Json& entries) {
    return redactKeyedList(entries, &isParamSensitive);
}

Json McpSensitiveDataRedactor::redactFormFieldList(const Json& entries) {
    return redactKeyedList(entries, &isFormFieldSensitive);
}

Json McpSensitiveDataRedactor::redactVariableList(const Json& entries) {
    Json out = Json::array();
    if (!entries.is_array()) return out;
    for (const auto& entry : entries) {
        if (!entry.is_object()) continue;
        Json copy = entry;
        // Type, key and name must be strings where present; optionalText throws otherwise, and no
        // list is returned.
        const auto type = optionalText(entry, "type");
        const auto key = optionalText(entry, "key");
        // "name" is read only if the entry has no "key" at all.
        const auto name = entry.contains("key") ? key : optionalText(entry, "name");
        const bool secretType = type && common::asciiLower(*type) == "secret";
        const auto value = entry.find("value");
        if ((secretType || isVariableNameSensitive(name.value_or(""))) && value != entry.end() && value->is_string() &&
            !value->get<std::string>().empty()) {
            copy["value"] = kRedacted;
        }
        out.push_back(std::move(copy));
    }
    return out;
}

Json McpSensitiveDataRedactor::redactAuthConfig(const Json& auth) {
    if (!auth.is_object()) return auth;
    Json out = Json::object();
    for (auto it = auth.begin(); it != auth.end(); ++it) {
        if (isAuthFieldSensitive(it.key())) {
            // An empty field stays empty, to show that nothing has been entered there. A secret
            // field of any other content is masked whatever its type, so an object under a secret
            // name is replaced and not entered.
            const bool emptyText = it.value().is_string() && it.value().get<std::string>().empty();
            out[it.key()] = emptyText ? Json("") : Json(kRedacted);
        } else if (isTextKeyedObject(it.value())) {
            // Settings may be grouped in nested objects, and the field rule is applied afresh to
            // the names inside.
            out[it.key()] = redactAuthConfig(it.value());
        } else {
            out[it.key()] = it.value();
        }
    }
    return out;
}

Json McpSensitiveDataRedactor::redactResponseHeaders(const Json& headers) {
    if (!headers.is_object()) return headers;
    Json out = Json::object();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (!isHeaderSensitive(it.key())) {
            out[it.key()] = it.value();
        } else if (it.value().is_array()) {
            out[it.key()] = Json::array();
            // One mask for each value, so a header that was sent twice still shows as two entries.
            for (std::size_t i = 0; i < it.value().size(); ++i) out[it.key()].push_back(kRedacted);
        } else {
            out[it.key()] = kRedacted;
        }
    }
    return out;
}

std::string McpSensitiveDataRedactor::redactSensitiveBodyContent(std::string_view body) {
    std::string text(body);
    // Works on plain text and needs no valid JSON, which is why sanitizeBody can use it when the
    // skeleton fails. Each pattern runs over the result of the one before.
    for (const auto& pattern : sensitiveBodyPatterns()) RE2::GlobalReplace(&text, *pattern, R"(\1"[REDACTED]")");
    return text;
}

namespace {

// A value that holds no secret: empty, null, or one that only names variables.
bool keepsNoSecret(std::string_view value) {
    // The value is raw JSON text, so an empty string arrives as its two quotes.
    if (value == "null" || value == "\"\"") return true;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return McpSensitiveDataRedactor::isOnlyPlaceholders(value.substr(1, value.size() - 2));
    // A body may hold a placeholder without quotes, as in {"token": {{t}}}; it names a variable
    // and can stay readable.
    return value.starts_with("{{") && McpSensitiveDataRedactor::isOnlyPlaceholders(value);
}

}  // namespace

// Copies the text through and exchanges only the values of secret keys, so that spacing, order and
// even broken JSON are kept. A string followed by a colon counts as a key; brackets are not
// tracked, since no path is needed here.
std::string McpSensitiveDataRedactor::redactJsonText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out += text[i++];
            continue;
        }
        const auto keyEnd = endOfJsonString(text, i);
        const auto colon = skipJsonSpace(text, keyEnd);
        // The length test guards the subtraction of the two quotes in the next step. The name is
        // compared as written, with its escapes undecoded.
        const bool isKey = colon < text.size() && text[colon] == ':' && keyEnd - i >= 2;
        if (!isKey || !isBodyKeySensitive(text.substr(i + 1, keyEnd - i - 2))) {
            out.append(text.substr(i, keyEnd - i));
            i = keyEnd;
            continue;
        }
        const auto valueStart = skipJsonSpace(text, colon + 1);
        const auto valueEnd = endOfJsonValue(text, valueStart);
        // Copies the key, the colon and the space between them and the value, so only the value
        // itself is decided on below.
        out.append(text.substr(i, valueStart - i));
        const auto value = text.substr(valueStart, valueEnd - valueStart);
        if (value.empty() || keepsNoSecret(value)) {
            out.append(value);
        } else {
            // The mask is written as a JSON string whatever stood there: under a secret key 123
            // and {"a":1} both become one quoted mask, which keeps valid JSON valid.
            out += '"';
            out.append(kRedacted);
            out += '"';
        }
        // Continues behind the value, so nothing inside a masked object is copied or judged again.
        i = valueEnd;
    }
    return out;
}

// Unlike maskValues, this replaces only the matching parts and keeps the text around them. Secrets
// under four bytes again count only when they are the whole text.
std::string McpSensitiveDataRedactor::maskValuesInText(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        if (text == secret) return std::string(kRedacted);
        if (secret.size() < 4) continue;
        // The search goes on behind the mask just written. Begun at the same place, it would never
        // end for a secret that is itself part of the mask.
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size()))
            text.replace(at, secret.size(), kRedacted);
    }
    return text;
}

bool McpSensitiveDataRedactor::isOnlyPlaceholders(std::string_view value) {
    return common::onlyPlaceholders(value);
}

std::string McpSensitiveDataRedactor::redactHeaderValue(std::string_view name, std::string_view value) {
    // A value made only of placeholders stays, since the name of a variable shows the reader where
    // the secret comes from without giving it.
    if (value.empty() || !isHeaderSensitive(name) || isOnlyPlaceholders(value)) return std::string(value);
    return std::string(kRedacted);
}

std::string McpSensitiveDataRedactor::redactUrl(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    // The fragment is set aside before the query is looked for, because a '?' after '#' starts no
    // query.
    const auto fragmentAt = url.find('#');
    const auto fragment = fragmentAt == std::string_view::npos ? std::string_view() : url.substr(fragmentAt);
    const auto beforeFragment = url.substr(0, fragmentAt);
    const auto queryAt = beforeFragment.find('?');
    auto head = beforeFragment.substr(0, queryAt);
    // user:password@host
    if (const auto password = common::urlPasswordSpan(head)) {
        if (!isOnlyPlaceholders(head.substr(password->offset, password->length))) {
            out.append(head.substr(0, password->offset));
            out.append(kRedacted);
            head.remove_prefix(password->offset + password->length);
        }
    }
    out.append(head);
    if (queryAt != std::string_view::npos) {
        out += '?';
        auto query = beforeFragment.substr(queryAt + 1);
        bool first = true;
        while (true) {
            // Without a further '&' the rest of the query is the last pair. Empty pairs are
            // written back too, so "a=1&" keeps its trailing '&'.
            const auto end = std::min(query.find('&'), query.size());
            const auto pair = query.substr(0, end);
            if (!first) out += '&';
            first = false;
            const auto equals = pair.find('=');
            // Decoded for the name check only, so a percent-encoded name cannot slip past the
            // rule; the output repeats the pair as it was written.
            const auto name = common::percentDecodeLenient(pair.substr(0, equals), true);
            const auto value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
            if (!value.empty() && isParamSensitive(name) && !isOnlyPlaceholders(value)) {
                // A value that is not empty implies that '=' was found, so equals + 1 cannot wrap
                // around here.
                out.append(pair.substr(0, equals + 1));
                out.append(kRedacted);
            } else {
                out.append(pair);
            }
            if (end == query.size()) break;
            query.remove_prefix(end + 1);
        }
    }
    out.append(fragment);
    return out;
}

// The rule of which names are secret is the one every exporter asks too.
bool McpSensitiveDataRedactor::hasSecretWord(std::string_view name) {
    return common::hasSecretWord(name);
}

// Both redactJsonText and restoreMaskedJsonText ask this rule. They have to agree: a key masked
// under one rule and not found under another would leave its mask in the stored text.
bool McpSensitiveDataRedactor::isBodyKeySensitive(std::string_view name) {
    return common::isSecretBodyKey(name);
}

bool McpSensitiveDataRedactor::isHeaderSensitive(std::string_view name) {
    return common::isSecretHeaderName(name);
}

bool McpSensitiveDataRedactor::isParamSensitive(std::string_view name) {
    return common::isSecretParamName(name);
}

bool McpSensitiveDataRedactor::isFormFieldSensitive(std::string_view name) {
    return common::isSecretFormFieldName(name);
}

bool McpSensitiveDataRedactor::isVariableNameSensitive(std::string_view name) {
    return common::isSecretVariableName(name);
}

bool McpSensitiveDataRedactor::isAuthFieldSensitive(std::string_view name) {
    return common::isSecretAuthField(name);
}

// Returns the text for the agent together with the untouched body; rawBody still holds every
// value, so the two must not be confused. For {"id":7,"tags":["a","b","c"]} the count is 2: the
// integer and the first tag. The ways out that build no skeleton report 0.
McpSanitizationResult McpResponseSanitizer::sanitizeBody(const std::string& body) {
    if (body.empty()) return {};
    // The skeleton is built by walking the value level by level: a body deeper than any the
    // walk takes is described, never parsed.
    if (common::isJsonTooDeep(body)) {
        return {.sanitizedBody = "[Response body nested deeper than " + std::to_string(common::kMaxJsonDepth) +
                                 " levels (" + std::to_string(common::utf16Length(body)) +
                                 " chars). Raw content redacted to prevent credential leakage. Use the app to view "
                                 "the full response.]",
                .rawBody = body,
                .fieldsReplaced = 0};
    }
    // A body that is not JSON comes back as a discarded value, checked next, so plain text or HTML
    // is an ordinary case and not an error.
    Json decoded = common::parseJson<Json>(body, false);
    if (decoded.is_discarded())
        return {.sanitizedBody = nonJsonDescription(body), .rawBody = body, .fieldsReplaced = 0};
    try {
        // Refers to the parsed body without copying it, so both have to stay in this scope until
        // the text is written.
        const Skeleton skeleton(decoded);
        return {.sanitizedBody = skeleton.text(), .rawBody = body, .fieldsReplaced = skeleton.fields()};
    } catch (const std::exception& e) {
        AppLogger::shared()
            .scoped("mcp", "McpResponseSanitizer")
            .warning("JSON re-serialisation failed after sanitisation; falling back to pattern redactor",
                     {.error = LogError(e)});
        // The count is 0 here because the pattern pass does not report how much it replaced.
        return {.sanitizedBody = McpSensitiveDataRedactor::redactSensitiveBodyContent(body),
                .rawBody = body,
                .fieldsReplaced = 0};
    }
}

}  // namespace tolvo::mcp
