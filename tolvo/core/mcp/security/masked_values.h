#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvo::mcp {

// An agent reads every secret masked ("[REDACTED]") and may write what it read back with a change
// of its own. Where the written text still holds a mask in a place where it was shown one, the
// stored value goes back in its place: a write never stores the mask over the secret.
struct MaskedRestore {
    std::string text;                    // what to store
    std::vector<std::string> kept;       // where a stored value was put back ("password", "a.b[0].token")
    std::vector<std::string> unmatched;  // where a mask stands with no stored value to put back
    // A URL whose masks would be filled in for another origin (scheme, host, port) than the stored
    // URL's: nothing is put back, and these name the two origins.
    std::string writtenOrigin;
    std::string storedOrigin;
};

// JSON text (a raw body, GraphQL variables), read as far as it goes like the stored text: each
// secret-named member whose written value is the mask gets the stored value of the member at the
// same path, else of the one stored member of that name.
MaskedRestore restoreMaskedJsonText(std::string_view written, std::string_view stored);

// A URL: a secret query parameter whose written value is the mask gets the stored value of the
// parameter of that name (the first written takes the first stored, and so on), and a masked
// password before the host the stored one; only when the written URL goes to the stored URL's
// origin, since a stored secret is the user's for that server alone.
MaskedRestore restoreMaskedUrl(std::string_view written, std::string_view stored);

// The origin a URL goes to: its scheme, host and port, in lower case, the default port written
// out; the text before the path of one without a scheme ("{{baseUrl}}").
std::string urlOrigin(std::string_view url);

// Whether `value` is the mask an agent is shown in place of a secret.
bool isMask(std::string_view value);

}  // namespace tolvo::mcp
