#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/utf8.h"
#include "internal/convert/yaml_tree.h"

namespace tolvo::cli::convert {

// Reads the few forms the export's writer gives a YAML file straight into the tree, as libyaml and
// the tree's builder read them: comment lines before the first key, a mapping of plain keys at
// the start of their lines, each value on its key's line (a plain, single- or double-quoted text
// on one line, "[]", "{}", or a literal block "|", "|-", "|+") or a block list below it of such
// texts or of mappings of them. Anything else (a tab, a carriage return, a blank line of spaces,
// a comment after the first key, a text over several lines, an escape it does not know, a value
// left out) gives nothing, and libyaml reads the text as before. libyaml's scanner took some two
// thousand instructions for each node of a request file; this reads it in a small part of that.
class WrittenYamlReader {
public:
    explicit WrittenYamlReader(std::string_view text) : s_(text) {}

    std::optional<YamlTree> read() {
        // Only what libyaml takes as printable, and no line break but the line feed.
        for (std::size_t i = 0; i < s_.size();) {
            const auto b = static_cast<unsigned char>(s_[i]);
            if (b < 0x80) {
                if ((b < 0x20 && b != '\n') || b == 0x7f) return std::nullopt;
                ++i;
                continue;
            }
            const common::Utf8Rune r = common::decodeUtf8(s_, i);
            if (!r.valid || r.rune < 0xA0 || r.rune == 0x2028 || r.rune == 0x2029 || r.rune == 0xFEFF ||
                r.rune == 0xFFFE || r.rune == 0xFFFF)
                return std::nullopt;
            i += r.width;
        }
        // Comment lines and empty lines before the first key.
        while (at_ < s_.size() && (s_[at_] == '#' || s_[at_] == '\n')) {
            if (s_[at_] == '#') {
                const auto end = s_.find('\n', at_);
                if (end == std::string_view::npos) return std::nullopt;
                at_ = end;
            }
            ++at_;
            ++line_;
        }
        lineStart_ = at_;
        if (at_ >= s_.size()) return std::nullopt;
        const auto root = mapping(0);
        if (!root || at_ != s_.size()) return std::nullopt;
        return std::move(tree_);
    }

private:
    using Node = YamlTree::Node;

    // One level more of collections open while it lives.
    struct Deeper {
        explicit Deeper(int& depth) : depth_(depth) { ++depth_; }
        ~Deeper() { --depth_; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;
        int& depth_;
    };

    std::uint32_t column() const { return static_cast<std::uint32_t>(at_ - lineStart_); }

    // A node of `type` that starts at `at_`.
    Node here(YAML::NodeType::value type, bool plain = true) const {
        Node n;
        n.type = type;
        n.plain = plain;
        n.line = line_;
        n.column = column();
        return n;
    }

    std::uint32_t add(Node node) {
        tree_.nodes_.push_back(std::move(node));
        return static_cast<std::uint32_t>(tree_.nodes_.size() - 1);
    }
    void close(std::uint32_t container, const std::vector<std::uint32_t>& kids) {
        Node& n = tree_.nodes_[container];
        n.firstChild = static_cast<std::uint32_t>(tree_.kids_.size());
        n.children = static_cast<std::uint32_t>(kids.size());
        tree_.kids_.insert(tree_.kids_.end(), kids.begin(), kids.end());
    }

    // The number of spaces the line at `from` starts with.
    std::size_t spacesAt(std::size_t from) const {
        std::size_t n = 0;
        while (from + n < s_.size() && s_[from + n] == ' ') ++n;
        return n;
    }

    static bool keyStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool keyChar(char c) { return keyStart(c) || (c >= '0' && c <= '9'); }

    // The length of the key at `at_` ("name" of "name: ..." or "name:" at the end of the line), or 0.
    std::size_t keyLength() const {
        if (at_ >= s_.size() || !keyStart(s_[at_])) return 0;
        std::size_t n = 1;
        while (at_ + n < s_.size() && keyChar(s_[at_ + n])) ++n;
        if (n > 128 || at_ + n >= s_.size() || s_[at_ + n] != ':') return 0;
        if (at_ + n + 1 < s_.size() && s_[at_ + n + 1] != ' ' && s_[at_ + n + 1] != '\n') return 0;
        const std::string_view key = s_.substr(at_, n);
        if (key == "null" || key == "Null" || key == "NULL") return 0;
        return n;
    }

