#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "model/auth.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/oauth2_token_bloc.h"
#include "presentation/theme/themed.h"

class QLabel;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class GlyphView;
class TextLabel;

// The rows of the OAuth 2.0 form for a grant type, in the order shown (the grant type first).
std::vector<AuthFieldSpec> oauth2FieldsOf(OAuth2GrantType grant);

// The OAuth 2.0 editor: the fields of the record's grant type, and its access token, obtained
// from the token endpoint (client credentials, password) or through the browser (authorization
// code, PKCE). Like the other scheme editors it reports every change as a copy of the record with
// one field replaced, and a token obtained or cleared as a copy with the three token fields set;
// the host decides where the record goes (a request, a folder or a collection). The editor is
// used by every host, so it keeps the last record it reported or was given.
class OAuth2AuthSection : public Themed<QWidget> {
public:
    OAuth2AuthSection(VariableInputServices inputs, OAuth2TokenServices services, Auth record,
                      std::function<void(const Auth&)> onChanged, QWidget* parent = nullptr);
    ~OAuth2AuthSection() override;

    void setRecord(const Auth& record);
    const Auth& record() const { return record_; }

    OAuth2TokenBloc& bloc() { return *bloc_; }
    AuthFieldsEditor* fields() const { return fields_; }
    ButtonWidget* primaryButton() const { return primary_; }
    ButtonWidget* clearTokenButton() const { return clearToken_; }
    ButtonWidget* copyTokenButton() const { return copyToken_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* errorText() const { return errorText_; }
    QLabel* tokenText() const { return tokenText_; }

    // What the status pill reads for a record: "No token", "Token expired" or "Token available".
    static QString statusOf(const Auth& record, const Clock& clock);
    // The token as shown: its first 60 characters and "..." when longer.
    static QString shownToken(const std::string& token);

protected:
    void onThemeChanged() override;

private:
    void buildFields();
    void fieldsChanged(const Auth& changed);
    void report(const Auth& changed);
    void render(const OAuth2TokenState& state);
    void pressPrimary();
    bool usesBrowser() const;
    // What the token request resolves its fields with: the variables the fields colour.
    OAuth2Variables variablesInScope() const;

    VariableInputServices inputs_;
    Auth record_;
    std::function<void(const Auth&)> onChanged_;
    std::unique_ptr<OAuth2TokenBloc> bloc_;
    VariableOptionsFeed* feed_ = nullptr;
    Subscription subscription_;
    int written_ = 0;  // tokens of the holder already put into the record
    // The token button had the keyboard focus when it was disabled for its request: the section
    // holds it meanwhile and gives it back, so that it does not go on to the next control.
    bool refocusPrimary_ = false;
    OAuth2GrantType shownGrant_ = OAuth2GrantType::clientCredentials;

    QVBoxLayout* fieldsHost_ = nullptr;
    QPointer<AuthFieldsEditor> fields_;
    GlyphView* keyIcon_ = nullptr;
    TextLabel* tokenTitle_ = nullptr;
    GlyphView* errorIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* tokenBox_ = nullptr;
    QLabel* tokenText_ = nullptr;
    ButtonWidget* copyToken_ = nullptr;
    ButtonWidget* primary_ = nullptr;
    ButtonWidget* clearToken_ = nullptr;
};

}  // namespace tolvo
