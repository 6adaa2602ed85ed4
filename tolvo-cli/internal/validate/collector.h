#pragma once

#include "common/json/ordered_json.h"

#include <map>
#include <string>
#include <vector>

namespace tolvo::cli::validate {

// One finding in one file.
struct ValidationError {
    int Line = 1;
    int Column = 1;
    std::string Severity;  // "error" or "warning"
    std::string Code;
    std::string Message;
    std::string Field;
    std::string Value;
    std::vector<std::string> Suggestions;
};

struct FileResult {
    std::string Path;
    std::string EntityType;
    std::vector<ValidationError> Errors;
    std::vector<ValidationError> Warnings;
};

struct Summary {
    int TotalFiles = 0;
    int ValidFiles = 0;
    int ErrorFiles = 0;
    int TotalErrors = 0;
    int TotalWarnings = 0;
};

struct ValidateOutput {
    std::vector<FileResult> Files;
    struct Summary Summary;
};

// The findings of one validation, per file, in the order the files were met.
class Collector {
public:
    void AddError(const std::string& path, ValidationError e);
    void AddWarning(const std::string& path, ValidationError e);
    void SetEntityType(const std::string& path, const std::string& type);
    // Moves the result of `from` to `to`, keeping its place in the order.
    void Rename(const std::string& from, const std::string& to);

    std::vector<FileResult> Results() const;
    struct Summary Summary() const;
    ValidateOutput Output() const;
    bool HasErrors() const;
    const FileResult* find(const std::string& path) const;

private:
    FileResult& getOrCreate(const std::string& path);

    std::map<std::string, FileResult> results_;
    std::vector<std::string> order_;
};

Collector NewCollector();

// The output as its JSON document (keys in their fixed order).
tolvo::common::OrderedJson toJson(const ValidateOutput& output);

}  // namespace tolvo::cli::validate
