#include "internal/convert/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <atomic>

namespace tolvo::cli::convert {

namespace {

const std::string kPlainTag = "?";
const std::string kQuotedTag = "!";
const std::string kNoTag;
const std::string kNoText;

// Texts libyaml reads apart from yaml-cpp: YAML 1.1's further line breaks and a byte order mark
// inside the text.
bool hasOtherBreaks(std::string_view text) {
    // A plain loop: find_first_of looks each byte up in its set with a call of its own.
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c != 0xc2 && c != 0xe2 && c != 0xef) continue;
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("\xc2\x85") || rest.starts_with("\xe2\x80\xa8") || rest.starts_with("\xe2\x80\xa9") ||
            rest.starts_with("\xef\xbb\xbf"))
            return true;
    }
    return false;
}

// A plain scalar inside a flow collection that both read alike: YAML 1.1 and 1.2 (and yaml-cpp)
// differ on indicators inside it.
bool plainInFlowReadsAlike(std::string_view value) {
    for (const char c : value) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '_' || c == '.' || c == '+' || c == '-' || c == '/' || c == '@' ||
                          static_cast<unsigned char>(c) >= 0x80;
        if (!word) return false;
    }
    return true;
}

// Whether the scalar at `from` is a key given with "?": the last character before it is a "?" that
// stands first on its line, after blanks, "-" or a flow collection's opening (a "?" that ends a
// comment or a value is none).
bool explicitKeyBefore(std::string_view text, std::size_t from) {
    if (from == 0) return false;
    const std::size_t before = text.find_last_not_of(" \t\r\n", from - 1);
    if (before == std::string_view::npos || text[before] != '?') return false;
    const std::size_t newline = text.find_last_of('\n', before);
    const std::size_t lineStart = newline == std::string_view::npos ? 0 : newline + 1;
    return text.substr(lineStart, before - lineStart).find_first_not_of(" \t-[{,") == std::string_view::npos;
}

// Scalars yaml-cpp reads apart from libyaml: a double-quoted one with the escapes \N or \_ (which
// yaml-cpp writes as a single byte, not as UTF-8), a folded block (whose trailing empty lines and
// blanks yaml-cpp folds its own way), a literal block at the start of a line (which yaml-cpp reads
// as null after a "-"), a quoted scalar over several lines (whose empty lines the two fold apart), a
// key given with "?", a plain scalar in a flow collection with indicators.
bool readApart(std::string_view text, const yaml_event_t& e, bool inFlow) {
    const auto& s = e.data.scalar;
    const std::size_t from = std::min(e.start_mark.index, text.size());
    const std::size_t to = std::min(e.end_mark.index, text.size());
    const std::string_view source = text.substr(from, to > from ? to - from : 0);
    if (explicitKeyBefore(text, from)) return true;
    // In a flow collection: a scalar over several lines, or a key or value left out.
    if (inFlow && (e.start_mark.line != e.end_mark.line || source.empty())) return true;
    switch (s.style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE:
            return e.start_mark.line != e.end_mark.line;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
            return e.start_mark.line != e.end_mark.line || source.find("\\N") != std::string_view::npos ||
                   source.find("\\_") != std::string_view::npos;
        case YAML_FOLDED_SCALAR_STYLE:
            return true;
        case YAML_LITERAL_SCALAR_STYLE:
            return e.start_mark.column == 0;
        case YAML_PLAIN_SCALAR_STYLE:
            return inFlow && !plainInFlowReadsAlike(std::string_view(reinterpret_cast<const char*>(s.value), s.length));
        default:
            return false;
    }
}

bool isNullWord(const unsigned char* value, std::size_t length) {
    const std::string_view v(reinterpret_cast<const char*>(value), length);
    return v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL";
}

