#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/convert/json_input.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// One cURL command as a flat request description.
struct ParsedCurl {
    std::string URL;
    std::string Method = "GET";
    std::map<std::string, std::string> Headers;
    std::string Body;
    std::string Cookies;
    std::string AuthType = "none";
    std::string AuthToken;
    std::string Username;
    std::string Password;
    std::string Domain;  // NTLM: the part of "-u DOMAIN\\user:pw" before the backslash
    std::string APIKeyName;
    bool IsJSON = false;
    bool IsFormURLEncoded = false;
    bool IsMultipart = false;
    bool IsBinary = false;
    bool FollowRedirects = false;
    bool Insecure = false;
    double ConnectTimeout = 0;
    double MaxTime = 0;
    std::string Proxy;
    std::string ProxyAuth;
    std::vector<std::string> FormData;
    std::string UploadFile;
    std::string UnixSocket;  // "--unix-socket": the request goes through a local socket

    // The record as parse-curl prints it (keys in order, empty ones left out).
    Json toJson() const;
};

Result<ParsedCurl> ParseCurl(std::string_view text);

// The command on one line: continuation lines joined with a blank. A line break inside a quote
// stays in the quoted text, so a body written over several lines keeps them.
std::string normalizeMultiline(std::string_view text);

// Whether a quote is still open at the end of some text, as `tokenize` reads quotes; fed line
// by line.
class QuoteScan {
public:
    void feed(std::string_view text);
    bool open() const { return quote_ != 0; }

private:
    char quote_ = 0;
    bool ansiC_ = false;  // the quote is $'...', whose backslashes escape
    bool escaped_ = false;
};
// The words of a command as a POSIX shell splits them, with $'...' quoting;
// an unclosed quote is an error.
Result<std::vector<std::string>> tokenize(std::string_view text);
bool isJSONLike(std::string_view text);
bool isXMLLike(std::string_view text);
bool isHTMLLike(std::string_view text);
bool isFormLike(std::string_view text);
double parseFloat(std::string_view text);

// A header name is an HTTP token; a value holds no CR, LF or NUL.
bool isValidHeaderName(std::string_view name);
bool isValidHeaderValue(std::string_view value);

}  // namespace tolvo::cli::convert
