#pragma once

#include <QString>
#include <variant>

#include "presentation/bloc/bloc.h"

namespace tolvo {

struct FormatResponseBody {
    QString content;
    QString contentType;  // "JSON", "XML", "HTML", "Javascript" or "Text", any letter case
};
using ResponseBodyEvent = std::variant<FormatResponseBody>;

// The body view's formatted text. `generation` counts the requests taken; `processing` is set
// while a background run for the latest of them is outstanding.
struct ResponseBodyState {
    int generation = 0;
    bool processing = false;
    QString formatted;
    bool operator==(const ResponseBodyState&) const = default;
};

// Formats one response body by its length: up to 5,000 characters at once, up to 500,000 on a
// worker, beyond that on a worker through temporary files that also cut very long lines. A
// result that arrives for a body since replaced is dropped.
class ResponseBodyBloc : public Bloc<ResponseBodyBloc, ResponseBodyEvent, ResponseBodyState> {
public:
    // `temporaryDirectory`: where the largest bodies pass through files (the user's temporary folder).
    explicit ResponseBodyBloc(QString temporaryDirectory, QObject* parent = nullptr);

    static bool sameState(const ResponseBodyState& a, const ResponseBodyState& b) {
        return a.generation == b.generation && a.processing == b.processing;
    }

private:
    friend Bloc;
    void on(const FormatResponseBody& event);

    QString temporaryDirectory_;
    std::optional<QString> content_;  // the text last taken (shared with the view, not copied)
    QString contentType_;
};

}  // namespace tolvo
