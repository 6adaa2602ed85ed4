#pragma once

#include "model/cookies/cookie_import_export_model.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvo {

// Reads one cookie file format. Adapters hold no state.
class CookieImportAdapter {
public:
    virtual ~CookieImportAdapter() = default;
    virtual CookieImportFormat format() const = 0;
    virtual std::vector<std::string> fileExtensions() const = 0;
    virtual bool canHandle(const std::string& content, const std::string& fileExtension) const = 0;
    virtual ParseResult parse(const std::string& content, const ImportOptions& options) const = 0;

protected:
    bool claimsExtension(const std::string& fileExtension) const;
};

// Netscape cookies.txt: seven tab-separated fields a line; "#HttpOnly_" in front of a line marks an
// HttpOnly cookie.
class NetscapeCookieAdapter : public CookieImportAdapter {
public:
    CookieImportFormat format() const override { return CookieImportFormat::netscape; }
    std::vector<std::string> fileExtensions() const override { return {"txt", "cookies"}; }
    bool canHandle(const std::string& content, const std::string& fileExtension) const override;
    ParseResult parse(const std::string& content, const ImportOptions& options) const override;
};

class JsonCookieAdapter : public CookieImportAdapter {
public:
    CookieImportFormat format() const override { return CookieImportFormat::json; }
    std::vector<std::string> fileExtensions() const override { return {"json"}; }
    bool canHandle(const std::string& content, const std::string& fileExtension) const override;
    ParseResult parse(const std::string& content, const ImportOptions& options) const override;
};

class CsvCookieAdapter : public CookieImportAdapter {
public:
    CookieImportFormat format() const override { return CookieImportFormat::csv; }
    std::vector<std::string> fileExtensions() const override { return {"csv"}; }
    bool canHandle(const std::string& content, const std::string& fileExtension) const override;
    ParseResult parse(const std::string& content, const ImportOptions& options) const override;
};

// Cookies found in a Postman collection's scripts, Cookie headers and variables.
class PostmanCookieAdapter : public CookieImportAdapter {
public:
    static constexpr const char* placeholderDomain = ".example.com";
    CookieImportFormat format() const override { return CookieImportFormat::postman; }
    std::vector<std::string> fileExtensions() const override { return {}; }
    bool canHandle(const std::string& content, const std::string& fileExtension) const override;
    ParseResult parse(const std::string& content, const ImportOptions& options) const override;
};

// Chrome's cookie database is recognised and refused.
class ChromeCookieAdapter : public CookieImportAdapter {
public:
    CookieImportFormat format() const override { return CookieImportFormat::chrome; }
    std::vector<std::string> fileExtensions() const override { return {"db", "sqlite", "sqlite3"}; }
    bool canHandle(const std::string& content, const std::string& fileExtension) const override;
    ParseResult parse(const std::string& content, const ImportOptions& options) const override;
};

class CookieAdapterFactory {
public:
    // The first adapter of that format; throws std::invalid_argument for autoDetect.
    static const CookieImportAdapter& getAdapter(CookieImportFormat format);
    static CookieImportFormat detectFormat(const std::string& content, const std::string& fileExtension);

private:
    static const std::vector<std::unique_ptr<CookieImportAdapter>>& adapters();
};

}  // namespace tolvo
