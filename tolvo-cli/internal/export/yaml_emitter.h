#pragma once

#include "common/json/ordered_json.h"

#include <string>
#include <utility>
#include <vector>

// A small YAML writer for the files tolvo-cli produces: block style, four
// spaces per level, list items four spaces in under their key, "[]" for an
// empty list, texts plain unless they would read back as something else or
// cannot stand plain, literal blocks for texts with line breaks.
namespace tolvo::cli::exporter {

struct YamlNode {
    enum class Kind { Text, QuotedText, Scalar, Map, List };
    Kind kind = Kind::Text;
    std::string text;                                       // Text and QuotedText: the value; Scalar: written as it is
    std::vector<std::pair<std::string, YamlNode>> entries;  // Map, in writing order
    std::vector<YamlNode> items;                            // List

    static YamlNode str(std::string value) { return {Kind::Text, std::move(value), {}, {}}; }
    // Always written in double quotes (ids).
    static YamlNode quotedStr(std::string value) { return {Kind::QuotedText, std::move(value), {}, {}}; }
    static YamlNode integer(long long value) { return {Kind::Scalar, std::to_string(value), {}, {}}; }
    static YamlNode real(double value);
    static YamlNode boolean(bool value) { return {Kind::Scalar, value ? "true" : "false", {}, {}}; }
    static YamlNode null() { return {Kind::Scalar, "null", {}, {}}; }
    static YamlNode map() { return {Kind::Map, {}, {}, {}}; }
    static YamlNode list() { return {Kind::List, {}, {}, {}}; }
    // A JSON value as YAML: objects with their keys sorted, numbers, flags and texts keeping their kinds.
    static YamlNode fromJson(const tolvo::common::OrderedJson& value);

    YamlNode& add(std::string key, YamlNode value) {
        entries.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    YamlNode& push(YamlNode value) {
        items.push_back(std::move(value));
        return *this;
    }
};

// The document text of a mapping, ended by a line feed.
std::string emitYaml(const YamlNode& root);

// How a text is written as a single-line scalar ("" -> "\"\"", "123" -> "\"123\"", "{{x}}" -> "'{{x}}'").
std::string yamlScalarText(const std::string& text);

// True when the text written plain would read back as null, a flag, a number or a date.
bool readsAsOtherType(const std::string& text);

}  // namespace tolvo::cli::exporter
