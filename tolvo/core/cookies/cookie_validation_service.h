/*
 * Declares the outcome of a cookie check, the record of one import finding, and two validators: a
 * configurable one that collects errors and warnings, and a static one that answers with a single
 * text. The configurable validator sets its switches at construction and has const checks, so one
 * instance can serve many cookies.
 */
#pragma once

#include "common/json/ordered_json.h"
#include "model/cookies/http_cookie_model.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvo {

// Build results through of(), which derives the flag from the error list. The flag is a plain
// field and does not follow later changes to the errors.
struct CookieValidationResult {
    bool isValid = true;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    static CookieValidationResult of(std::vector<std::string> errors, std::vector<std::string> warnings = {});
    bool isPerfect() const { return isValid && warnings.empty(); }
    std::string summary() const;
    std::string toString() const { return summary(); }
};

enum class ValidationSeverity { error, warning };

// One finding about one input record of a cookie import.
struct CookieValidationError {
    // Starts as an empty object, so toJson writes {} and not null when no input record was set.
    tolvo::common::OrderedJson cookieData = tolvo::common::OrderedJson::object();
    std::string message;
    ValidationSeverity severity = ValidationSeverity::error;
    std::optional<std::string> field;
    bool operator==(const CookieValidationError&) const = default;

    tolvo::common::OrderedJson toJson() const;
};

// The full rule set a cookie passes before it enters the jar. Lengths and positions count UTF-16 code units.
class CookieValidationService {
public:
    // The first switch adds the text and pattern scans of the value check, the second the lookup
    // in the fixed block list. With the defaults, "localhost" is accepted as a domain.
    explicit CookieValidationService(bool strictMode = false, bool blockSuspiciousDomains = false)
        : strictMode_(strictMode), blockSuspiciousDomains_(blockSuspiciousDomains) {}

    bool strictMode() const { return strictMode_; }
    bool blockSuspiciousDomains() const { return blockSuspiciousDomains_; }

    CookieValidationResult validateCookie(const HttpCookieModel& cookie) const;
    CookieValidationResult validateCookieName(const std::string& name) const;
    CookieValidationResult validateCookieValue(const std::string& value) const;
    CookieValidationResult validateDomain(const std::string& domain) const;
    CookieValidationResult validatePath(const std::string& path) const;
    CookieValidationResult validateSecurityAttributes(const HttpCookieModel& cookie) const;
    CookieValidationResult validateExpiration(const HttpCookieModel& cookie) const;

private:
    bool strictMode_;
    bool blockSuspiciousDomains_;
};

// The light rule set of the cookie edit form.
class SimpleCookieValidationService {
public:
    // Returns "valid" or the reason for refusal.
    static std::string validateCookie(const HttpCookieModel& cookie);
    static std::string getValidationMessage(const HttpCookieModel& cookie);
    static bool isValid(const HttpCookieModel& cookie) { return validateCookie(cookie) == "valid"; }
    static HttpCookieModel autoFixCookie(const HttpCookieModel& cookie);
};

}  // namespace tolvo