    // Moves past the line break that ends a value; false unless it is there.
    bool endOfLine() {
        if (at_ >= s_.size() || s_[at_] != '\n') return false;
        ++at_;
        ++line_;
        lineStart_ = at_;
        return true;
    }

    // A block mapping whose keys start at column `indent`, the first at `at_`.
    std::optional<std::uint32_t> mapping(std::size_t indent) {
        const Deeper deeper(depth_);
        if (depth_ > YamlTree::kMaxDepth) return std::nullopt;
        const std::uint32_t map = add(here(YAML::NodeType::Map));
        std::vector<std::uint32_t> kids;
        for (bool first = true;; first = false) {
            if (!first) {
                if (at_ >= s_.size()) break;
                const std::size_t spaces = spacesAt(at_);
                if (spaces < indent) break;
                if (spaces != indent) return std::nullopt;
                at_ += spaces;
            }
            const std::size_t length = keyLength();
            if (length == 0) return std::nullopt;
            Node key = here(YAML::NodeType::Scalar);
            key.text.assign(s_.substr(at_, length));
            kids.push_back(add(std::move(key)));
            at_ += length + 1;
            std::optional<std::uint32_t> value;
            if (at_ < s_.size() && s_[at_] == ' ') {
                ++at_;
                value = inlineValue(indent);
            } else {
                // A list on the lines below, further in.
                if (!endOfLine()) return std::nullopt;
                const std::size_t spaces = spacesAt(at_);
                if (spaces <= indent || at_ + spaces + 1 >= s_.size() || s_[at_ + spaces] != '-' ||
                    s_[at_ + spaces + 1] != ' ')
                    return std::nullopt;
                at_ += spaces;
                value = list(spaces);
            }
            if (!value) return std::nullopt;
            kids.push_back(*value);
        }
        close(map, kids);
        return map;
    }

    // A block list whose dashes are at column `indent`, the first at `at_`.
    std::optional<std::uint32_t> list(std::size_t indent) {
        const Deeper deeper(depth_);
        if (depth_ > YamlTree::kMaxDepth) return std::nullopt;
        const std::uint32_t seq = add(here(YAML::NodeType::Sequence));
        std::vector<std::uint32_t> kids;
        for (bool first = true;; first = false) {
            if (!first) {
                if (at_ >= s_.size()) break;
                const std::size_t spaces = spacesAt(at_);
                if (spaces < indent) break;
                if (spaces != indent) return std::nullopt;
                at_ += spaces;
            }
            if (at_ + 1 >= s_.size() || s_[at_] != '-' || s_[at_ + 1] != ' ') return std::nullopt;
            at_ += 2;
            std::optional<std::uint32_t> item;
            if (keyLength() > 0)
                item = mapping(indent + 2);
            else
                item = inlineValue(indent);
            if (!item) return std::nullopt;
            kids.push_back(*item);
        }
        close(seq, kids);
        return seq;
    }

    // A value on its key's line at `at_`, and the line's end; `indent` is where its key starts.
    std::optional<std::uint32_t> inlineValue(std::size_t indent) {
        if (at_ >= s_.size()) return std::nullopt;
        Node node = here(YAML::NodeType::Scalar, false);
        const char c = s_[at_];
        if (c == '[' || c == '{') {
            if (at_ + 1 >= s_.size() || s_[at_ + 1] != (c == '[' ? ']' : '}')) return std::nullopt;
            node.type = c == '[' ? YAML::NodeType::Sequence : YAML::NodeType::Map;
            at_ += 2;
            const std::uint32_t at = add(std::move(node));
            close(at, {});
            if (!endOfLine()) return std::nullopt;
            return at;
        }
        if (c == '|') {
            if (!literal(indent, node.text)) return std::nullopt;
            return add(std::move(node));
        }
        if (c == '"') {
            if (!doubleQuoted(node.text)) return std::nullopt;
        } else if (c == '\'') {
            if (!singleQuoted(node.text)) return std::nullopt;
        } else {
            if (!plain(node.text)) return std::nullopt;
            node.plain = true;
            const std::string& t = node.text;
            if (t == "~" || t == "null" || t == "Null" || t == "NULL") {
                node.type = YAML::NodeType::Null;
                node.text.clear();
            }
        }
        if (!endOfLine()) return std::nullopt;
        return add(std::move(node));
    }

