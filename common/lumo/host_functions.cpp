#include "common/lumo/host_functions.h"

#include <map>
#include <optional>
#include <string_view>

#include "common/crypto/digest.h"
#include "common/http/request_wire.h"
#include "common/text/base64.h"
#include "common/text/utf8.h"

namespace tolvo::common::lumo {
namespace {

const std::string& argument(const std::vector<std::string>& arguments, std::size_t index) {
    static const auto* none = new std::string;
    return index < arguments.size() ? arguments[index] : *none;
}

HostFunction digestOf(const char* name, Digest kind) {
    return {name, [kind](const std::vector<std::string>& a) { return digestHex(kind, argument(a, 0)); }};
}

// The text is the message, the key the second argument; fewer than two give the empty text.
HostFunction hmacOf(const char* name, Digest kind) {
    return {name, [kind](const std::vector<std::string>& a) {
                return a.size() < 2 ? std::string() : hmacHex(kind, a[1], a[0]);
            }};
}

using Variables = std::map<std::string, std::string, std::less<>>;

// Every {{name}} the variables hold, its value put in through `form`; the others (built-in
// functions among them) as written. One pass: a value is not read again.
std::string resolved(std::string_view text, const Variables& variables, std::string (*form)(const std::string&)) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t i = text.find("{{"); i != std::string_view::npos; i = text.find("{{", i + 1)) {
        if (i < pos) continue;
        const std::size_t close = text.find('}', i + 2);
        if (close == std::string_view::npos) break;
        if (close == i + 2 || close + 1 >= text.size() || text[close + 1] != '}') continue;
        const auto found = variables.find(common::trimUnicodeSpace(text.substr(i + 2, close - i - 2)));
        if (found == variables.end()) continue;
        out.append(text.substr(pos, i - pos));
        out.append(form(found->second));
        pos = close + 2;
        i = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

// A URL without a scheme goes out as http:// for this machine and https:// otherwise.
std::string withScheme(std::string url) {
    for (std::string_view kept : {"http://", "https://", "ws://", "wss://", "{{"})
        if (url.starts_with(kept)) return url;
    return (url.starts_with("localhost") || url.starts_with("127.0.0.1") ? "http://" : "https://") + url;
}

// The URL a request goes out to: its URL text, the number of its query rows, each row's key and
// value, then the name and value of each variable. Each {{name}} is put in as the request's own
// texts take it (a value in the query keeps its "+"), the query joins the URL, and what a URL
// may not hold raw is escaped.
std::string sentUrl(const std::vector<std::string>& a) {
    const std::string& url = argument(a, 0);
    std::size_t rowCount = 0;
    const std::string& count = argument(a, 1);
    for (char c : count) {
        if (c < '0' || c > '9' || rowCount > a.size()) return std::string();
        rowCount = rowCount * 10 + static_cast<std::size_t>(c - '0');
    }
    if (2 + 2 * rowCount > a.size()) return std::string();
    Variables variables;
    for (std::size_t i = 2 + 2 * rowCount; i + 1 < a.size(); i += 2) variables.insert_or_assign(a[i], a[i + 1]);
    std::vector<http_wire::QueryRow> rows;
    rows.reserve(rowCount);
    for (std::size_t i = 0; i < rowCount; ++i)
        rows.push_back({.key = resolved(a[2 + 2 * i], variables, &http_wire::queryTextOfValue),
                        .value = resolved(a[3 + 2 * i], variables, &http_wire::queryTextOfValue)});
    const std::string base = withScheme(http_wire::cleanUrlText(resolved(url, variables, &http_wire::urlTextOfValue)));
    auto ahead = http_wire::queryAheadOf(base, rows);
    ahead.rows.insert(ahead.rows.end(), rows.begin(), rows.end());
    return http_wire::sendUrl(ahead.base, ahead.rows);
}

}  // namespace

// Never destroyed: script workers may still be making an engine while the program ends.
const std::vector<HostFunction>& hostFunctions() {
    static const auto* functions = new std::vector<HostFunction>{
        digestOf("__crypto_md5", Digest::md5),
        digestOf("__crypto_sha1", Digest::sha1),
        digestOf("__crypto_sha256", Digest::sha256),
        digestOf("__crypto_sha512", Digest::sha512),
        hmacOf("__crypto_hmacSha256", Digest::sha256),
        hmacOf("__crypto_hmacSha512", Digest::sha512),
        {"__crypto_base64Encode", [](const std::vector<std::string>& a) { return base64Encode(argument(a, 0)); }},
        // Decoded bytes that are not UTF-8 give the empty text, as text that is not Base64 does.
        {"__crypto_base64Decode",
         [](const std::vector<std::string>& a) {
             auto out = base64Decode(argument(a, 0), {.paddingOptional = true});
             return out && isValidUtf8(*out) ? *out : std::string();
         }},
        {"__util_uuid", [](const std::vector<std::string>&) { return uuidV4(); }},
        {"__util_sentUrl", sentUrl},
    };
    return *functions;
}

}  // namespace tolvo::common::lumo
