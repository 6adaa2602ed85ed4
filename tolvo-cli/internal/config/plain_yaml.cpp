#include "internal/config/plain_yaml.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tolvo::cli::config {
namespace {

bool keyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t indentOf(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

bool blank(std::string_view line) {
    return indentOf(line) == line.size();
}

class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool done() const { return at_ >= text_.size(); }
    std::string_view peek() const {
        const auto end = text_.find('\n', at_);
        return text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
    }
    std::string_view next() {
        const std::string_view line = peek();
        at_ += line.size() + 1;
        lastEndedWithBreak_ = at_ <= text_.size();
        return line;
    }
    // Whether the line next() gave last was ended by a line break, not by the end of the text.
    bool lastEndedWithBreak() const { return lastEndedWithBreak_; }
    // The next line that is neither blank nor a comment at the start of a line, if any.
    std::optional<std::string_view> nextContent() const {
        Lines ahead = *this;
        while (!ahead.done()) {
            const std::string_view line = ahead.next();
            if (!blank(line) && line.front() != '#') return line;
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool lastEndedWithBreak_ = true;
};

YAML::Node scalar(std::string text, const char* tag) {
    YAML::Node node(std::move(text));
    node.SetTag(tag);
    return node;
}

// A literal block's text after its header line; nullopt for anything but the simple form.
std::optional<std::string> literalBlock(Lines& lines, bool strip) {
    std::vector<std::string_view> content;  // each line without the block's indentation
    bool lastContentEndedWithBreak = true;
    std::size_t indent = 0;
    std::size_t leadingBlankSpaces = 0;
    while (!lines.done()) {
        const std::string_view line = lines.peek();
        if (blank(line)) {
            if (indent == 0) {
                leadingBlankSpaces = std::max(leadingBlankSpaces, line.size());
            } else if (line.size() > indent) {
                return std::nullopt;  // spaces beyond the indentation: content or not, left to the parser
            }
            content.emplace_back();
            lines.next();
            continue;
        }
        const std::size_t n = indentOf(line);
        if (indent == 0) {
            if (n == 0) break;  // the next key: the block is empty
            if (leadingBlankSpaces > n) return std::nullopt;
            indent = n;
        }
        if (n < indent) {
            if (n != 0) return std::nullopt;
            break;
        }
        content.push_back(line.substr(indent));
        lines.next();
        lastContentEndedWithBreak = lines.lastEndedWithBreak();
    }
    while (!content.empty() && content.back().empty()) content.pop_back();
    std::string out;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (i) out += '\n';
        out += content[i];
    }
    // Clipped, the block keeps the line break of its last line, if the text had one there.
    if (!content.empty() && !strip && lastContentEndedWithBreak) out += '\n';
    return out;
}

bool plainScalarStart(char c) {
    static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    return kIndicators.find(c) == std::string_view::npos;
}

}  // namespace

std::optional<std::vector<PlainEntry>> ReadPlainYaml(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x7f || (u < 0x20 && c != '\n' && c != '\t')) return std::nullopt;
    }
    std::vector<PlainEntry> entries;
    Lines lines(text);
    while (!lines.done()) {
        const std::string_view line = lines.next();
        if (blank(line) || line.front() == '#') continue;
        std::size_t k = 0;
        while (k < line.size() && keyChar(line[k])) ++k;
        if (k == 0 || k >= line.size() || line[k] != ':' || (k + 1 < line.size() && line[k + 1] != ' '))
            return std::nullopt;
        const std::string_view key = line.substr(0, k);
        if (key == "null" || key == "Null" || key == "NULL") return std::nullopt;  // a null key
        for (const auto& seen : entries)
            if (seen.key == key) return std::nullopt;
        std::string_view rest = line.substr(k + 1);
        rest.remove_prefix(indentOf(rest));
        while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
        // What follows on an indented line or a dash belongs to this key: a nesting or a
        // continuation, left to the parser.
        const auto following = lines.nextContent();
        const bool nested = following && (following->front() == ' ' || following->front() == '-');
        PlainEntry entry{std::string(key), {}, PlainEntry::Kind::Null};
        if (rest.empty()) {
            if (nested) return std::nullopt;
        } else if (rest == "|" || rest == "|-") {
            auto block = literalBlock(lines, rest == "|-");
            if (!block) return std::nullopt;
            entry.value = std::move(*block);
            entry.kind = PlainEntry::Kind::Quoted;
        } else if (rest.front() == '"') {
            if (nested) return std::nullopt;
            std::string out;
            std::size_t i = 1;
            for (; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\') {
                    if (i + 1 >= rest.size() || (rest[i + 1] != '"' && rest[i + 1] != '\\')) return std::nullopt;
                    ++i;
                } else if (rest[i] == '\t') {
                    return std::nullopt;
                }
                out += rest[i];
            }
            if (i + 1 != rest.size()) return std::nullopt;  // no closing quote, or text after it
            entry.value = std::move(out);
            entry.kind = PlainEntry::Kind::Quoted;
        } else {
            if (nested || !plainScalarStart(rest.front()) || rest.back() == ':' ||
                rest.find(": ") != std::string_view::npos || rest.find(" #") != std::string_view::npos ||
                rest.find('\t') != std::string_view::npos)
                return std::nullopt;
            if (rest == "~" || rest == "null" || rest == "Null" || rest == "NULL") return std::nullopt;
            entry.value = std::string(rest);
            entry.kind = PlainEntry::Kind::Plain;
        }
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) return std::nullopt;
    return entries;
}

YAML::Node PlainNode(const PlainEntry& entry) {
    if (entry.kind == PlainEntry::Kind::Null) return YAML::Node(YAML::NodeType::Null);
    return scalar(entry.value, entry.kind == PlainEntry::Kind::Plain ? "?" : "!");
}

std::optional<YAML::Node> LoadPlainYaml(std::string_view text) {
    auto entries = ReadPlainYaml(text);
    if (!entries) return std::nullopt;
    YAML::Node doc(YAML::NodeType::Map);
    for (const auto& e : *entries) doc.force_insert(scalar(e.key, "?"), PlainNode(e));
    return doc;
}

}  // namespace tolvo::cli::config
