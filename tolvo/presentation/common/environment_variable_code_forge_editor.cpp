/*
 * Joins a code editor, a variable suggestion list and a hover card around one set of variable
 * options. The feed signals a change, optionsChanged() copies its options and resolved names into
 * members, and the list, the card and the line colouring are refreshed from those copies. List
 * items are indices into options_, so the copy has to be replaced before the list is told. The
 * list reports through overlayVisible_, which is also handed to the hover card.
 */
#include "presentation/common/environment_variable_code_forge_editor.h"

#include <QVBoxLayout>

#include "presentation/common/variable_option_row.h"
#include "presentation/widgets/code_editor/variable_reference.h"

namespace tolvo {

EnvironmentVariableCodeForgeEditor::EnvironmentVariableCodeForgeEditor(VariableInputServices services, Props props,
                                                                       QWidget* parent)
    : Themed<QWidget>(parent), services_(services) {
    setObjectName(QStringLiteral("environmentVariableCodeForgeEditor"));
    CodeForgeEditorOptions options;
    options.language = props.language;
    options.initialContent = props.initialContent;
    options.onChanged = std::move(props.onChanged);
    options.showToolbar = props.showToolbar;
    options.bordered = true;
    options.completionOn = props.completionOn;
    options.completionEntries = std::move(props.completionEntries);
    options.completionStyle = props.completionStyle;
    // The editor may ask for colours as soon as it exists. decorate() needs just services_ and
    // resolved_, which are constructed by then; until the feed has been read, resolved_ is empty.
    options.decorateLine = [this](QStringView line) { return decorate(line); };
    options.onHover = [this](int offset, QPoint globalPosition) { hovered(offset, globalPosition); };
    options.onHoverEnd = [this] {
        if (tooltip_) tooltip_->onHoverEnd();
    };
    editor_ = new CodeForgeEditor({services_.theme, services_.timers}, std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);

    suggest_ = new CodeForgeAutoSuggestBox(
        {services_.theme, services_.timers, services_.clock}, *editor_,
        {.source = {.count = [this] { return static_cast<int>(options_.size()); },
                    .accepts =
                        [this](int item, const QString& query) {
                            // Matches anywhere in the name, ignoring case: the query "HO" finds
                            // "apiHost".
                            return options_[item].name.toLower().contains(query.toLower());
                        },
                    .buildRow = [this](int item, bool highlighted, QWidget* parent) -> QWidget* {
                        const RequestUrlOptionModel option = options_[item];
                        // The row's callback keeps the name, not the index, because an index may
                        // point to another variable once options_ is replaced.
                        return new VariableOptionRow(
                            option, highlighted, revealed_.value(option.name), VariableOptionRow::Look::code,
                            [this, name = option.name] {
                                // A name not in the map reads as false, so the first toggle
                                // reveals the value. Rows take this state when they are built,
                                // hence the rebuild.
                                revealed_[name] = !revealed_.value(name);
                                if (suggest_->dropdown()) suggest_->dropdown()->rebuild();
                            },
                            parent);
                    }},
         .nameOf = [this](int item) { return options_[item].name; },
         .onSelected = {},
         .visibility = &overlayVisible_});
    connect(&overlayVisible_, &ChangeFlag::changed, this, [this](bool shown) {
        // Revealing lasts as long as the list is shown; the next opening starts with every value
        // unrevealed.
        if (!shown) revealed_.clear();
    });
    connect(editor_, &CodeForgeEditor::contentOrCaretChanged, this, [this] {
        if (tooltip_) tooltip_->hideTooltip();
    });
    feed_ = new VariableOptionsFeed(this, services_, VariableOptionsFeed::Kind::code);
    connect(feed_, &VariableOptionsFeed::changed, this, [this] { optionsChanged(); });
    // Called once by hand to take over what the feed already holds. It uses feed_, suggest_ and
    // editor_, so it has to come after all three are created.
    optionsChanged();
}

EnvironmentVariableCodeForgeEditor::~EnvironmentVariableCodeForgeEditor() {
    // The suggestions report their list closed to `overlayVisible_` as they go, and their rows
    // read `options_`: they go before the members do.
    delete suggest_;
    suggest_ = nullptr;
    // The card holds a pointer to overlayVisible_. Left to the parent's child cleanup, it would be
    // destroyed after that member.
    delete tooltip_;
    tooltip_ = nullptr;
}

std::vector<TextDecoration> EnvironmentVariableCodeForgeEditor::decorate(QStringView line) const {
    std::vector<TextDecoration> out;
    const bool dark = services_.theme->isDark();
    for (const VariableReference& ref : findVariableReferences(line)) {
        // The colour depends on whether the name resolves, so a change of resolved_ needs
        // refreshDecorations() to show in lines already drawn.
        const auto colors = variableReferenceColors(classifyVariable(ref.name, resolved_), dark);
        out.push_back({ref.start, ref.length, colors.text, colors.background});
    }
    return out;
}

void EnvironmentVariableCodeForgeEditor::optionsChanged() {
    // Without a search service there is no search to fail, and the card is updated each time.
    const bool failed =
        services_.search && std::holds_alternative<EnvironmentVariablesFailure>(services_.search->state());
    options_ = feed_->options();
    resolved_ = feed_->resolvedNames();
    // After a failed search the card keeps what it had until the next successful merge.
    if (tooltip_ && !failed) tooltip_->updateState(resolved_, options_);
    // Comes after the assignment of options_, which the list's count, filter and rows read through
    // this object.
    suggest_->itemsChanged();
    editor_->refreshDecorations();
}

void EnvironmentVariableCodeForgeEditor::hovered(int offset, QPoint globalPosition) {
    // Built on the first hover from the current names and options; later changes reach it through
    // optionsChanged().
    if (!tooltip_)
        tooltip_ =
            new EnvironmentVariableTooltipController(this, *services_.timers, resolved_, &overlayVisible_, options_);
    // A reference never spans lines: the hovered line stands for the whole text.
    int lineStart = 0;
    const QString line = editor_->lineAt(offset, &lineStart);
    // The card gets a column in the line: offset 47 in a line starting at 40 becomes 7.
    tooltip_->onHover(line, offset - lineStart, globalPosition);
}

void EnvironmentVariableCodeForgeEditor::setCompletionEntries(std::vector<CodeCompletionEntry> entries) {
    // Emptying the entries keeps two lists from competing at the caret. They are not stored here,
    // so they come back with a later call made while the list is closed.
    if (suggest_ && suggest_->isOpen()) entries.clear();
    editor_->setCompletionEntries(std::move(entries));
}

}  // namespace tolvo
