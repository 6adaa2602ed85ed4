/*
 * Recognises a cURL command pasted into the URL field and vets what the parser makes of it.
 * `takeChange` captures the paste, later changes update the captured text, and `leave` ends the
 * capture and says whether to convert. The caller runs the parser in between; its result goes to
 * `curlPasteRequest`, its exception to `curlParseFailureMessage`.
 */
#include "presentation/request/curl_paste.h"

#include <algorithm>
#include <string_view>

#include "common/text/ascii_case.h"
#include "core/cli/tolvo_cli.h"
#include "model/method_type.h"
#include "services/import/curl_request_translator.h"

namespace tolvo {

namespace {

// The view borrows the QString's buffer, so the string must outlive it; its length counts UTF-16
// units.
std::u16string_view units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

bool isPasteLike(const QString& text, const QString& old) {
    return CurlPasteDetector::isPasteLike(units(text), units(old));
}

}  // namespace

bool CurlPasteTracker::takeChange(const QString& text, const QString& lastSynced, const QString& draftText) {
    if (pending_) {
        // `pasted` and `revert` stay as first captured, so `leave` can tell an edited command from
        // an untouched one.
        pending_->text = text;
        return true;
    }
    if (!CurlPasteDetector::looksLikeCurl(text.toStdString())) return false;
    // Typing a command key by key only ever extends the text: never a paste.
    if (!isPasteLike(text, lastSynced) && text.startsWith(lastSynced)) return false;
    pending_ = Pending{.text = text, .revert = draftText.isEmpty() ? lastSynced : draftText, .pasted = text};
    return true;
}

std::optional<CurlPasteTracker::Leaving> CurlPasteTracker::leave() {
    if (!pending_) return std::nullopt;
    const Pending p = *pending_;
    pending_.reset();
    const bool unchanged = p.pasted.isEmpty() || p.text == p.pasted;
    return Leaving{.text = p.text,
                   .revert = p.revert,
                   .convert = unchanged && CurlPasteDetector::looksLikeCurl(p.text.toStdString())};
}

bool replacesWithAddress(const QString& text, const QString& lastSynced) {
    if (!text.startsWith(QStringLiteral("http://")) && !text.startsWith(QStringLiteral("https://"))) return false;
    if (isPasteLike(text, lastSynced)) return true;
    return lastSynced.size() > 3 && !text.startsWith(lastSynced) && !lastSynced.startsWith(text);
}

std::string curlParseFailureMessage(std::exception_ptr failure) {
    try {
        // `failure` must hold an exception: rethrowing a null pointer is undefined.
        std::rethrow_exception(failure);
    } catch (const TolvoCliTimeoutException&) {
        return "cURL parser timed out";
    } catch (const TolvoCliException& e) {
        const QString text = QString::fromStdString(e.stderrText()).trimmed();
        if (text.isEmpty()) return "Failed to parse cURL command";
        // Trimming came first, so a leading blank line cannot become the message: "\nbad
        // flag\nusage" gives "bad flag".
        return text.section(u'\n', 0, 0).trimmed().toStdString();
    } catch (const TolvoCliNotFoundError& e) {
        return std::string("cURL parser unavailable: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("Failed to parse cURL: ") + e.what();
    } catch (...) {
        return "Failed to parse cURL: unknown error";
    }
}

std::expected<RequestData, std::string> curlPasteRequest(const Json& parsed) {
    RequestData request;
    try {
        request = CurlRequestTranslator::translate(parsed);
    } catch (const std::exception& e) {
        return std::unexpected(std::string("Failed to translate cURL output: ") + e.what());
    }
    if (request.url.empty()) return std::unexpected(std::string("cURL command is missing a URL"));
    // The upper-case copy serves the lookup; the request and the error text keep the method as
    // translated.
    const std::string method = common::asciiUpper(request.method);
    if (!MethodTypeEnum::isKnown(method))
        return std::unexpected("Unsupported HTTP method \"" + request.method +
                               "\". Allowed: GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS.");
    return request;
}

}  // namespace tolvo
