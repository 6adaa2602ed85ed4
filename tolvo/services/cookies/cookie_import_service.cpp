#include "services/cookies/cookie_import_service.h"

#include "common/json/ordered_json.h"
#include "core/cookies/cookie_log.h"
#include "core/cookies/cookie_matcher_service.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tolvo {
namespace {

bool isUtf8(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

std::string extensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return asciiLower(dot == std::string::npos ? path : path.substr(dot + 1));
}

CookieValidationError skippedEntry(const HttpCookieModel& cookie, std::string message, ValidationSeverity severity,
                                   std::optional<std::string> field = std::nullopt) {
    return CookieValidationError{cookie.toJson(), std::move(message), severity, std::move(field)};
}

}  // namespace

CookieImportResult CookieImportResult::failure(std::string message, std::string format) {
    CookieImportResult r;
    r.errors = {std::move(message)};
    r.format = std::move(format);
    r.timestamp = cookieNow();
    return r;
}

tolvo::common::OrderedJson CookieImportResult::toJson() const {
    tolvo::common::OrderedJson cookies = tolvo::common::OrderedJson::array();
    for (const auto& c : importedCookies) cookies.push_back(c.toJson());
    tolvo::common::OrderedJson skips = tolvo::common::OrderedJson::array();
    for (const auto& s : skipped) skips.push_back(s.toJson());
    return {{"importedCookies", cookies},
            {"totalProcessed", totalProcessed},
            {"errors", errors},
            {"warnings", warnings},
            {"skipped", skips},
            {"format", format},
            {"timestamp", formatIsoUtc(timestamp)}};
}

std::string readUtf8File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file: " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Cannot read file: " + path);
    std::string content = buffer.str();
    if (!isUtf8(content)) throw std::runtime_error("The file is not valid UTF-8 text: " + path);
    return content;
}

CookieImportService::CookieImportService(std::shared_ptr<ICookieRepository> repository, Pause pause)
    : repository_(std::move(repository)), pause_(std::move(pause)) {
    if (!pause_) pause_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
}

CookieImportResult CookieImportService::importFromFile(const std::string& filePath, CookieImportFormat format,
                                                       std::int64_t workspaceId) {
    try {
        if (!std::filesystem::exists(filePath))
            return CookieImportResult::failure("File does not exist: " + filePath, toString(format));
        const std::string content = readUtf8File(filePath);
        return importFromContent(content, format, workspaceId, extensionOf(filePath));
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "import_from_file");
        return CookieImportResult::failure(std::string("File import failed: ") + e.what(), toString(format));
    }
}

CookieImportResult CookieImportService::importFromContent(const std::string& content, CookieImportFormat format,
                                                          std::int64_t workspaceId, const std::string& fileExtension) {
    try {
        const CookieImportFormat resolved = format == CookieImportFormat::autoDetect
                                                ? CookieAdapterFactory::detectFormat(content, fileExtension)
                                                : format;
        const ParseResult parsed = CookieAdapterFactory::getAdapter(resolved).parse(content, ImportOptions{});
        if (!parsed.errors.empty() && parsed.cookies.empty())
            return CookieImportResult::failure("Parse failed: " + joinTexts(parsed.errors, ", "), toString(resolved));

        CookieImportResult result;
        result.warnings = parsed.warnings;
        std::vector<HttpCookieModel> toSave;
        const CookieTime now = cookieNow();
        for (const auto& cookie : parsed.cookies) {
            try {
                HttpCookieModel copy = cookie;
                copy.workspaceId = workspaceId;
                copy.source = cookie_source::import;
                copy.createdAt = copy.updatedAt = now;
                if (!copy.sessionCookie && copy.expires && now > *copy.expires) {
                    result.skipped.push_back(
                        skippedEntry(copy, "Cookie is expired", ValidationSeverity::warning, "expires"));
                    continue;
                }
                const auto validation = validator_.validateCookie(copy);
                if (!validation.isValid)
                    result.warnings.insert(result.warnings.end(), validation.warnings.begin(),
                                           validation.warnings.end());
                toSave.push_back(std::move(copy));
            } catch (const std::exception& e) {
                cookie_log::operationError(e.what(), "import_process_cookie");
                result.skipped.push_back(
                    skippedEntry(cookie, std::string("Processing failed: ") + e.what(), ValidationSeverity::error));
            }
        }
        for (std::size_t i = 0; i < toSave.size(); ++i) {
            try {
                HttpCookieModel saved = toSave[i];
                saved.id = repository_->saveCookie(saved);
                result.importedCookies.push_back(std::move(saved));
            } catch (const std::exception& e) {
                cookie_log::operationError(e.what(), "import_save_cookie");
                result.skipped.push_back(skippedEntry(toSave[i], std::string("Database save failed: ") + e.what(),
                                                      ValidationSeverity::error));
            }
            if ((i + 1) % batchSize == 0 && i + 1 < toSave.size()) pause_();
        }
        result.errors = parsed.errors;
        if (result.importedCookies.empty() && !parsed.cookies.empty())
            result.errors.push_back("No cookies could be imported successfully");
        result.totalProcessed = static_cast<int>(parsed.cookies.size());
        result.format = toString(resolved);
        result.timestamp = cookieNow();
        cookie_log::importCompleted(result.importedCookies.size(), result.format);
        return result;
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "import_from_content");
        return CookieImportResult::failure(std::string("Import failed: ") + e.what(), toString(format));
    }
}

}  // namespace tolvo