    // A plain text to the end of its line, of the forms that cannot read as anything else.
    bool plain(std::string& out) {
        const std::size_t start = at_;
        const char first = s_[at_];
        const bool digitAfterSign = first == '-' && at_ + 1 < s_.size() && s_[at_ + 1] >= '0' && s_[at_ + 1] <= '9';
        if (!(keyChar(first) || first == '/' || first == '.' || digitAfterSign)) return false;
        const auto end = s_.find('\n', at_);
        if (end == std::string_view::npos) return false;
        const std::string_view text = s_.substr(start, end - start);
        if (text.back() == ' ' || text.back() == ':' || text.find(": ") != std::string_view::npos ||
            text.find(" #") != std::string_view::npos)
            return false;
        if (text.starts_with("...") || text.starts_with("---")) return false;
        out.assign(text);
        at_ = end;
        return true;
    }

    bool singleQuoted(std::string& out) {
        ++at_;
        for (;;) {
            if (at_ >= s_.size() || s_[at_] == '\n') return false;
            const char c = s_[at_++];
            if (c != '\'') {
                out += c;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == '\'') {
                out += '\'';
                ++at_;
                continue;
            }
            return true;
        }
    }

    int hexDigits(std::size_t count) {
        if (at_ + count > s_.size()) return -1;
        int v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = s_[at_ + i];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        at_ += count;
        return v;
    }

    bool doubleQuoted(std::string& out) {
        ++at_;
        for (;;) {
            if (at_ >= s_.size() || s_[at_] == '\n') return false;
            const char c = s_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            int code = -1;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    continue;
                case 'n':
                    out += '\n';
                    continue;
                case 'r':
                    out += '\r';
                    continue;
                case 't':
                    out += '\t';
                    continue;
                case '0':
                    out += '\0';
                    continue;
                case 'x':
                    code = hexDigits(2);
                    break;
                case 'u':
                    code = hexDigits(4);
                    break;
                default:
                    return false;
            }
            if (code < 0 || (code >= 0xD800 && code <= 0xDFFF) || code == 0x85 || code == 0x2028 || code == 0x2029 ||
                code == 0xFEFF)
                return false;
            common::appendUtf8(out, static_cast<char32_t>(code));
        }
    }

    // A literal block from its indicator at `at_` for a key at column `indent`: its lines further
    // in than the key, the first setting how far; empty lines between them kept, those after it
    // as its indicator says.
    bool literal(std::size_t indent, std::string& out) {
        ++at_;
        char chomp = ' ';
        if (at_ < s_.size() && (s_[at_] == '-' || s_[at_] == '+')) chomp = s_[at_++];
        if (!endOfLine()) return false;
        const std::size_t inner = spacesAt(at_);
        if (inner <= indent || at_ + inner >= s_.size() || s_[at_ + inner] == '\n') return false;
        std::size_t breaks = 0;  // line breaks after the last line of text
        bool any = false;
        for (;;) {
            if (at_ >= s_.size()) break;
            if (s_[at_] == '\n') {
                ++breaks;
                endOfLine();
                continue;
            }
            const std::size_t spaces = spacesAt(at_);
            if (spaces < inner) {
                // The block ends at a line further out, which must be where a key or item is.
                if (s_[at_ + spaces] == '\n' || spaces > indent) return false;
                break;
            }
            const auto end = s_.find('\n', at_);
            if (end == std::string_view::npos || end == at_ + spaces) return false;  // blanks alone
            if (any) out.append(breaks, '\n');
            out.append(s_.substr(at_ + inner, end - at_ - inner));
            any = true;
            breaks = 0;
            at_ = end;
            endOfLine();
            ++breaks;
        }
        if (chomp == '+')
            out.append(breaks, '\n');
        else if (chomp == ' ')
            out += '\n';
        return true;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::size_t lineStart_ = 0;
    std::uint32_t line_ = 0;
    int depth_ = 0;
    YamlTree tree_;
};

std::optional<YamlTree> ReadWrittenYaml(std::string_view text) {
    return WrittenYamlReader(text).read();
}

}  // namespace tolvo::cli::convert
