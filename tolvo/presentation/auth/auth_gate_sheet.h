#pragma once

#include <QString>

#include <optional>

#include "core/broadcast_channel.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/widgets/dialogs.h"

class QLabel;
class QStackedWidget;

namespace tolvo {

class ButtonWidget;
class GlyphButton;

// What the local-mode user was about to do when the sheet asks them to sign in.
enum class AuthGateFeature { sync, workspaceExport };

struct AuthGateFeatureInfo {
    QString title;
    QString description;
    char32_t icon;
};
AuthGateFeatureInfo authGateFeatureInfo(AuthGateFeature feature);

enum class AuthGateSheetState { gate, login };
// "AuthGateSheetState.gate" or "AuthGateSheetState.login".
QString authGateSheetStateName(AuthGateSheetState state);

// An error line inside a sign-in form: nothing at all without a message.
class AuthInlineError : public Themed<QWidget> {
public:
    explicit AuthInlineError(QWidget* parent = nullptr);
    void setMessage(const std::optional<QString>& message);
    std::optional<QString> message() const { return message_; }

protected:
    void onThemeChanged() override;

private:
    void restyle();

    std::optional<QString> message_;
    QLabel* glyph_;
    QLabel* text_;
};

// The sign-in sheet of local mode: either first why an account is needed (the gate) or the
// sign-in form straight away. It follows the session and closes once a sign-in inside it ends
// signed in; a step that needs a page of its own (a mailed code, a password reset) closes the
// sheet and opens that page in the root navigator.
class AuthGateSheet : public ContentDialog {
public:
    static constexpr int kWideWidth = 1000;

    AuthGateSheet(AuthScreenDependencies deps, AuthGateFeature feature, bool startInLoginState, QWidget* parent);

    // Opens the sheet over `context`'s window and returns once it has closed.
    using ContentDialog::show;
    static void show(QWidget* context, AuthScreenDependencies deps, AuthGateFeature feature,
                     bool startInLoginState = false);
    static void showLogin(QWidget* context, AuthScreenDependencies deps);

    AuthGateSheetState sheetState() const { return state_; }
    bool isLoading() const { return loading_; }
    bool isBrowserSignIn() const { return browserSignIn_; }
    bool showsBranding() const;
    ButtonWidget* signInButton() const { return signIn_; }
    QWidget* notNowLink() const { return notNow_; }
    WorkOSAuthForm* form() const { return form_; }
    GlyphButton* closeButton() const { return close_; }
    AuthInlineError* inlineError() const { return error_; }
    QString titleText() const;

    void reject() override;

private:
    QWidget* buildGate();
    QWidget* buildLogin();
    void transitionToLogin();
    void dismiss();
    void handleClose();
    void onWorkOSState(const WorkOSAuthState& state);
    void onSession(const AuthState& previous, const AuthState& next);
    // Closes the sheet and runs `then` once the dialog is gone, over the root window.
    void closeThen(std::function<void(const AuthNavigator&)> then);
    void setMode(bool signUp);
    void refresh();

    AuthScreenDependencies deps_;
    AuthGateFeature feature_;
    AuthGateSheetState state_;
    bool loading_ = false;
    bool browserSignIn_ = false;
    QStackedWidget* pages_;
    ButtonWidget* signIn_ = nullptr;
    QWidget* notNow_ = nullptr;
    QWidget* login_ = nullptr;
    QWidget* branding_ = nullptr;
    WorkOSAuthForm* form_ = nullptr;
    GlyphButton* close_ = nullptr;
    AuthInlineError* error_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    AuthState lastSession_;
    Subscription workosSubscription_;
    Subscription sessionSubscription_;
};

}  // namespace tolvo
