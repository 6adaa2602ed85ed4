#pragma once

#include <string>
#include <vector>

// Checking a written test-suite directory for what a run of it would stumble over.
namespace tolvo::cli::exporter {

struct ValidationIssue {
    std::string File, Issue, Severity;  // File relative to the directory, "/"-separated
};

std::vector<ValidationIssue> ValidateExportedDirectory(const std::string& dir);
bool isExportedRequestFile(const std::string& name);

}  // namespace tolvo::cli::exporter
