#pragma once

// Records of the export features: the formats of the application's own
// exchange files, what an export includes, a finished export, and how a
// request becomes a cURL command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

enum class ExportFormat { tolvo, tolvoEnv, tolvoWorkspace, tolvoYaml };

struct ExportFormatInfo {
    ExportFormat value;
    std::string_view id;           // names the format in JSON
    std::string_view displayName;  // shown to the user
    std::string_view extension;    // empty for the YAML directory, which exports into a folder
};

const ExportFormatInfo& exportFormatInfo(ExportFormat format);
const std::vector<ExportFormat>& collectionFormats();
const std::vector<ExportFormat>& environmentFormats();

struct ExportOptions {
    bool maskSecrets = true;
    bool includeScripts = true;
    bool includeAuth = true;
    bool includeVariables = true;
    bool includeExamples = true;
    bool prettyPrint = true;

    bool operator==(const ExportOptions&) const = default;
    Json toJson() const;
    std::string toString() const;
};

struct ExportResult {
    bool success = true;
    std::string content{};
    std::string filename{};
    ExportFormat format = ExportFormat::tolvo;
    std::int64_t sizeBytes{};
    std::int64_t lineCount{};

    static ExportResult makeSuccess(std::string content, std::string filename, ExportFormat format,
                                    std::int64_t sizeBytes, std::int64_t lineCount);

    // Equal content, filename and format; size and line count are not compared.
    bool operator==(const ExportResult& other) const {
        return content == other.content && filename == other.filename && format == other.format;
    }
    Json toJson() const;
    // "42 lines, 1.5 KB"
    std::string summary() const;
    // "1023 B", "1.0 KB", "1.5 MB"
    std::string formattedSize() const;
    std::string toString() const;
};

struct CurlExportChanges {
    std::optional<bool> multiLine{};
    std::optional<bool> includeHeaders{};
    std::optional<bool> includeAuth{};
    std::optional<bool> includeCookies{};
    std::optional<bool> resolveVariables{};
    std::optional<bool> includeUserAgent{};
    std::optional<bool> includeComments{};
    std::optional<bool> compressRequest{};
    std::optional<bool> followRedirects{};
    std::optional<bool> ignoreSSLErrors{};
};

struct CurlExportOptions {
    bool multiLine = true;
    bool includeHeaders = true;
    bool includeAuth = true;
    bool includeCookies = true;
    bool resolveVariables = true;
    bool includeUserAgent = true;
    bool includeComments = false;
    bool compressRequest = false;
    bool followRedirects = false;
    bool ignoreSSLErrors = false;
    std::string indentation = "  ";

    bool operator==(const CurlExportOptions&) const = default;
    // The copy's indentation is always two spaces.
    CurlExportOptions copyWith(CurlExportChanges changes) const;
    std::string toString() const;
};

}  // namespace tolvo
