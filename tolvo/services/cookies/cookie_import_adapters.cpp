#include "services/cookies/cookie_import_adapters.h"

#include "common/json/bounded_json.h"
#include "core/cookies/cookie_matcher_service.h"
#include "core/cookies/cookie_parser_service.h"
#include "core/cookies/cookie_validation_service.h"

#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace tolvo {
namespace {

using nlohmann::json;

constexpr std::string_view httpOnlyPrefix = "#HttpOnly_";

const CookieValidationService& adapterValidator() {
    static const CookieValidationService service(true, true);
    return service;
}

HttpCookieModel importedCookie() {
    HttpCookieModel c;
    c.workspaceId = 0;
    c.source = cookie_source::import;
    c.createdAt = c.updatedAt = cookieNow();
    return c;
}

bool startsWith(const std::string& text, std::string_view head) {
    return text.rfind(head, 0) == 0;
}

std::vector<std::string> lines(const std::string& content) {
    return splitOn(content, '\n');
}

std::string textOf(const json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Keeps a valid cookie, or notes the one that failed.
void keepIfValid(ParseResult& result, HttpCookieModel cookie, const std::string& where) {
    if (adapterValidator().validateCookie(cookie).isValid)
        result.cookies.push_back(std::move(cookie));
    else
        result.warnings.push_back(where + ": Cookie validation failed for " + cookie.name);
}

std::string stripQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

bool truthy(const std::string& cell) {
    const std::string v = asciiLower(cell);
    return v == "true" || v == "1" || v == "yes";
}

std::optional<json> decode(const std::string& content) {
    try {
        return common::parseJson<json>(content);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool CookieImportAdapter::claimsExtension(const std::string& fileExtension) const {
    const auto exts = fileExtensions();
    return std::find(exts.begin(), exts.end(), asciiLower(fileExtension)) != exts.end();
}

// ---- Netscape

bool NetscapeCookieAdapter::canHandle(const std::string& content, const std::string& fileExtension) const {
    if (claimsExtension(fileExtension)) return true;
    const auto all = lines(content);
    for (std::size_t i = 0; i < all.size() && i < 5; ++i) {
        const std::string line = trimCopy(all[i]);
        if (startsWith(line, "# Netscape HTTP Cookie File") || startsWith(line, "# HTTP Cookie File")) return true;
        if (all[i].find('\t') != std::string::npos && splitOn(all[i], '\t').size() >= 6) return true;
    }
    return false;
}

ParseResult NetscapeCookieAdapter::parse(const std::string& content, const ImportOptions&) const {
    ParseResult result;
    const auto all = lines(content);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string where = "Line " + std::to_string(i + 1);
        std::string line = trimCopy(all[i]);
        const bool httpOnly = startsWith(line, httpOnlyPrefix);
        if (httpOnly) line.erase(0, httpOnlyPrefix.size());
        if (line.empty() || line.front() == '#') continue;
        try {
            auto fields = splitOn(line, '\t');
            if (fields.size() < 6)
                throw std::runtime_error("Invalid Netscape format: expected 6+ tab-separated fields, got " +
                                         std::to_string(fields.size()));
            for (auto& f : fields) f = trimCopy(f);
            HttpCookieModel c = importedCookie();
            c.domain = fields[0];
            c.path = fields[2];
            c.secure = asciiLower(fields[3]) == "true";
            if (const auto seconds = parseWholeNumber(fields[4]); seconds && *seconds >= 1)
                c.expires = cookieTimeFromSeconds(*seconds);
            c.name = fields[5];
            c.value = fields.size() > 6 ? fields[6] : "";
            c.httpOnly = httpOnly;
            c.sessionCookie = !c.expires;
            keepIfValid(result, std::move(c), where);
        } catch (const std::runtime_error& e) {
            result.errors.push_back(where + ": " + e.what());
        } catch (const std::exception& e) {
            result.errors.push_back(where + ": Failed to parse Netscape cookie: " + e.what());
        }
    }
    return result;
}

// ---- JSON

bool JsonCookieAdapter::canHandle(const std::string& content, const std::string& fileExtension) const {
    if (claimsExtension(fileExtension)) return true;
    const auto j = decode(content);
    return j && (j->is_array() || (j->is_object() && j->contains("cookies")));
}

ParseResult JsonCookieAdapter::parse(const std::string& content, const ImportOptions&) const {
    ParseResult result;
    json items;
    try {
        const json j = common::parseJson<json>(content);
        if (j.is_array()) {
            items = j;
        } else if (j.is_object()) {
            if (!j.contains("cookies") || !j["cookies"].is_array())
                throw std::runtime_error("JSON object must contain a \"cookies\" array");
            items = j["cookies"];
        } else {
            throw std::runtime_error("JSON must be an array or object with cookies array");
        }
    } catch (const std::exception& e) {
        result.errors.push_back(std::string("JSON parsing failed: ") + e.what());
        return result;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string where = "Item " + std::to_string(i);
        const json& item = items[i];
        if (!item.is_object()) {
            result.errors.push_back(where + ": Cookie must be a JSON object");
            continue;
        }
        try {
            HttpCookieModel c = importedCookie();
            const auto text = [&](const char* key, std::string fallback) {
                return item.contains(key) && !item[key].is_null() ? textOf(item[key]) : fallback;
            };
            const auto isTrue = [&](const char* key) { return item.contains(key) && item[key] == true; };
            c.name = text("name", "");
            c.value = text("value", "");
            c.domain = text("domain", "");
            c.path = text("path", "/");
            c.secure = isTrue("secure");
            c.httpOnly = isTrue("httpOnly");
            if (item.contains("sameSite") && !item["sameSite"].is_null()) c.sameSite = textOf(item["sameSite"]);
            // Our own export writes the expiry as "expirationDate"; both keys are read.
            for (const char* key : {"expires", "expirationDate"})
                if (!c.expires && item.contains(key) && !item[key].is_null())
                    c.expires = parseIsoDateTime(textOf(item[key]));
            c.sessionCookie = isTrue("sessionCookie");
            c.enabled = item.contains("enabled") ? item.at("enabled").get<bool>() : true;
            if (item.contains("comment") && !item["comment"].is_null()) c.comment = textOf(item["comment"]);
            c.source = text("source", cookie_source::import);
            keepIfValid(result, std::move(c), where);
        } catch (const std::exception& e) {
            result.errors.push_back(where + ": " + e.what());
        }
    }
    return result;
}

// ---- CSV

bool CsvCookieAdapter::canHandle(const std::string& content, const std::string& fileExtension) const {
    if (claimsExtension(fileExtension)) return true;
    const std::string first = asciiLower(lines(content).front());
    return first.find("name") != std::string::npos && first.find("domain") != std::string::npos &&
           first.find(',') != std::string::npos;
}

ParseResult CsvCookieAdapter::parse(const std::string& content, const ImportOptions&) const {
    ParseResult result;
    static const std::vector<std::string> keys{"name",     "value",    "domain",  "path",    "secure",
                                               "httponly", "samesite", "expires", "session", "enabled"};
    const auto all = lines(content);
    std::map<std::string, std::size_t> columns;
    const auto header = splitOn(asciiLower(all.front()), ',');
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string cell = stripQuotes(trimCopy(header[i]));
        for (const auto& key : keys)
            if (cell.find(key) != std::string::npos) {
                columns[key] = i;
                break;
            }
    }
    if (!columns.contains("name") || !columns.contains("domain")) {
        result.errors.push_back("CSV parsing failed: CSV must contain \"name\" and \"domain\" columns");
        return result;
    }
    for (std::size_t n = 1; n < all.size(); ++n) {
        const std::string where = "Line " + std::to_string(n + 1);
        const std::string line = trimCopy(all[n]);
        if (line.empty()) continue;
        try {
            auto cells = splitOn(line, ',');
            for (auto& cell : cells) cell = stripQuotes(trimCopy(cell));
            const auto cell = [&](const std::string& key) -> std::string {
                const auto it = columns.find(key);
                return it != columns.end() && it->second < cells.size() ? cells[it->second] : "";
            };
            HttpCookieModel c = importedCookie();
            c.name = cell("name");
            c.value = cell("value");
            c.domain = cell("domain");
            c.path = cell("path").empty() ? "/" : cell("path");
            c.secure = truthy(cell("secure"));
            c.httpOnly = truthy(cell("httponly"));
            c.sessionCookie = truthy(cell("session"));
            if (!cell("samesite").empty()) c.sameSite = cell("samesite");
            if (!cell("expires").empty()) c.expires = parseIsoDateTime(cell("expires"));
            c.enabled = columns.contains("enabled") ? truthy(cell("enabled")) : true;
            keepIfValid(result, std::move(c), where);
        } catch (const std::exception& e) {
            result.errors.push_back(where + ": " + e.what());
        }
    }
    return result;
}

// ---- Postman

namespace {

void addHeaderCookies(ParseResult& result, const std::string& header) {
    for (const auto& raw : splitOn(header, ';')) {
        try {
            const std::string part = trimCopy(raw);
            const auto eq = part.find('=');
            if (part.empty() || eq == std::string::npos || eq == 0) continue;
            HttpCookieModel c = importedCookie();
            c.name = trimCopy(part.substr(0, eq));
            c.value = trimCopy(part.substr(eq + 1));
            c.domain = PostmanCookieAdapter::placeholderDomain;
            result.cookies.push_back(std::move(c));
        } catch (const std::exception& e) {
            result.errors.push_back(std::string("Failed to parse cookie pair: ") + e.what());
        }
    }
}

void addScriptCookies(ParseResult& result, const json& events) {
    static const RE2 pair(R"re(["']([^=]+)=([^;"']+)["'])re");
    for (const auto& event : events) {
        if (!event.is_object() || !event.contains("script") || !event["script"].is_object()) continue;
        const json& exec = event["script"].value("exec", json());
        if (!exec.is_array()) continue;
        for (const auto& line : exec) {
            if (!line.is_string()) continue;
            const std::string text = line.get<std::string>();
            if (text.find("Cookie") == std::string::npos && text.find("cookie") == std::string::npos) continue;
            try {
                re2::StringPiece input(text);
                std::string name, value;
                while (RE2::FindAndConsume(&input, pair, &name, &value)) {
                    HttpCookieModel c = importedCookie();
                    c.name = name;
                    c.value = value;
                    c.domain = PostmanCookieAdapter::placeholderDomain;
                    result.cookies.push_back(std::move(c));
                }
            } catch (const std::exception& e) {
                result.errors.push_back(std::string("Failed to parse cookie from script: ") + e.what());
            }
        }
    }
}

void addItemCookies(ParseResult& result, const json& items) {
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        if (item.contains("item") && item["item"].is_array()) addItemCookies(result, item["item"]);
        if (!item.contains("request") || !item["request"].is_object()) continue;
        const json& headers = item["request"].value("header", json());
        if (!headers.is_array()) continue;
        for (const auto& h : headers)
            if (h.is_object() && h.contains("key") && asciiLower(textOf(h["key"])) == "cookie")
                addHeaderCookies(result, h.contains("value") ? textOf(h["value"]) : "");
    }
}

}  // namespace

