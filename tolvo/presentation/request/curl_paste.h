#pragma once

#include <QString>
#include <exception>
#include <expected>
#include <optional>
#include <string>

#include "model/json_read.h"
#include "model/request_data.h"

namespace tolvo {

// The URL field's side of a pasted cURL command: it recognises the paste, holds the command
// while the user stays in the field, and decides on leaving whether to convert it.
class CurlPasteTracker {
public:
    bool pending() const { return pending_.has_value(); }

    // A change of the field's text. True when a pending or newly recognised paste takes it; the
    // draft then hears nothing. `draftText` is the draft's URL with its params, put back when
    // the conversion fails (the last synced text when it is empty).
    bool takeChange(const QString& text, const QString& lastSynced, const QString& draftText);

    struct Leaving {
        QString text;
        QString revert;
        bool convert = false;  // still the pasted command; otherwise the text is read as a URL
    };
    // The field lost the focus: what becomes of the pending paste, which is over.
    std::optional<Leaving> leave();
    void drop() { pending_.reset(); }

    // Each conversion takes a new generation; the result of an older one is ignored.
    int nextGeneration() { return ++generation_; }
    bool isLatest(int generation) const { return generation == generation_; }

private:
    struct Pending {
        QString text;
        QString revert;
        QString pasted;
    };
    std::optional<Pending> pending_;
    int generation_ = 0;
};

// An http(s) address pasted over, or replacing, the field's text: it undoes an applied paste.
bool replacesWithAddress(const QString& text, const QString& lastSynced);

// What the tab shows when `parse-curl` failed.
std::string curlParseFailureMessage(std::exception_ptr failure);

// The request of a parsed command, or why it cannot be applied.
std::expected<RequestData, std::string> curlPasteRequest(const Json& parsed);

}  // namespace tolvo
