/*
 * Switches the application between the staging and production API servers and, where wired, offers
 * the tolvo-cli smoke tests. A click goes to choose(), which moves selected_, redraws the page and
 * asks for confirmation; a refusal restores the old value, a consent runs the callbacks for the
 * switch, for closing the settings and for signing out, in that order. render() derives the
 * checked button, the colours, the badge and the URL from selected_. The effects outside the page
 * go through the functions in services_.
 */
#include "presentation/widgets/settings/debug_settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/required.h"
#include "presentation/theme/colors.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

constexpr char32_t kDeveloperTools = 0xEC7A;

// Any value other than prod gets the staging colours, as it gets the staging name in displayName()
// and the staging button in option(). A third environment would need a case in all three.
QColor schemeColor(ApiEnvironment environment, bool dark) {
    return environment == ApiEnvironment::prod ? pick(dark, 0xFF6CCB5F, 0xFF107C10)
                                               : pick(dark, 0xFFE8A317, 0xFFD4920A);
}

// Formats a colour for a style sheet and ignores the alpha of the colour itself: 0xFF6CCB5F with
// 0.08 gives "rgba(108, 203, 95, 0.08)".
QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The returned layout has no parent yet; the caller must add it to another layout, which then owns
// it. The icon and the label belong to the given widget from the start.
QHBoxLayout* header(const QString& title, QWidget* parent, const QColor& accent) {
    auto* row = new QHBoxLayout;
    auto* icon = new GlyphView(kDeveloperTools, 18, parent);
    icon->setColor(accent);
    row->addWidget(icon);
    auto* text = new QLabel(title, parent);
    // A dynamic property that a style sheet can select on, so the look of the text is not set
    // here.
    text->setProperty("role", QStringLiteral("header"));
    row->addWidget(text);
    row->addStretch(1);
    return row;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

}  // namespace

QString DebugSettingsTab::displayName(ApiEnvironment environment) {
    return environment == ApiEnvironment::prod ? QStringLiteral("Production") : QStringLiteral("Staging");
}

