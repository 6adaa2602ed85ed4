#pragma once

#include <QMetaType>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/auth/auth_frame.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/auth/email_verification_bloc.h"
#include "presentation/bloc/auth/org_invitation_bloc.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QGraphicsOpacityEffect;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

Q_DECLARE_METATYPE(tolvo::PendingInvitationAvailable)

namespace tolvo {

class AuthErrorBanner;
class ButtonWidget;
class GlyphView;
class OtpInputField;
class TextFieldWidget;

// What the start-up and account-step screens work with: the app-wide state holders and the root
// navigator. The e-mail verification and join-organization screens replace the current screen
// through `showEmailVerification` and `showJoinOrganization`.
struct AccountScreenDependencies {
    AuthBloc* auth = nullptr;  // required
    EmailVerificationBloc* emailVerification = nullptr;
    OrgInvitationBloc* orgInvitation = nullptr;
    CurrentWorkspaceBloc* currentWorkspace = nullptr;
    CurrentOrganizationBloc* currentOrganization = nullptr;
    OrganizationListBloc* organizations = nullptr;
    AuthNavigator navigator{};
    std::function<void(const QString& email)> showEmailVerification{};
    std::function<void(const PendingInvitationAvailable&)> showJoinOrganization{};
    TimerFactory* timers = nullptr;  // required: countdowns and notices
};

// "ada@example.com" → "ada*@example.com"; "al@x.io" → "a*@x.io"; an address without exactly one
// at sign stays as it is.
QString maskedEmailAddress(const QString& email);
// The resend link's text while it counts down: "Resend in 1:00", "Resend in 59s", "Resend code".
QString resendCountdownText(int seconds);
// The message for an invitation code the screen refuses before asking the backend, or none.
std::optional<QString> invitationCodeProblem(const QString& trimmedUpperCode);

// An indeterminate ring in the accent colour; it turns only while shown.
class SpinningRing : public Themed<QWidget> {
public:
    SpinningRing(int side, double stroke, QWidget* parent = nullptr);
    bool isSpinning() const { return spin_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double stroke_;
    int angle_ = 0;
    QVariantAnimation spin_;
};

// The gradient of the sign-in screens with its soft accent glows, behind whatever it holds.
class AuthGradientBackground : public Themed<QWidget> {
public:
    explicit AuthGradientBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Holds one card of a screen with steps; a new card fades in over 300 ms while sliding in from
// 3 % of its width to the right.
class StepTransition : public QWidget {
public:
    explicit StepTransition(QWidget* first, QWidget* parent = nullptr);
    void show(QWidget* next);
    QWidget* current() const { return current_; }
    bool isAnimating() const { return motion_.state() == QAbstractAnimation::Running; }

protected:
    void hideEvent(QHideEvent*) override;

private:
    void place(double t);

    QVBoxLayout* column_;
    QWidget* current_;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation motion_;
};

// ---- start-up

// The first screen: starts the session check once, shows the mark while it runs, and routes by
// the state the check ends in. Local mode is left to the application shell.
// A local database that cannot be opened is shown here with what is wrong and the ways on.
class SplashScreen : public Themed<QWidget> {
public:
    explicit SplashScreen(AccountScreenDependencies deps, QWidget* parent = nullptr);
    bool isEntering() const { return entrance_.state() == QAbstractAnimation::Running; }
    // The texts of a damaged local database: the panel's title and message.
    static QString problemTitle(const LocalModeFailed& failure);
    static QString problemMessage(const LocalModeFailed& failure);

private:
    void onSession(const AuthState& previous, const AuthState& state);
    void replace(const char* route);
    void buildProblem(QWidget* parent);
    void showProblem(const LocalModeFailed* failure);

    AccountScreenDependencies deps_;
    AuthState last_;
    QWidget* column_;
    QWidget* waiting_ = nullptr;  // the ring and "Initializing..."
    QWidget* problem_ = nullptr;
    QLabel* problemTitle_ = nullptr;
    QLabel* problemMessage_ = nullptr;
    ButtonWidget* problemFirst_ = nullptr;
    ButtonWidget* problemSecond_ = nullptr;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation entrance_;
    bool left_ = false;
    Subscription subscription_;
};

// The four steps of the work after a sign-in while it runs; it selects the workspace the work
// chose, finishes the sign-in once that workspace has loaded, and then leaves for "/home" or
// "/create-workspace".
class InitializationScreen : public Themed<QWidget> {
public:
    enum class StepLook { completed, current, pending };
    explicit InitializationScreen(AccountScreenDependencies deps, QWidget* parent = nullptr);

    InitializationPhase phase() const { return phase_; }
    StepLook stepLook(int index) const;
    bool selectionSent() const { return selectionSent_; }
    // The screen as it shows `phase` (the gallery).
    void showPhase(InitializationPhase phase);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void firstFrame();
    void checkSelection(const AuthenticatedInitializing& state);
    void onSession(const AuthState& state);
    void onWorkspace(const CurrentWorkspaceState& previous, const CurrentWorkspaceState& next);
    void replace(const char* route);
    void refreshSteps();