bool PostmanCookieAdapter::canHandle(const std::string& content, const std::string&) const {
    const auto j = decode(content);
    return j && j->is_object() && j->contains("info") && j->contains("item") && (*j)["info"].is_object() &&
           (*j)["info"].contains("schema");
}

ParseResult PostmanCookieAdapter::parse(const std::string& content, const ImportOptions&) const {
    ParseResult result;
    try {
        const json j = common::parseJson<json>(content);
        if (!j.is_object()) {
            result.errors.push_back("Postman collection must be a JSON object");
            return result;
        }
        if (j.contains("event") && j["event"].is_array()) addScriptCookies(result, j["event"]);
        if (j.contains("item") && j["item"].is_array()) addItemCookies(result, j["item"]);
        if (j.contains("variable") && j["variable"].is_array())
            for (const auto& v : j["variable"]) {
                if (!v.is_object() || !v.contains("key")) continue;
                const std::string value = v.contains("value") && !v["value"].is_null() ? textOf(v["value"]) : "";
                if (asciiLower(textOf(v["key"])).find("cookie") != std::string::npos && !value.empty())
                    addHeaderCookies(result, value);
            }
    } catch (const std::exception& e) {
        result.errors.push_back(std::string("Postman parsing failed: ") + e.what());
    }
    return result;
}

