#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/debounced_async_saver.h"
#include "presentation/common/bloc/variable_scope_bloc.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/request/oauth2_token_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/tree/node_auth_bloc.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tolvo {

class AuthFieldsEditor;
class InheritedAuthView;
class JwtAuthEditor;
class OAuth2AuthSection;
class TextLabel;

struct NodeAuthPageDependencies {
    NodeAuthHolder* holder = nullptr;      // required: the node tab's auth holder
    TimerFactory* timers = nullptr;        // required: the pause after typing
    CollectionEventBus* events = nullptr;  // the inherited view follows stored auth changes
    VariableInputServices inputs{};        // the scheme editors' inputs
    VariableScopeDependencies scope{};     // the node's variables offered to those inputs
    OAuth2TokenServices oauth2{};          // the OAuth 2.0 editor's token requests and browser
};

// The "Authentication" page of a collection or folder tab: the scheme selector and the editor
// of the chosen scheme, stored by itself (a scheme choice at once, typing once it rests for
// 300 ms, whatever is pending when the page closes). The values of every scheme live side by
// side, so switching back within one opening brings back what was typed. A state of the
// holder that merely echoes one of the page's own stores is not adopted, so typing done
// while a store was under way is kept; an auth stored elsewhere is.
class NodeAuthPage : public Themed<QWidget> {
public:
    NodeAuthPage(std::int64_t nodeId, NodeAuthPageDependencies deps, QWidget* parent = nullptr);
    ~NodeAuthPage() override;

    AuthType selectedType() const { return selected_; }
    QComboBox* typePicker() const { return picker_; }
    AuthFieldsEditor* fieldsEditor() const { return fields_; }
    JwtAuthEditor* jwtEditor() const { return jwt_; }
    OAuth2AuthSection* oauth2Editor() const { return oauth2_; }
    TextLabel* notice() const { return notice_; }
    InheritedAuthView* inheritedView() const { return inherited_; }

    // The record the page's values give for the selected scheme.
    Auth build() const;

protected:
    // The scheme selector and the editors' drop-downs and check boxes in the theme's colours (the
    // platform draws them light in either theme).
    void onThemeChanged() override;

private:
    void adopt(const Auth& auth);
    void choose(AuthType type);
    void edited(const Auth& reported);
    void store();
    void react();
    void rebuild();
    void showPickerChoice();
    std::vector<AuthType> offered() const;

    std::int64_t nodeId_;
    NodeAuthPageDependencies deps_;
    AuthType selected_;
    Auth values_;                    // Basic, Bearer, API key and JWT values
    std::map<AuthType, Auth> held_;  // the whole record of every other scheme
    std::optional<std::string> lastStored_;
    std::deque<std::string> inFlight_;  // stores whose echo has not come back yet
    // The holder's auth as this page last saw it: a state that carries the same auth (its
    // inheritance chain arriving, a load that ends after a store) brings nothing new.
    std::optional<std::string> lastSeen_;
    std::unique_ptr<DebouncedAsyncSaver> saver_;
    Subscription subscription_;

    QComboBox* picker_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QPointer<QWidget> editor_;
    AuthFieldsEditor* fields_ = nullptr;
    JwtAuthEditor* jwt_ = nullptr;
    OAuth2AuthSection* oauth2_ = nullptr;
    TextLabel* notice_ = nullptr;
    InheritedAuthView* inherited_ = nullptr;
    bool rendering_ = false;
};

}  // namespace tolvo