class Parser {
public:
    explicit Parser(std::string_view text) {
        ok_ = yaml_parser_initialize(&parser_) != 0;
        if (ok_)
            yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    ~Parser() {
        if (ok_) yaml_parser_delete(&parser_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next event; false at an error.
    bool next(yaml_event_t& event) { return ok_ && yaml_parser_parse(&parser_, &event) != 0; }

private:
    yaml_parser_t parser_{};
    bool ok_ = false;
};

class Event {
public:
    yaml_event_t e{};
    ~Event() { yaml_event_delete(&e); }
};

}  // namespace

class YamlTreeBuilder {
public:
    std::optional<YamlTree> build(std::string_view text) {
        if (hasOtherBreaks(text)) return std::nullopt;
        Parser parser(text);
        for (;;) {
            Event event;
            if (!parser.next(event.e)) return std::nullopt;
            const yaml_event_t& e = event.e;
            switch (e.type) {
                case YAML_STREAM_START_EVENT:
                    break;
                case YAML_STREAM_END_EVENT:
                    return finish();
                case YAML_DOCUMENT_START_EVENT:
                    if (e.data.document_start.version_directive ||
                        e.data.document_start.tag_directives.start != e.data.document_start.tag_directives.end)
                        return std::nullopt;
                    break;
                case YAML_DOCUMENT_END_EVENT:
                    // yaml-cpp's Load takes the first document, but fails on what cannot follow it,
                    // and libyaml ends a document where its next token cannot go on: the stream is
                    // read to its end, the later documents skipped.
                    if (!skipToStreamEnd(parser)) return std::nullopt;
                    return finish();
                case YAML_ALIAS_EVENT:
                    return std::nullopt;
                case YAML_SCALAR_EVENT: {
                    const auto& s = e.data.scalar;
                    if (s.anchor || s.tag || readApart(text, e, flowDepth_ > 0)) return std::nullopt;
                    const bool plain = s.style == YAML_PLAIN_SCALAR_STYLE;
                    YamlTree::Node node;
                    node.line = static_cast<std::uint32_t>(e.start_mark.line);
                    node.column = static_cast<std::uint32_t>(e.start_mark.column);
                    if (plain && isNullWord(s.value, s.length)) {
                        node.type = YAML::NodeType::Null;
                    } else {
                        node.type = YAML::NodeType::Scalar;
                        node.plain = plain;
                        node.text.assign(reinterpret_cast<const char*>(s.value), s.length);
                    }
                    if (!add(std::move(node))) return std::nullopt;
                    break;
                }
                case YAML_SEQUENCE_START_EVENT:
                case YAML_MAPPING_START_EVENT: {
                    const bool map = e.type == YAML_MAPPING_START_EVENT;
                    if (map ? (e.data.mapping_start.anchor || e.data.mapping_start.tag)
                            : (e.data.sequence_start.anchor || e.data.sequence_start.tag))
                        return std::nullopt;
                    if (open_.size() >= static_cast<std::size_t>(YamlTree::kMaxDepth)) return std::nullopt;
                    YamlTree::Node node;
                    node.type = map ? YAML::NodeType::Map : YAML::NodeType::Sequence;
                    node.line = static_cast<std::uint32_t>(e.start_mark.line);
                    node.column = static_cast<std::uint32_t>(e.start_mark.column);
                    if (!add(std::move(node))) return std::nullopt;
                    const bool flow = map ? e.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE
                                          : e.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
                    if (flow) ++flowDepth_;
                    flowOpen_.push_back(flow);
                    if (pool_.size() <= open_.size()) pool_.emplace_back();
                    pool_[open_.size()].clear();
                    open_.push_back(static_cast<std::uint32_t>(tree_.nodes_.size() - 1));
                    break;
                }
                case YAML_SEQUENCE_END_EVENT:
                case YAML_MAPPING_END_EVENT: {
                    YamlTree::Node& node = tree_.nodes_[open_.back()];
                    const auto& kids = pool_[open_.size() - 1];
                    node.firstChild = static_cast<std::uint32_t>(tree_.kids_.size());
                    node.children = static_cast<std::uint32_t>(kids.size());
                    tree_.kids_.insert(tree_.kids_.end(), kids.begin(), kids.end());
                    open_.pop_back();
                    if (flowOpen_.back()) --flowDepth_;
                    flowOpen_.pop_back();
                    break;
                }
                default:
                    break;
            }
        }
    }

private:
    static bool skipToStreamEnd(Parser& parser) {
        for (;;) {
            Event event;
            if (!parser.next(event.e)) return false;
            if (event.e.type == YAML_STREAM_END_EVENT) return true;
        }
    }

    // Puts the node last into the tree and into the collection open around it; false for a key
    // yaml-cpp and libyaml may not read alike (anything but a scalar).
    bool add(YamlTree::Node node) {
        if (!open_.empty()) {
            const YamlTree::Node& parent = tree_.nodes_[open_.back()];
            auto& kids = pool_[open_.size() - 1];
            const bool isKey = parent.type == YAML::NodeType::Map && kids.size() % 2 == 0;
            if (isKey && node.type != YAML::NodeType::Scalar) return false;
            kids.push_back(static_cast<std::uint32_t>(tree_.nodes_.size()));
        } else if (!tree_.nodes_.empty()) {
            return false;  // a second root: not a document this reader knows
        }
        tree_.nodes_.push_back(std::move(node));
        return true;
    }

    std::optional<YamlTree> finish() {
        if (!open_.empty()) return std::nullopt;
        if (tree_.nodes_.empty()) tree_.nodes_.emplace_back();  // an empty document is null
        return std::move(tree_);
    }

    YamlTree tree_;
    std::vector<std::uint32_t> open_;               // the collections open, outermost first
    std::vector<std::vector<std::uint32_t>> pool_;  // the children of each, by depth
    std::vector<bool> flowOpen_;                    // whether each is a flow collection
    int flowDepth_ = 0;
};

namespace {
std::atomic<bool> quickTreeOn{true};
}  // namespace

std::optional<YamlTree> ParseYamlTree(std::string_view text) {
    if (!quickTreeOn.load(std::memory_order_relaxed)) return std::nullopt;
    if (auto written = ReadWrittenYaml(text)) return written;
    return YamlTreeBuilder().build(text);
}

std::optional<YamlTree> ParseYamlTreeWithLibyaml(std::string_view text) {
    return YamlTreeBuilder().build(text);
}

void SetQuickYamlTree(bool on) {
    quickTreeOn = on;
}

YAML::NodeType::value YamlRef::Type() const {
    if (undefined_) return YAML::NodeType::Undefined;
    if (!tree_) return YAML::NodeType::Null;
    return tree_->nodes_[at_].type;
}

const std::string& YamlRef::Tag() const {
    switch (Type()) {
        case YAML::NodeType::Scalar:
            return tree_->nodes_[at_].plain ? kPlainTag : kQuotedTag;
        case YAML::NodeType::Map:
        case YAML::NodeType::Sequence:
            return kPlainTag;
        default:
            return kNoTag;
    }
}

const std::string& YamlRef::Scalar() const {
    return IsScalar() ? tree_->nodes_[at_].text : kNoText;
}

std::size_t YamlRef::size() const {
    if (IsSequence()) return tree_->nodes_[at_].children;
    if (IsMap()) return tree_->nodes_[at_].children / 2;
    return 0;
}

YamlRef YamlRef::operator[](std::string_view key) const {
    if (!IsMap()) return undefined();
    const auto& n = tree_->nodes_[at_];
    for (std::uint32_t i = 0; i + 1 < n.children; i += 2) {
        const auto& k = tree_->nodes_[tree_->kids_[n.firstChild + i]];
        if (k.type == YAML::NodeType::Scalar && k.text == key)
            return YamlRef(tree_, tree_->kids_[n.firstChild + i + 1]);
    }
    return undefined();
}

YamlRef YamlRef::operator[](std::size_t index) const {
    if (!IsSequence() || index >= size()) return undefined();
    const auto& n = tree_->nodes_[at_];
    return YamlRef(tree_, tree_->kids_[n.firstChild + index]);
}

YAML::Mark YamlRef::Mark() const {
    YAML::Mark m = YAML::Mark::null_mark();
    if (tree_ && !undefined_) {
        m.line = static_cast<int>(tree_->nodes_[at_].line);
        m.column = static_cast<int>(tree_->nodes_[at_].column);
    }
    return m;
}

YamlRef::const_iterator YamlRef::begin() const {
    if (!IsMap() && !IsSequence()) return {tree_, 0, 0};
    return {tree_, at_, 0};
}

YamlRef::const_iterator YamlRef::end() const {
    if (!IsMap() && !IsSequence()) return {tree_, 0, 0};
    return {tree_, at_, tree_->nodes_[at_].children};
}

YamlRef::Entry YamlRef::const_iterator::operator*() const {
    const auto& parent = tree_->nodes_[parent_];
    Entry e;
    if (parent.type == YAML::NodeType::Map) {
        static_cast<YamlRef&>(e) = YamlRef::undefined();
        e.first = YamlRef(tree_, tree_->kids_[parent.firstChild + index_]);
        e.second = YamlRef(tree_, tree_->kids_[parent.firstChild + index_ + 1]);
    } else {
        static_cast<YamlRef&>(e) = YamlRef(tree_, tree_->kids_[parent.firstChild + index_]);
        e.first = e.second = YamlRef::undefined();
    }
    return e;
}

YamlRef::const_iterator& YamlRef::const_iterator::operator++() {
    index_ += tree_->nodes_[parent_].type == YAML::NodeType::Map ? 2 : 1;
    return *this;
}

}  // namespace tolvo::cli::convert
