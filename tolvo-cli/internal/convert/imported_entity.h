#pragma once

#include "common/json/ordered_json.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolvo::cli::convert {

// One line of the entity stream that the desktop application imports.
// Fields are written in this order; empty ones are left out.
struct ImportedEntity {
    std::string Type;
    std::optional<std::int64_t> ID;
    std::string Name;
    std::string EntityType;
    std::string FilePath;
    std::string Message;
    std::string Severity;
    std::string Category;
    std::string EntityName;
    nlohmann::json Data;  // an object; its keys, at every depth, are written in byte order
    std::int64_t Collections = 0;
    std::int64_t Folders = 0;
    std::int64_t Requests = 0;
    std::int64_t Environments = 0;
    std::int64_t RunnerPresets = 0;
    std::int64_t WarningCount = 0;
    std::int64_t ErrorCount = 0;
    tolvo::common::OrderedJson HashMapData;  // null when absent; written in its own key order
};

// The record as one compact line, ended by a line feed. Fails with the text
// "unsupported value: ..." when a real number in it is not finite.
std::optional<std::string> entityLine(const ImportedEntity& entity, std::string& line);

}  // namespace tolvo::cli::convert
