#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A YAML document read by libyaml into a small tree of its own, some ten times sooner than
// yaml-cpp builds its node tree: request files are read on every run, several thousand of them.
//
// `YamlRef` answers the calls the readers make on a yaml-cpp node (IsMap, Scalar, Tag, lookup by
// key, iteration), with the same answers, so one reader serves both trees. The tree takes only
// what both parsers read alike: a document without anchors, aliases, explicit tags, non-scalar
// keys or directives, nested no deeper than `kMaxDepth`, in UTF-8 without the line breaks that
// YAML 1.1 adds (NEL, U+2028, U+2029); for anything else, and for any text libyaml rejects,
// `ParseYamlTree` gives nothing and the caller reads the text with yaml-cpp as before, whose
// errors name their lines.
namespace tolvo::cli::convert {

class YamlTree;

class YamlRef {
public:
    // A null node, as a default yaml-cpp node is.
    YamlRef() = default;
    static YamlRef undefined() {
        YamlRef r;
        r.undefined_ = true;
        return r;
    }

    YAML::NodeType::value Type() const;
    bool IsDefined() const { return !undefined_; }
    bool IsNull() const { return Type() == YAML::NodeType::Null; }
    bool IsScalar() const { return Type() == YAML::NodeType::Scalar; }
    bool IsSequence() const { return Type() == YAML::NodeType::Sequence; }
    bool IsMap() const { return Type() == YAML::NodeType::Map; }
    // "?" for a plain scalar and for collections, "!" for a quoted or block scalar, "" for null.
    const std::string& Tag() const;
    const std::string& Scalar() const;
    std::size_t size() const;

    // The value of the first entry whose key is `key`; undefined when there is none.
    YamlRef operator[](std::string_view key) const;
    YamlRef operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    YamlRef operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
    // The item at `index` of a sequence; undefined past its end.
    YamlRef operator[](std::size_t index) const;
    YamlRef operator[](int index) const { return (*this)[static_cast<std::size_t>(index)]; }

    // Where the node starts, counted from 0 as yaml-cpp counts.
    YAML::Mark Mark() const;

    // Iteration as over a yaml-cpp node: a sequence gives its items, a mapping its entries, each
    // with `first` and `second`.
    struct Entry;
    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;

private:
    friend class YamlTree;
    YamlRef(const YamlTree* tree, std::uint32_t at) : tree_(tree), at_(at) {}
    const YamlTree* tree_ = nullptr;
    std::uint32_t at_ = 0;
    bool undefined_ = false;
};

struct YamlRef::Entry : YamlRef {
    YamlRef first;
    YamlRef second;
};

class YamlRef::const_iterator {
public:
    const_iterator(const YamlTree* tree, std::uint32_t parent, std::uint32_t index)
        : tree_(tree), parent_(parent), index_(index) {}
    Entry operator*() const;
    const_iterator& operator++();
    bool operator==(const const_iterator& o) const { return index_ == o.index_; }
    bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

private:
    const YamlTree* tree_;
    std::uint32_t parent_;
    std::uint32_t index_;
};

class YamlTree {
public:
    static constexpr int kMaxDepth = 256;
    YamlRef root() const { return nodes_.empty() ? YamlRef() : YamlRef(this, 0); }

private:
    friend class YamlRef;
    friend class YamlTreeBuilder;
    friend class WrittenYamlReader;
    struct Node {
        YAML::NodeType::value type = YAML::NodeType::Null;
        bool plain = true;
        std::uint32_t line = 0, column = 0;
        std::uint32_t firstChild = 0, children = 0;  // in kids_: mappings hold key, value, key, ...
        std::string text;
    };
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> kids_;
};

// The document of `text`, or nothing where yaml-cpp is to read it (see above). The first
// document of a stream counts, as yaml-cpp's Load takes it; an empty text is a null document.
std::optional<YamlTree> ParseYamlTree(std::string_view text);

// Off, every text is left to yaml-cpp: tests read one file both ways and compare.
void SetQuickYamlTree(bool on);

// The two readers behind ParseYamlTree, for tests that compare them: the one of the forms the
// export's writer gives a file (nothing for any other text), tried first, and libyaml's.
std::optional<YamlTree> ReadWrittenYaml(std::string_view text);
std::optional<YamlTree> ParseYamlTreeWithLibyaml(std::string_view text);

}  // namespace tolvo::cli::convert
