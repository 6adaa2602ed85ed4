#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/convert/json_input.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

struct AnalyzeResult {
    std::string FormatDetected;
    bool Valid = false;
    std::vector<std::string> ValidationErrors;
    Json document;  // the whole record as analyze prints it

    Json toJson() const { return document; }
};

// Reads the input with the importer the conversion would use and reports
// what it holds. Never fails: problems are reported inside the result.
AnalyzeResult AnalyzeWithOptions(std::string_view data, const std::string& from,
                                 const std::vector<std::string>& existingCollections,
                                 const std::vector<std::string>& existingEnvironments);

// The report as JSON indented by two spaces, then a line feed.
std::optional<std::string> WriteAnalyzeResult(const AnalyzeResult& result, std::ostream& out);

std::vector<std::string> findReferencedVariables(const IntermediateCollection& collection);

}  // namespace tolvo::cli::convert
