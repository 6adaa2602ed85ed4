#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/request_data.h"

namespace tolvo::mcp {

// An agent is shown every secret as "[REDACTED]" and may write what it read back with a change
// of its own. What an update stores puts the stored secret back wherever the written value still
// holds that mask, and the question to the user says, field by field, what changes.
class MaskedWrite {
public:
    // The record an update_request stores (`next`, already holding the written fields) against the
    // stored one; `written` names the fields the agent gave ("url", "headers", "params", "body", "auth").
    void restoreRequest(RequestData& next, const RequestData& stored, const std::vector<std::string>& written);
    // A node's auth as written against the stored one.
    void restoreAuth(Auth& written, const Auth& stored);
    // A node's variables (the JSON text of the rows) as written against the stored text.
    void restoreVariables(std::string& written, const std::string& stored);
    // A stored secret is the user's for the server it was stored for: when the written request
    // goes to another origin (`goesTo`, its variables resolved) than the stored one (`storedFor`),
    // no mask is put back, whatever field it stands in, and the write is refused.
    void putBackOnlyFor(const std::string& storedFor, const std::string& goesTo);

    // One line for each field that changes: what changes in it and which stored secrets stay.
    const std::vector<std::string>& notes() const { return notes_; }
    // Why the write cannot be done: a mask stands where nothing is stored to put back. None when it can.
    std::optional<std::string> problem() const;

private:
    void note(const std::string& field, std::vector<std::string> changed, std::vector<std::string> added,
              std::vector<std::string> removed, std::vector<std::string> kept);
    void unmatched(const std::string& field, const std::vector<std::string>& where);

    void refuseForOtherOrigin(const std::string& storedFor, const std::string& goesTo,
                              const std::vector<std::string>& kept);

    std::vector<std::string> notes_;
    std::vector<std::string> kept_;  // every stored value put back, by field and name ("Auth token")
    std::vector<std::string> unmatched_;
    std::optional<std::string> otherOrigin_;  // why a URL's masks are not filled in
};

}  // namespace tolvo::mcp
