#pragma once

#include "common/json/ordered_json.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvo::cli {

// How a JSON value is written. Records keep their keys in insertion order
// (build them as tolvo::common::OrderedJson); free-form maps are written in
// ascending byte order of their keys, either because they are
// nlohmann::json objects (already sorted) or because sortKeys is set, which
// sorts every object of the tree.
struct JsonFormat {
    int indent = 0;  // spaces per level; 0 writes compact JSON without any blank
    bool sortKeys = false;
};

// Writes the value by the CLI's rules: "<", ">", "&", U+2028 and U+2029 as
// \u escapes, bytes of invalid UTF-8 as U+FFFD, control characters escaped,
// integers in decimal, reals in their shortest form (jsonNumberText). Never throws.
std::string jsonText(const tolvo::common::OrderedJson& value, JsonFormat format = {});
std::string jsonText(const nlohmann::json& value, JsonFormat format = {});
void appendJsonText(std::string& out, const tolvo::common::OrderedJson& value, JsonFormat format = {});
void appendJsonText(std::string& out, const nlohmann::json& value, JsonFormat format = {});

// The value by `format`, written compact instead when its indentation would add more than three
// times the compact text's size and more than 1 MiB. Indentation puts its spaces before every value
// of every level: a value nested deep around a long list would grow a hundredfold and more
// (gigabytes from an imported file of megabytes).
std::string readableJsonText(const tolvo::common::OrderedJson& value, JsonFormat format);
std::string readableJsonText(const nlohmann::json& value, JsonFormat format);

// One document as commands print it: indented by two spaces, then a line feed.
std::string jsonDocument(const tolvo::common::OrderedJson& value);
// One line of a stream: compact, then a line feed.
std::string jsonLine(const tolvo::common::OrderedJson& value);

// The text as a quoted JSON string by the rules above.
void appendJsonString(std::string& out, std::string_view text);
std::string jsonString(std::string_view text);

// A copy with the keys of every object, at every depth, in ascending byte order.
tolvo::common::OrderedJson withSortedKeys(const tolvo::common::OrderedJson& value);

}  // namespace tolvo::cli
