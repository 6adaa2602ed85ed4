#pragma once

#include <QString>
#include <variant>

#include "presentation/bloc/bloc.h"
#include "presentation/widgets/code_editor/code_language.h"

namespace tolvo {

struct BeautifyRequested {
    QString text{};
    CodeLanguage language = CodeLanguage::text;
};
using CodeBeautifyEvent = std::variant<BeautifyRequested>;

// The beautify of one editor. `revision` counts finished requests; `source` is the text the
// last finished request was given and `result` what it came to.
struct CodeBeautifyState {
    int revision = 0;
    bool running = false;
    QString source{};
    QString result{};
    bool operator==(const CodeBeautifyState&) const = default;
};

// Formats editor text on a worker, so that a large body never holds up the UI loop. A request
// that arrives while one runs replaces it: only the last request's result is delivered.
class CodeBeautifyBloc : public Bloc<CodeBeautifyBloc, CodeBeautifyEvent, CodeBeautifyState> {
public:
    explicit CodeBeautifyBloc(QObject* parent = nullptr) : Bloc(CodeBeautifyState{}, parent) {}

    // Equal when the same request finished: the texts themselves need no comparing.
    static bool sameState(const CodeBeautifyState& a, const CodeBeautifyState& b) {
        return a.revision == b.revision && a.running == b.running;
    }

private:
    friend Bloc;
    void on(const BeautifyRequested& event);

    int latest_ = 0;
};

}  // namespace tolvo
