#pragma once

#include <QHash>
#include <memory>

#include "presentation/common/code_forge_auto_suggest_box.h"
#include "presentation/common/environment_variable_tooltip.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"

namespace tolvo {

// The code editor of a request tab (raw body, GraphQL query and variables): the code editor
// with suggestions of variables after "{{", references coloured by whether they resolve, and
// a hover card per reference. Options come as for the single-line inputs: the variable
// search's, merged with the request tab's hierarchy variables.
class EnvironmentVariableCodeForgeEditor : public Themed<QWidget> {
public:
    struct Props {
        QString language = QStringLiteral("JSON");
        QString initialContent{};
        std::function<void(const QString&)> onChanged{};
        bool showToolbar = false;
        bool completionOn = false;
        std::vector<CodeCompletionEntry> completionEntries{};
        CodeCompletionStyle completionStyle{};
    };

    EnvironmentVariableCodeForgeEditor(VariableInputServices services, Props props, QWidget* parent = nullptr);
    ~EnvironmentVariableCodeForgeEditor() override;

    CodeForgeEditor* editor() const { return editor_; }
    CodeForgeAutoSuggestBox* suggestions() const { return suggest_; }
    EnvironmentVariableTooltipController* hoverCard() const { return tooltip_; }
    const VariableOptions& options() const { return options_; }
    const std::optional<QSet<QString>>& resolvedNames() const { return resolved_; }
    ChangeFlag& overlayVisible() { return overlayVisible_; }

    // The colouring of one line's references (UTF-16 ranges of the line).
    std::vector<TextDecoration> decorate(QStringView line) const;
    // The host's completions for the code editor's own list; while the variable list is open
    // at the caret, the code editor offers none.
    void setCompletionEntries(std::vector<CodeCompletionEntry> entries);

private:
    void optionsChanged();
    void hovered(int offset, QPoint globalPosition);

    VariableInputServices services_;
    ChangeFlag overlayVisible_;
    VariableOptionsFeed* feed_ = nullptr;
    CodeForgeEditor* editor_ = nullptr;
    CodeForgeAutoSuggestBox* suggest_ = nullptr;
    EnvironmentVariableTooltipController* tooltip_ = nullptr;
    VariableOptions options_;
    std::optional<QSet<QString>> resolved_;
    QHash<QString, bool> revealed_;
};

}  // namespace tolvo
