#include "services/cookies/cookie_export_service.h"

#include "common/json/ordered_json.h"
#include "core/cookies/cookie_log.h"

#include <QDateTime>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tolvo {

std::string CookieExportService::toJsonText(const std::vector<HttpCookieModel>& cookies) {
    tolvo::common::OrderedJson array = tolvo::common::OrderedJson::array();
    for (const auto& c : cookies) {
        tolvo::common::OrderedJson o{{"name", c.name},      {"value", c.value},   {"domain", c.domain},
                                     {"path", c.path},      {"secure", c.secure}, {"httpOnly", c.httpOnly},
                                     {"enabled", c.enabled}};
        if (c.expires) o["expirationDate"] = formatIsoUtc(*c.expires);
        if (c.sameSite && !c.sameSite->empty()) o["sameSite"] = *c.sameSite;
        if (c.sessionCookie) o["sessionCookie"] = true;
        array.push_back(std::move(o));
    }
    return array.dump(2);
}

std::string CookieExportService::toNetscapeText(const std::vector<HttpCookieModel>& cookies) {
    std::string out = "# Netscape HTTP Cookie File\n# This is a generated file! Do not edit.\n\n";
    for (const auto& c : cookies) {
        const long long expiry = c.sessionCookie || !c.expires ? 0 : cookieTimeToSeconds(*c.expires);
        out += c.domain + "\tTRUE\t" + c.path + "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expiry) +
               "\t" + c.name + "\t" + c.value + "\n";
    }
    return out;
}

CookieExportResult CookieExportService::exportCookies(CookieExportFormat format, std::int64_t workspaceId) {
    try {
        std::vector<HttpCookieModel> kept;
        const CookieExportOptions options;
        for (const auto& c : repository_->getAllCookies())
            if (c.workspaceId == workspaceId && options.shouldIncludeCookie(c)) kept.push_back(c);
        if (kept.empty()) return CookieExportResult::failure(format, "No cookies match the export criteria");
        CookieExportResult r;
        r.success = true;
        r.content = format == CookieExportFormat::json ? toJsonText(kept) : toNetscapeText(kept);
        r.cookieCount = static_cast<int>(kept.size());
        r.format = format;
        r.timestamp = cookieNow();
        return r;
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "export_cookies");
        return CookieExportResult::failure(format, std::string("Export failed: ") + e.what());
    }
}

void writeFileAtomically(const std::string& path, const std::string& content) {
    const std::filesystem::path target(path);
    const std::filesystem::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("Cannot open " + temporary.string() + " for writing");
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) throw std::runtime_error("Cannot write " + temporary.string());
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary);
        throw std::runtime_error("Cannot replace " + path + ": " + ec.message());
    }
}

CookieExportResult CookieExportService::exportToFile(const std::string& filePath, CookieExportFormat format,
                                                     std::int64_t workspaceId) {
    CookieExportResult exported = exportCookies(format, workspaceId);
    if (!exported.success) return exported;
    try {
        writeFileAtomically(filePath, *exported.content);
        CookieExportResult r;
        r.success = true;
        r.filePath = filePath;
        r.cookieCount = exported.cookieCount;
        r.format = format;
        r.timestamp = cookieNow();
        return r;
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "export_to_file");
        return CookieExportResult::failure(format, std::string("File export failed: ") + e.what());
    }
}

std::string CookieExportService::generateFileName(CookieExportFormat format) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return "cookies_" + stamp.toStdString() + (format == CookieExportFormat::json ? ".json" : ".txt");
}

}  // namespace tolvo