    AccountScreenDependencies deps_;
    InitializationPhase phase_ = InitializationPhase::starting;
    bool selectionSent_ = false;
    bool left_ = false;
    QWidget* column_;
    QWidget* titleBar_ = nullptr;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation fadeIn_;
    QVariantAnimation logoGrowth_;
    struct StepRow {
        QWidget* circle;
        QLabel* label;
        QWidget* connector;
    };
    std::vector<StepRow> steps_;
    CurrentWorkspaceState lastWorkspace_;
    Subscription authSubscription_;
    Subscription workspaceSubscription_;
};

// ---- e-mail verification

// The six-digit code mailed to a new account: verify it, have another mailed after a minute, or
// skip. Leaves once the session says where to go.
class EmailVerificationScreen : public Themed<QWidget> {
public:
    enum class Step { enterCode, success };
    static constexpr int kCountdownSeconds = 60;

    EmailVerificationScreen(AccountScreenDependencies deps, QString email, QWidget* parent = nullptr);
    ~EmailVerificationScreen() override;

    Step step() const { return step_; }
    int countdown() const { return countdown_; }
    bool isResending() const { return resending_; }
    bool showsCodeSent() const { return codeSent_; }
    AuthFormCard* card() const;
    OtpInputField* codeInput() const { return code_; }
    ButtonWidget* verifyButton() const { return verify_; }
    AuthLink* resendLink() const { return resend_; }
    QLabel* countdownLabel() const { return countdownLabel_; }
    QLabel* codeSentLabel() const { return codeSentLabel_; }
    AuthLink* skipLink() const { return skip_; }
    AuthErrorBanner* errorBanner() const { return banner_; }

    void verifyAction();
    void resendAction();
    void skipAction();

private:
    void startCountdown();
    void tick();
    void refresh();
    bool inProgress() const;
    void onVerification(const EmailVerificationState& state);
    void onSession(const AuthState& state);
    QWidget* buildEntry();
    QWidget* buildSuccess();

    AccountScreenDependencies deps_;
    QString email_;
    Step step_ = Step::enterCode;
    QString typed_;
    int countdown_ = kCountdownSeconds;
    std::unique_ptr<Timer> countdownTimer_;
    std::unique_ptr<Timer> codeSentTimer_;
    bool resending_ = false;
    bool codeSent_ = false;
    std::optional<std::string> lastError_;
    bool left_ = false;
    StepTransition* steps_;
    AuthFormCard* entryCard_;
    AuthFormCard* successCard_ = nullptr;
    AuthErrorBanner* banner_;
    OtpInputField* code_;
    ButtonWidget* verify_;
    QWidget* codeSentRow_;
    QLabel* codeSentLabel_;
    QWidget* promptRow_;
    SpinningRing* resendRing_;
    AuthLink* resend_;
    QLabel* countdownLabel_;
    AuthLink* skip_;
    Subscription verificationSubscription_;
    Subscription authSubscription_;
};

// ---- joining an organization

// The invitation waiting for a new account: its organization, role and expiry, the code field,
// join or skip; after a join, a welcome card that continues into the application.
class JoinOrganizationScreen : public Themed<QWidget> {
public:
    enum class Step { enterCode, success };

    JoinOrganizationScreen(AccountScreenDependencies deps, PendingInvitationAvailable invitation,
                           QWidget* parent = nullptr);

    Step step() const { return step_; }
    AuthFormCard* card() const;
    TextFieldWidget* codeField() const { return code_; }
    ButtonWidget* joinButton() const { return join_; }
    AuthLink* skipLink() const { return skip_; }
    ButtonWidget* continueButton() const { return continue_; }
    AuthErrorBanner* errorBanner() const { return banner_; }
    QLabel* expiryLabel() const { return expiry_; }
    QLabel* initialLabel() const { return initial_; }
    QLabel* memberLabel() const { return member_; }

    void joinAction();
    void skipAction();
    void continueAction();

private:
    bool joining() const;
    void refresh();
    void onInvitation(const OrgInvitationState& previous, const OrgInvitationState& next);
    void onSession(const AuthState& previous, const AuthState& next);
    void showSuccess();
    QWidget* buildEntry();
    QWidget* buildPanel(QWidget* parent);

    AccountScreenDependencies deps_;
    PendingInvitationAvailable invitation_;
    Step step_ = Step::enterCode;
    std::optional<std::string> lastError_;
    bool left_ = false;
    StepTransition* steps_;
    AuthFormCard* entryCard_;
    AuthFormCard* successCard_ = nullptr;
    AuthErrorBanner* banner_;
    TextFieldWidget* code_;
    ButtonWidget* join_;
    AuthLink* skip_;
    ButtonWidget* continue_ = nullptr;
    QLabel* initial_ = nullptr;
    QLabel* expiry_ = nullptr;
    GlyphView* expiryGlyph_ = nullptr;
    QLabel* member_ = nullptr;
    OrgInvitationState lastInvitation_;
    AuthState lastSession_;
    Subscription invitationSubscription_;
    Subscription authSubscription_;
};

}  // namespace tolvo
