/*
 * Keeps one variables editor in step with the request draft, in both directions. An edit goes to
 * the bloc as text; each state that comes back is compared with the last one seen, and a new
 * editor is built only when both the sync revision and the variables text differ.
 */
#include "presentation/request/request_variables_screen.h"

#include <QVBoxLayout>

#include "presentation/variables_editor/variables_editor_view.h"

namespace tolvo {

std::vector<Variable> RequestVariablesScreen::parseVariables(const std::string& text) {
    return VariablesEditorView::listFromStoredText(text);
}

RequestVariablesScreen::RequestVariablesScreen(RequestTabBloc& bloc, QWidget* parent)
    : Themed<QWidget>(parent), bloc_(bloc) {
    setObjectName(QStringLiteral("requestVariablesScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    makeEditor();
    subscription_ = bloc_.listen([this](const RequestTabState& state) {
        // Only a replacement from outside (a reload, a sync) brings other variables in.
        const bool replaced = state.syncRevision != shownRevision_ && state.draft.variablesData != shownText_;
        // Remembered for every state, not just a replacement: once an edit has put a text in the
        // draft, a sync that brings the same text leaves the editor and its rows in place.
        shownRevision_ = state.syncRevision;
        shownText_ = state.draft.variablesData;
        if (replaced) makeEditor();
    });
}

void RequestVariablesScreen::makeEditor() {
    // Null on the first call, which delete accepts.
    delete editor_;
    const auto& state = bloc_.state();
    shownRevision_ = state.syncRevision;
    shownText_ = state.draft.variablesData;
    editor_ = new VariablesEditorView(
        {.initial = parseVariables(state.draft.variablesData),
         .onChanged =
             [this](const std::vector<Variable>& list) { bloc_.add(UpdateVariablesData{Variable::listToText(list)}); },
         .title = QStringLiteral("Request Variables"),
         .emptyMessage = QStringLiteral("No request-level variables defined"),
         .userId = [this] { return bloc_.userId(); }},
        this);
    layout()->addWidget(editor_);
    ++revision_;
}

}  // namespace tolvo
