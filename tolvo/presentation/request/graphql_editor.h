#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/timer.h"
#include "features/graphql/domain/graphql_autocomplete_provider.h"
#include "model/body.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/theme/themed.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tolvo {

class EnvironmentVariableCodeForgeEditor;
class GlyphButton;

// One completion the query editor offers: what the list shows and what a pick writes.
struct GraphQLCompletionItem {
    QString label;  // the suggestion's label, two spaces and its detail when it has one
    QString insertText;
    bool operator==(const GraphQLCompletionItem&) const = default;
};

// The text of a query with a field added, and where the caret goes after it.
struct InsertedField {
    QString text;
    int caret = 0;
};
InsertedField insertFieldIntoQuery(const QString& query, const QString& field);

// The fields of one root type as the schema explorer lists them.
struct SchemaExplorerSection {
    QString title;  // "Query", "Mutation" or "Subscription"
    std::vector<const GraphQLField*> fields;
};
// The sections with a root type that has fields; with a filter, only the fields whose name or
// type contains it (in any case), and only the sections left with a field.
std::vector<SchemaExplorerSection> schemaExplorerSections(const GraphQLSchema& schema, const QString& filter);

// The flyout content of the schema explorer: a search box and the fields of the root types;
// a click on a field hands its name on.
class SchemaExplorerContent : public Themed<QWidget> {
    Q_OBJECT

public:
    SchemaExplorerContent(std::shared_ptr<const GraphQLSchema> schema, std::function<void(const QString&)> onField,
                          QWidget* parent = nullptr);
    QLineEdit* search() const { return search_; }
    // The rows shown now, for each section its title as shown and its field names.
    std::vector<std::pair<QString, QStringList>> shown() const;
    QWidget* fieldRow(const QString& name) const;
    QLabel* emptyText() const { return empty_; }

protected:
    void onThemeChanged() override;

private:
    void render();

    std::shared_ptr<const GraphQLSchema> schema_;
    QAction* searchIcon_ = nullptr;
    std::function<void(const QString&)> onField_;
    QLineEdit* search_;
    QWidget* list_;
    QVBoxLayout* rows_;
    QLabel* empty_ = nullptr;
    std::vector<std::pair<QString, QStringList>> shown_;
};

// The GraphQL body: a query editor and a variables editor side by side, field completion from
// the fetched schema, a query formatter and the schema explorer. It takes its texts from the body
// when it is created; every change is reported 300 ms after it as the body with the query or the
// variables replaced.
class GraphQLEditor : public Themed<QWidget> {
public:
    GraphQLEditor(VariableInputServices inputs, Body body, std::function<void(const Body&)> onChanged,
                  QWidget* parent = nullptr);
    ~GraphQLEditor() override;

    // The base of the reports, and the schema of the completions and the explorer (none: neither).
    void setBody(const Body& body) { body_ = body; }
    void setSchema(std::shared_ptr<const GraphQLSchema> schema);

    EnvironmentVariableCodeForgeEditor* queryEditor() const { return query_; }
    EnvironmentVariableCodeForgeEditor* variablesEditor() const { return variables_; }
    GlyphButton* formatButton() const { return format_; }
    GlyphButton* explorerButton() const { return explorer_; }
    GlyphButton* showVariablesButton() const { return showVariables_; }
    GlyphButton* hideVariablesButton() const { return hideVariables_; }
    QWidget* variablesColumn() const { return variablesColumn_; }
    // What is wrong with the variables' text (it is not a JSON object), under their editor; hidden
    // while they are fine. Such variables stop the send.
    QLabel* variablesProblem() const { return variablesProblem_; }
    bool variablesHidden() const { return variablesHidden_; }
    const std::vector<GraphQLCompletionItem>& completionItems() const { return completions_; }
    // The open explorer flyout, if any.
    QFrame* explorerFlyout() const { return flyout_; }
    SchemaExplorerContent* explorerContent() const;

    void formatQuery();
    void openExplorer();
    void insertField(const QString& name);
    void setVariablesHidden(bool hidden);
    // A pick from the query editor's completion list: the word before the caret becomes the
    // item's text.
    void pickCompletion(int index);

protected:
    void onThemeChanged() override;

private:
    QWidget* buildQueryColumn();
    QWidget* buildVariablesColumn();
    void queryEdited(const QString& text);
    void variablesEdited(const QString& text);
    void report();
    void judgeVariables(const QString& text);
    void scheduleSuggestions();
    void computeSuggestions();

    VariableInputServices inputs_;
    Body body_;
    std::function<void(const Body&)> onChanged_;
    std::shared_ptr<const GraphQLSchema> schema_;
    std::vector<GraphQLCompletionItem> completions_;
    bool variablesHidden_ = false;
    bool loadingTexts_ = true;
    // The texts last reported: the editor keeps its own texts for as long as it lives.
    std::optional<std::string> reportedQuery_, reportedVariables_;
    std::unique_ptr<Timer> queryReport_, variablesReport_, suggestions_;

    EnvironmentVariableCodeForgeEditor* query_ = nullptr;
    EnvironmentVariableCodeForgeEditor* variables_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* variablesColumn_ = nullptr;
    QLabel* variablesProblem_ = nullptr;
    GlyphButton* format_ = nullptr;
    GlyphButton* explorer_ = nullptr;
    GlyphButton* showVariables_ = nullptr;
    GlyphButton* hideVariables_ = nullptr;
    QPointer<QFrame> flyout_;
};

}  // namespace tolvo
