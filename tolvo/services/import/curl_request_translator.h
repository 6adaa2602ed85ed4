#pragma once

// A pasted cURL command, as `tolvo-cli parse-curl` decoded it, as a request of the workspace.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/json_read.h"
#include "model/request_data.h"

namespace tolvo {

namespace CurlRequestTranslator {
// Throws RecordReadError for a member of the wrong kind.
RequestData translate(const Json& parsed);
}  // namespace CurlRequestTranslator

namespace CurlPasteDetector {
bool looksLikeCurl(const std::string& text);
// A change of a field's text that looks like a paste: at least 20 UTF-16 units longer than
// before and, when the old text had more than 3, not a continuation of it.
bool isPasteLike(std::u16string_view newText, std::u16string_view oldText);
}  // namespace CurlPasteDetector

class ICookieRepository;

namespace CurlCookiePersister {
// Stores the command's "a=1; b=2" cookies in the workspace's jar for the URL's host, one after
// another; a cookie that cannot be saved is skipped. Answers how many were saved (none for an
// empty text or a URL without a host). Blocks on the database: run it on a worker.
int persist(const std::string& cookies, ICookieRepository& repository, const std::string& url,
            std::int64_t workspaceId);
}  // namespace CurlCookiePersister

}  // namespace tolvo
