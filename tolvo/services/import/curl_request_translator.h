#pragma once

// A pasted cURL command, as `tolvo-cli parse-curl` decoded it, as a request of the workspace.

#include <string>

#include "model/json_read.h"
#include "model/request_data.h"

namespace tolvo {

namespace CurlRequestTranslator {
// Throws RecordReadError for a member of the wrong kind.
RequestData translate(const Json& parsed);
}  // namespace CurlRequestTranslator

namespace CurlPasteDetector {
bool looksLikeCurl(const std::string& text);
}  // namespace CurlPasteDetector

}  // namespace tolvo