// ---- Chrome

bool ChromeCookieAdapter::canHandle(const std::string& content, const std::string& fileExtension) const {
    return claimsExtension(fileExtension) || startsWith(content, "SQLite format 3");
}

ParseResult ChromeCookieAdapter::parse(const std::string&, const ImportOptions&) const {
    return ParseResult{{},
                       {"Chrome SQLite database parsing not yet implemented"},
                       {"Please export cookies to Netscape format from Chrome and use that instead"}};
}

// ---- Factory

const std::vector<std::unique_ptr<CookieImportAdapter>>& CookieAdapterFactory::adapters() {
    static const auto list = [] {
        std::vector<std::unique_ptr<CookieImportAdapter>> v;
        v.push_back(std::make_unique<NetscapeCookieAdapter>());
        v.push_back(std::make_unique<JsonCookieAdapter>());
        v.push_back(std::make_unique<CsvCookieAdapter>());
        v.push_back(std::make_unique<PostmanCookieAdapter>());
        v.push_back(std::make_unique<ChromeCookieAdapter>());
        return v;
    }();
    return list;
}

const CookieImportAdapter& CookieAdapterFactory::getAdapter(CookieImportFormat format) {
    for (const auto& a : adapters())
        if (a->format() == format) return *a;
    throw std::invalid_argument("No adapter found for format: CookieImportFormat." + toString(format));
}

CookieImportFormat CookieAdapterFactory::detectFormat(const std::string& content, const std::string& fileExtension) {
    for (const auto& a : adapters())
        if (a->canHandle(content, fileExtension)) return a->format();
    const std::string ext = asciiLower(fileExtension);
    if (ext == "txt" || ext == "cookies") return CookieImportFormat::netscape;
    if (ext == "csv") return CookieImportFormat::csv;
    if (ext == "db" || ext == "sqlite" || ext == "sqlite3") return CookieImportFormat::chrome;
    return CookieImportFormat::json;
}

}  // namespace tolvo
