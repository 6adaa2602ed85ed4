#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/convert/json_input.h"
#include "internal/convert/model.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

inline constexpr std::string_view kExchangeFormatVersion = "1.1.0";

struct ExportOptions {
    bool IncludeVariables = true;
    bool IncludeScripts = true;
    bool IncludeExamples = true;
    bool IncludeAuth = true;
    bool PrettyPrint = true;
    bool MaskSecrets = true;
};

inline ExportOptions DefaultExportOptions() {
    return {};
}

struct ExportResult {
    std::string Data;  // the document, without a final line break
    std::string Filename;
};

// Writes the product's own exchange files: collection files, environment
// files and workspace bundles. Absent options mean all six flags on.
class TolvoExporter {
public:
    using Clock = std::function<std::string()>;  // the "exported_at" text
    TolvoExporter();
    explicit TolvoExporter(Clock clock) : clock_(std::move(clock)) {}

    Result<ExportResult> Export(const IntermediateCollection* collection, const ExportOptions* options = nullptr) const;
    Result<ExportResult> ExportEnvironment(const IntermediateEnvironment* environment,
                                           const ExportOptions* options = nullptr) const;
    // Whatever a conversion read, as one file: a collection file (with the environments that came
    // with it), an environment file, or a workspace bundle when there are several collections
    // or only several environments.
    Result<ExportResult> ExportParsed(const ParseResult& result, const ExportOptions* options = nullptr) const;
    Result<ExportResult> ExportWorkspace(const std::vector<const IntermediateCollection*>& collections,
                                         const std::vector<IntermediateEnvironment>& environments,
                                         const ExportOptions* options = nullptr) const;

    Json buildTolvoFile(const IntermediateCollection& collection, const ExportOptions& options) const;
    Json buildTolvoEnvFile(const IntermediateEnvironment& environment, const ExportOptions& options) const;
    static Json convertItems(const std::vector<IntermediateItem>& items, const ExportOptions& options);
    static Json convertAuth(const IntermediateAuth& auth);
    // The rows of a variable list, the secret ones masked as `options` say.
    static Json convertVariables(const std::vector<IntermediateVariable>& variables, const ExportOptions& options);
    static Json maskAuth(const Json& auth);

private:
    Json info(std::string_view sourceVersion) const;
    Clock clock_;
};

// Local time of now in RFC 3339 form with whole seconds ("Z" for UTC).
std::string localRfc3339Now();
std::string sanitizeExportFilename(std::string_view name);
std::string encodeDocument(const Json& document, bool pretty);

}  // namespace tolvo::cli::convert
