#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "model/variable.h"
#include "presentation/request/request_tab_bloc.h"
#include "presentation/theme/themed.h"

namespace tolvo {

class VariablesEditorView;

// The request tab's "Variables" sub-tab: the request's own variables in the variables editor,
// each change written to the draft. The editor keeps its rows while the user types; a reload of
// the request with other variables gives a fresh editor on the new list.
class RequestVariablesScreen : public Themed<QWidget> {
public:
    explicit RequestVariablesScreen(RequestTabBloc& bloc, QWidget* parent = nullptr);
    VariablesEditorView* editor() const { return editor_; }
    // Counts the editors made.
    int revision() const { return revision_; }

    // The variables of a variables text; empty for "", "[]" and text that is not a list.
    static std::vector<Variable> parseVariables(const std::string& text);

private:
    void makeEditor();

    RequestTabBloc& bloc_;
    VariablesEditorView* editor_ = nullptr;
    int revision_ = 0;
    int shownRevision_ = 0;
    std::string shownText_;
    Subscription subscription_;
};

}  // namespace tolvo