// selected_ is read from the member because the parameter has already been moved from. This needs
// services_ to be declared before selected_ in the class.
DebugSettingsTab::DebugSettingsTab(DebugSettingsPageServices services, QWidget* parent)
    : Themed<QWidget>(parent), services_(std::move(services)), selected_(services_.current) {
    // These four are called without a test later on. runSmokeTests is optional and is tested where
    // its section is built.
    requireDependency(services_.baseUrlOf, "DebugSettingsTab", "the environments' base URLs");
    requireDependency(services_.switchEnvironment, "DebugSettingsTab", "the environment switch");
    requireDependency(services_.signOut, "DebugSettingsTab", "the sign-out");
    requireDependency(services_.closeSettings, "DebugSettingsTab", "a way to close the settings dialog");
    setObjectName(QStringLiteral("debugSettingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent: the scroll area takes ownership in setWidget() at the end of the
    // constructor.
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 8, 12);
    v->setSpacing(10);
    const QColor accent = theme().accentColor().normal;

    v->addLayout(header(QStringLiteral("API Environment"), body, accent));
    v->addWidget(caption(QStringLiteral("Switch between staging and production API servers. Changing the environment "
                                        "requires logging out."),
                         body));
    auto* label = new QLabel(QStringLiteral("Server Environment"), body);
    label->setProperty("role", QStringLiteral("title"));
    v->addWidget(label);
    auto* picker = new QHBoxLayout;
    picker->setSpacing(8);
    // This lambda hides the member function of the same name. It may capture by reference because
    // it is used only inside the constructor; the click handler outlives it and so captures by
    // value.
    auto option = [&](ApiEnvironment environment, const QString& id) {
        auto* b = new QPushButton(displayName(environment), body);
        b->setObjectName(id);
        b->setAccessibleName(displayName(environment));
        b->setProperty("chip", true);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        // The button never toggles itself: the page decides what is selected.
        connect(b, &QPushButton::clicked, this, [this, b, environment] {
            // Qt flips a checkable button before it emits clicked, so this puts the mark back. A
            // click on the selected button would uncheck it; here it is checked again, and
            // choose() then returns at once. For the other button, the mark is removed and then
            // set by render().
            b->setChecked(environment == selected_);
            choose(environment);
        });
        picker->addWidget(b, 1);
        return b;
    };
    staging_ = option(ApiEnvironment::staging, QStringLiteral("environmentStaging"));
    production_ = option(ApiEnvironment::prod, QStringLiteral("environmentProduction"));
    v->addLayout(picker);

    card_ = new QFrame(body);
    // render() uses this name in its style sheet selector. QLabel derives from QFrame, so a rule
    // for QFrame alone would also draw the card's border around the labels inside.
    card_->setObjectName(QStringLiteral("environmentInfoCard"));
    auto* cv = new QVBoxLayout(card_);
    cv->setContentsMargins(12, 10, 12, 10);
    cv->setSpacing(6);
    auto* badgeRow = new QHBoxLayout;
    badge_ = new QLabel(card_);
    badge_->setObjectName(QStringLiteral("environmentBadge"));
    badgeRow->addWidget(badge_);
    badgeRow->addStretch(1);
    cv->addLayout(badgeRow);
    auto* urlCaption = new QLabel(QStringLiteral("API Base URL"), card_);
    urlCaption->setProperty("role", QStringLiteral("caption"));
    cv->addWidget(urlCaption);
    url_ = new QLabel(card_);
    url_->setObjectName(QStringLiteral("environmentBaseUrl"));
    url_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    url_->setStyleSheet(QStringLiteral("font-family: 'Cascadia Code', monospace;"));
    cv->addWidget(url_);
    v->addWidget(card_);

    if (services_.runSmokeTests) {
        v->addSpacing(14);
        v->addLayout(header(QStringLiteral("tolvo-cli Integration"), body, accent));
        v->addWidget(caption(QStringLiteral("The smoke tests check that the tolvo-cli shipped with the application can "
                                            "be started and answers: they run its version option, a cURL export and "
                                            "a tiny git export."),
                             body));
        smoke_ = new ButtonWidget({.text = QStringLiteral("Run smoke tests"),
                                   .onPressed = [this] { services_.runSmokeTests(this); },
                                   .variant = ButtonVariant::secondary,
                                   .size = ButtonSize::small},
                                  body);
        smoke_->setObjectName(QStringLiteral("runSmokeTests"));
        smoke_->setAccessibleName(QStringLiteral("Run smoke tests"));
        v->addWidget(smoke_, 0, Qt::AlignLeft);
    }
    v->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Sets the style sheet and draws the first state. It has to be the last step, since render()
    // uses the buttons, card, badge and URL label without checking them. Called from a
    // constructor, it runs this class's own version.
    onThemeChanged();
}

QPushButton* DebugSettingsTab::option(ApiEnvironment environment) const {
    return environment == ApiEnvironment::prod ? production_ : staging_;
}

// Takes the target as a parameter and looks up that environment's URL, so the user sees the new
// address before anything is switched.
QString DebugSettingsTab::confirmationText(ApiEnvironment environment) const {
    return QStringLiteral("Switching to ") + displayName(environment) +
           QStringLiteral(
               " requires logging out to clear cached data. You will need to log in again after the "
               "switch.\n\nNew API URL: ") +
           QString::fromStdString(services_.baseUrlOf(environment));
}

void DebugSettingsTab::choose(ApiEnvironment environment) {
    // Choosing the current environment again must not ask for a logout.
    if (environment == selected_) return;
    const ApiEnvironment previous = selected_;
    // The selection moves before the question, so the page behind the dialog already shows the
    // target's badge and URL. That is why the old value is kept for a refusal.
    selected_ = environment;
    render();
    bool confirmed = false;
    // The handler writes to a local variable by reference, which relies on show() returning only
    // after the dialog has closed. Closing it in any way other than the positive button leaves
    // confirmed false.
    CommonActionDialog::show(this, {.title = QStringLiteral("Logout Required"),
                                    .message = confirmationText(environment),
                                    .positiveButtonText = QStringLiteral("Logout & Switch"),
                                    .onPositivePressed = [&confirmed] { confirmed = true; },
                                    .barrierDismissible = false});
    if (!confirmed) {
        selected_ = previous;
        render();
        return;
    }
    // The page goes away with the dialog: take what the last steps need first.
    auto services = services_;
    // By the time of the sign-out the environment has been switched and the settings have been
    // told to close. From closeSettings() on, only the local copy may be used, no member of the
    // page.
    services.switchEnvironment(environment);
    services.closeSettings();
    services.signOut();
}

// The page's style sheet covers its children, but the card and the badge have sheets of their own
// with colours that depend on the theme, so render() must run as well.
void DebugSettingsTab::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    setStyleSheet(settingsStyleSheet(theme()));
    render();
}

void DebugSettingsTab::render() {
    const bool dark = isDarkTheme();
    // Both buttons are set on each call, so at most one is checked. Setting the mark from code
    // does not emit clicked, so this cannot lead back into choose().
    staging_->setChecked(selected_ == ApiEnvironment::staging);
    production_->setChecked(selected_ == ApiEnvironment::prod);
    const QColor scheme = schemeColor(selected_, dark);
    // Fill and border share one colour and differ only in opacity, 0.08 against 0.3, so the card
    // takes on the tint of the selected environment.
    card_->setStyleSheet(QStringLiteral("QFrame#environmentInfoCard { background: %1; border: 1px solid %2; "
                                        "border-radius: 6px; }")
                             .arg(rgba(scheme, 0.08), rgba(scheme, 0.3)));
    badge_->setText(QStringLiteral("\u25CF  ") + displayName(selected_).toUpper());
    badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; font-weight: 700; letter-spacing: 0.5px; "
                                         "padding: 2px 8px; border-radius: 4px;")
                              .arg(scheme.name(), rgba(scheme, 0.15)));
    // Looked up for selected_ on every redraw, so a refused switch brings the earlier address back
    // without extra code.
    url_->setText(QString::fromStdString(services_.baseUrlOf(selected_)));
}

}  // namespace tolvo
