#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "presentation/common/variable_options_feed.h"
#include "presentation/common/variable_sources.h"
#include "presentation/request/graphql_schema_bloc.h"
#include "presentation/request/request_tab_bloc.h"
#include "presentation/theme/themed.h"

class QComboBox;
class QLabel;
class QStackedWidget;

namespace tolvo {

class ActionTextButton;
class ButtonWidget;
class EnvironmentVariableCodeForgeEditor;
class GlyphView;
class GraphQLEditor;
class KeyValueTable;

// The Body sub-tab of a request tab: the body type, and the editor of that type (form rows,
// url-encoded rows, raw text in its format, a binary file, a GraphQL query with its schema).
// It renders the draft's body and sends every edit to the tab's state holder; besides its
// editors' texts it keeps only the GraphQL schema fetched for the tab.
class BodyScreen : public Themed<QWidget> {
public:
    struct Services {
        VariableInputServices inputs{};
        // The GraphQL body's introspection and the schemas every tab shares; none: no "Fetch Schema".
        GraphQLSchemaServices graphql{};
        // The platform's file dialog: the path chosen, none when cancelled. None: no file can be picked.
        std::function<std::optional<QString>(QWidget* context)> pickFile{};
    };

    BodyScreen(Services services, RequestTabBloc& bloc, QWidget* parent = nullptr);
    ~BodyScreen() override;

    // `reload`: the draft came from outside the editors, which then take its texts too.
    void render(const RequestTabState& state, bool reload);

    QComboBox* bodyTypePicker() const { return bodyType_; }
    QComboBox* rawModePicker() const { return rawMode_; }
    KeyValueTable* formDataTable() const { return formData_; }
    KeyValueTable* urlEncodedTable() const { return urlEncoded_; }
    ActionTextButton* addFormDataButton() const { return addFormData_; }
    ActionTextButton* addUrlEncodedButton() const { return addUrlEncoded_; }
    EnvironmentVariableCodeForgeEditor* rawBodyEditor() const { return rawBody_; }
    GraphQLEditor* graphqlEditor() const;
    ButtonWidget* binaryBrowseButton() const { return binaryBrowse_; }
    ButtonWidget* binaryChangeButton() const { return binaryChange_; }
    ButtonWidget* binaryRemoveButton() const { return binaryRemove_; }
    QLabel* binaryFileName() const { return binaryFileName_; }
    GraphQLSchemaBloc* schemaBloc() const { return schemaBloc_.get(); }
    ButtonWidget* fetchSchemaButton() const { return fetchSchema_; }
    GlyphView* schemaWarning() const { return schemaWarning_; }

    // The file dialog of the binary body and of form-data file rows, one at a time.
    std::optional<QString> pickFile(QWidget* context);

protected:
    void onThemeChanged() override;

private:
    QWidget* buildBinaryPage();
    void renderBinary();
    void renderRaw(const Body& body, bool reload);
    void renderGraphQL(const Body& body, bool reload);
    void renderSchema(const GraphQLSchemaState& state);

    Services services_;
    RequestTabBloc& bloc_;
    std::unique_ptr<GraphQLSchemaBloc> schemaBloc_;
    Subscription schemaSubscription_;
    bool rendering_ = false;
    bool pickingFile_ = false;

    QComboBox* bodyType_ = nullptr;
    QComboBox* rawMode_ = nullptr;
    QStackedWidget* bodyPages_ = nullptr;
    QWidget* rawPage_ = nullptr;
    EnvironmentVariableCodeForgeEditor* rawBody_ = nullptr;
    KeyValueTable* formData_ = nullptr;
    KeyValueTable* urlEncoded_ = nullptr;
    ActionTextButton* addFormData_ = nullptr;
    ActionTextButton* addUrlEncoded_ = nullptr;
    QStackedWidget* binaryPages_ = nullptr;
    QLabel* binaryFileName_ = nullptr;
    ButtonWidget* binaryBrowse_ = nullptr;
    ButtonWidget* binaryChange_ = nullptr;
    ButtonWidget* binaryRemove_ = nullptr;
    QWidget* graphqlPage_ = nullptr;
    QPointer<GraphQLEditor> graphql_;
    std::optional<Body> graphqlShownBody_;
    GlyphView* schemaWarning_ = nullptr;
    ButtonWidget* fetchSchema_ = nullptr;
};

}  // namespace tolvo
