#include "model/export_options.h"

#include "model/number_text.h"

namespace tolvo {
namespace {

std::string boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

const ExportFormatInfo& exportFormatInfo(ExportFormat format) {
    static const ExportFormatInfo kFormats[] = {
        {ExportFormat::tolvo, "tolvo", "Tolvo Collection", ".tolvo"},
        {ExportFormat::tolvoEnv, "tolvo_env", "Tolvo Environment", ".tolvo_env"},
        {ExportFormat::tolvoWorkspace, "tolvo_workspace", "Tolvo Workspace", ".tolvo-workspace"},
        {ExportFormat::tolvoYaml, "tolvo_yaml", "YAML Directory", ""},
    };
    return kFormats[static_cast<std::size_t>(format)];
}

const std::vector<ExportFormat>& collectionFormats() {
    static const std::vector<ExportFormat> kFormats{ExportFormat::tolvo};
    return kFormats;
}

const std::vector<ExportFormat>& environmentFormats() {
    static const std::vector<ExportFormat> kFormats{ExportFormat::tolvoEnv};
    return kFormats;
}

Json ExportOptions::toJson() const {
    return Json{{"mask_secrets", maskSecrets},         {"include_scripts", includeScripts},
                {"include_auth", includeAuth},         {"include_variables", includeVariables},
                {"include_examples", includeExamples}, {"pretty_print", prettyPrint}};
}

std::string ExportOptions::toString() const {
    return "ExportOptions(maskSecrets: " + boolText(maskSecrets) + ", includeScripts: " + boolText(includeScripts) +
           ", includeAuth: " + boolText(includeAuth) + ", includeVariables: " + boolText(includeVariables) +
           ", includeExamples: " + boolText(includeExamples) + ", prettyPrint: " + boolText(prettyPrint) + ")";
}

ExportResult ExportResult::makeSuccess(std::string content, std::string filename, ExportFormat format,
                                       std::int64_t sizeBytes, std::int64_t lineCount) {
    return {true, std::move(content), std::move(filename), format, sizeBytes, lineCount};
}

Json ExportResult::toJson() const {
    Json map = Json::object();
    map["success"] = true;
    map["content"] = content;
    map["filename"] = filename;
    map["format"] = exportFormatInfo(format).id;
    map["size_bytes"] = sizeBytes;
    map["line_count"] = lineCount;
    return map;
}

std::string ExportResult::summary() const {
    return std::to_string(lineCount) + " lines, " + formattedSize();
}

std::string ExportResult::formattedSize() const {
    if (sizeBytes < 1024) return std::to_string(sizeBytes) + " B";
    if (sizeBytes < 1024 * 1024) return formatOneDecimal(static_cast<double>(sizeBytes) / 1024) + " KB";
    return formatOneDecimal(static_cast<double>(sizeBytes) / (1024 * 1024)) + " MB";
}

std::string ExportResult::toString() const {
    return "ExportResult.success(filename: " + filename +
           ", format: " + std::string(exportFormatInfo(format).displayName) + ", " + summary() + ")";
}

CurlExportOptions CurlExportOptions::copyWith(CurlExportChanges changes) const {
    return {changes.multiLine.value_or(multiLine),
            changes.includeHeaders.value_or(includeHeaders),
            changes.includeAuth.value_or(includeAuth),
            changes.includeCookies.value_or(includeCookies),
            changes.resolveVariables.value_or(resolveVariables),
            changes.includeUserAgent.value_or(includeUserAgent),
            changes.includeComments.value_or(includeComments),
            changes.compressRequest.value_or(compressRequest),
            changes.followRedirects.value_or(followRedirects),
            changes.ignoreSSLErrors.value_or(ignoreSSLErrors),
            "  "};
}

std::string CurlExportOptions::toString() const {
    return "CurlExportOptions(multiLine: " + boolText(multiLine) + ", includeHeaders: " + boolText(includeHeaders) +
           ", includeAuth: " + boolText(includeAuth) + ", includeCookies: " + boolText(includeCookies) +
           ", resolveVariables: " + boolText(resolveVariables) + ", includeUserAgent: " + boolText(includeUserAgent) +
           ", includeComments: " + boolText(includeComments) + ", compressRequest: " + boolText(compressRequest) +
           ", followRedirects: " + boolText(followRedirects) + ", ignoreSSLErrors: " + boolText(ignoreSSLErrors) +
           ", indentation: " + indentation + ")";
}

}  // namespace tolvo
