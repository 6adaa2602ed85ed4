#pragma once

#include <QHash>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/auth/auth_resolver.h"
#include "core/events/event_buses.h"
#include "model/auth.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/request/oauth2_token_bloc.h"
#include "presentation/request/request_tab_bloc.h"
#include "presentation/theme/themed.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class GlyphView;
class WrappedText;
class InheritedAuthView;
class OAuth2AuthSection;

// The label of each scheme, in the order the selectors list them.
const std::vector<std::pair<AuthType, QString>>& authLabels();
QString authLabel(AuthType type);

// One row of a scheme's editor.
struct AuthFieldSpec {
    enum class Kind { plain, secret, choice };
    QString label;
    Kind kind = Kind::plain;
    QString hint{};                                          // plain and secret rows
    std::vector<std::pair<QString, std::string>> entries{};  // choice rows: caption, stored value
    std::string Auth::*field = nullptr;
    QString name;  // object name of the input
};

// The rows of the schemes edited as rows of fields (all but none, JWT, OAuth 2.0 and the
// inherited view); empty for the others.
const std::vector<AuthFieldSpec>& authFieldsOf(AuthType type);

// The editor of one scheme: its rows of fields over the `Auth` record it is given. Every change
// reports a copy of that record with one field replaced. A secret row is readable when its text
// begins with "{" (a variable reference), else hidden unless its own show toggle is on; the
// toggles are never stored. A new record re-syncs every row whose text differs from it, except
// the row being typed in when `keepFocusedRow` (the request's own authorization screen).
class AuthFieldsEditor : public Themed<QWidget> {
public:
    AuthFieldsEditor(VariableInputServices services, AuthType type, Auth record,
                     std::function<void(const Auth&)> onChanged, bool keepFocusedRow, QWidget* parent = nullptr);
    // The rows given instead of those of a scheme (OAuth 2.0 shows the rows of its grant type).
    AuthFieldsEditor(VariableInputServices services, std::vector<AuthFieldSpec> rows, Auth record,
                     std::function<void(const Auth&)> onChanged, bool keepFocusedRow, QWidget* parent = nullptr);

    void setRecord(const Auth& record);
    const Auth& record() const { return record_; }

    EnvironmentVariableSuggestBox* input(const QString& name) const { return inputs_.value(name); }
    QComboBox* choice(const QString& name) const { return choices_.value(name); }
    QToolButton* showToggle(const QString& name) const { return toggles_.value(name); }
    bool isShownInClear(const QString& name) const;

protected:
    void onThemeChanged() override;

private:
    void edited(const AuthFieldSpec& spec, const QString& text);
    void applySecretRule(const AuthFieldSpec& spec);

    VariableInputServices services_;
    std::vector<AuthFieldSpec> rows_;
    Auth record_;
    std::function<void(const Auth&)> onChanged_;
    bool keepFocusedRow_;
    QHash<QString, EnvironmentVariableSuggestBox*> inputs_;
    QHash<QString, QComboBox*> choices_;
    QHash<QString, QToolButton*> toggles_;
    QHash<QString, bool> shown_;
    bool syncing_ = false;
};

// The JWT scheme: algorithm, secret (Base64 or not), JSON payload, and the header the token
// goes out in, with a preview of the token these settings give.
class JwtAuthEditor : public Themed<QWidget> {
public:
    JwtAuthEditor(VariableInputServices services, Auth record, std::function<void(const Auth&)> onChanged,
                  QWidget* parent = nullptr);
    ~JwtAuthEditor() override;
    void setRecord(const Auth& record);
    // The token preview below the fields. A host may lay it out elsewhere (under the fields'
    // scrolling area, so that it stays whole); it goes with the editor wherever it is.
    QWidget* previewBox() const { return previewBox_; }

    QComboBox* algorithm() const { return algorithm_; }
    EnvironmentVariableSuggestBox* secret() const { return secret_; }
    QCheckBox* base64() const { return base64_; }
    QPlainTextEdit* payload() const { return payload_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QLineEdit* headerName() const { return headerName_; }
    QLineEdit* prefix() const { return prefix_; }
    WrappedText* preview() const { return preview_; }
    // Red with the errors, amber with the warnings in its tooltip; hidden when there are none.
    GlyphView* status() const { return status_; }
    ButtonWidget* copyTokenButton() const { return copyToken_; }
    ButtonWidget* copyHeaderButton() const { return copyHeader_; }

protected:
    void onThemeChanged() override;

private:
    void report(Auth changed);
    void applySecretRule();
    void renderPreview();
    void showAdvanced(bool open);

    Auth record_;
    std::function<void(const Auth&)> onChanged_;
    TimerFactory* timers_ = nullptr;
    QString token_;  // the token of the preview, empty when none can be made
    QComboBox* algorithm_;
    EnvironmentVariableSuggestBox* secret_;
    QCheckBox* base64_;
    QPlainTextEdit* payload_;
    QToolButton* advancedToggle_ = nullptr;
    QLineEdit* headerName_;
    QLineEdit* prefix_;
    QPointer<QWidget> previewBox_;
    GlyphView* previewIcon_ = nullptr;
    GlyphView* status_ = nullptr;
    WrappedText* preview_;
    ButtonWidget* copyToken_ = nullptr;
    ButtonWidget* copyHeader_ = nullptr;
    bool syncing_ = false;
};

// What the "Auth" sub-tab is built with.
struct AuthScreenServices {
    VariableInputServices inputs{};
    OAuth2TokenServices oauth2{};              // the OAuth 2.0 editor's token requests and browser
    std::shared_ptr<AuthResolver> resolver{};  // the inherited auth's source; none: a notice only
    CollectionEventBus* events = nullptr;      // the inherited view follows stored auth changes
};

// The "Auth" sub-tab: the scheme selector and the editor of the scheme in force. Picking
// another scheme starts it from a fresh record; nothing carries over between schemes.
class AuthorizationScreen : public Themed<QWidget> {
public:
    AuthorizationScreen(AuthScreenServices services, RequestTabBloc& bloc, QWidget* parent = nullptr);

    QComboBox* typePicker() const { return type_; }
    AuthFieldsEditor* fieldsEditor() const { return fields_; }
    JwtAuthEditor* jwtEditor() const { return jwt_; }
    OAuth2AuthSection* oauth2Editor() const { return oauth2_; }
    InheritedAuthView* inheritedView() const { return inherited_; }
    // The empty state of "No Auth" (or of an inherited auth without a resolver), and its title.
    QWidget* notice() const { return notice_; }
    QString noticeText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render(const RequestTabState& state);
    void rebuild(const Auth& auth);
    void limitEditorWidth();
    void placeJwtPreview();

    AuthScreenServices services_;
    RequestTabBloc& bloc_;
    Subscription subscription_;
    QHBoxLayout* header_;
    QComboBox* type_;
    QScrollArea* scroll_;
    QVBoxLayout* bodyColumn_;  // what scrolls: the editor, then the JWT preview in a short pane
    QWidget* content_;
    // Under the scrolling editor: the JWT token preview, whole, where the pane has room for it.
    QWidget* footer_;
    std::optional<bool> previewPinned_;  // where the JWT preview is; none before it is placed
    QWidget* notice_ = nullptr;
    AuthFieldsEditor* fields_ = nullptr;
    JwtAuthEditor* jwt_ = nullptr;
    OAuth2AuthSection* oauth2_ = nullptr;
    InheritedAuthView* inherited_ = nullptr;
    std::optional<AuthType> shownType_;
    bool rendering_ = false;
};

}  // namespace tolvo
