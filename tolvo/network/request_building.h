#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/validation/url_param_utils.h"
#include "model/body.h"
#include "model/request_rows.h"

namespace tolvo {

// An ordered query: names to values, a name set again replaces its value in place.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;
void setQueryValue(QueryPairs& query, const std::string& name, std::string value);

struct ParsedUrl {
    std::string url;   // the normalised full text
    QueryPairs query;  // decoded, one value per name
    std::string path;
    std::string rawQuery;
};
Result<ParsedUrl> parseRequestUrl(const std::string& url);
// `url` with its query replaced by the encoded pairs (the URL is left as it was when `query` is empty
// and it had none).
Result<ParsedUrl> withQuery(const ParsedUrl& url, const QueryPairs& query);

// `url` with its port replaced; nothing when it does not parse.
std::optional<std::string> withPort(const std::string& url, int port);

// The Host header the transport sends to `url`: the host, and its port unless it is the scheme's
// default; empty when the URL does not parse.
std::string hostHeaderFor(const std::string& url);
// The Accept-Encoding the transport sends when compression is on (every encoding it can decode);
// empty when it can decode none.
std::string offeredContentEncodings();

// "key=value&..." with both parts encoded as form components, in row order.
std::string formEncode(const QueryPairs& rows);

// GraphQL variables as the body carries them: the text as written (surrounding blanks aside) when
// it is a JSON object with members, the empty text when it is blank or an empty object. Other
// text fails with code "invalid_argument" and a message that says what is wrong and where.
Result<std::string> readGraphqlVariables(const std::string& text);

bool validateUrlEncodedData(const std::vector<URLEncoded>& rows);
std::string rawContentType(const std::string& rawMode);

// What goes on the wire for a body, and the bytes a request signer sees.
struct BuiltBody {
    std::optional<std::string> data;
    std::optional<std::string> contentType;  // set when the body kind decides it
    std::optional<std::string> signedBytes;  // text bodies and form encoding only
};
// `manualContentType` is the request's own Content-Type header, if any. Fails with code
// "invalid_argument" for a bad url-encoded body and "file_not_found" for a missing file.
Result<BuiltBody> buildBody(const Body& body, const std::optional<std::string>& manualContentType);
// The Content-Length of what buildBody sends for `body`, files counted by their size and not read;
// none without a body or when it cannot be built.
std::optional<std::uintmax_t> sentBodyLength(const Body& body);

}  // namespace tolvo
