/*
 * Builds the settings page for AI access: approval switches, audit retention, server status and
 * one setup section for each of three clients. User actions become events for the bloc, and its
 * state comes back through render(), which rewrites every changing part of the page. A repeating
 * timer also calls render(), because the server port, the bridge and the client folders are looked
 * up there and are not read from the bloc's state. The constructor must finish the widgets before
 * it subscribes, starts the timer and asks for the settings to be loaded.
 */
#include "presentation/widgets/settings/ai_integration_page.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/required.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

// Row i of the retention box stands for kRetentions[i] days. The rows, the change handler and
// render() all rely on this order, and render() falls back to row 2, so a new entry before 7 would
// change the fallback.
constexpr std::array<std::int64_t, 5> kRetentions{1, 3, 7, 14, 30};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString pathText(const std::filesystem::path& p) {
    return q(p.string());
}

// The button has no action yet; render() supplies onPressed later through its props. The caption
// doubles as the accessible name.
ButtonWidget* button(const QString& text, const QString& id, ButtonVariant variant, QWidget* parent) {
    auto* b = new ButtonWidget({.text = text, .variant = variant, .size = ButtonSize::small}, parent);
    b->setObjectName(id);
    b->setAccessibleName(text);
    return b;
}

// Gives an empty, wrapping label whose text the user can select, such as a path. The constructor
// or render() fills it.
QLabel* line(const QString& id, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(id);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

// The string is static, so the returned reference stays valid after the call.
const QString& AiIntegrationSettingsTab::confirmationText() {
    // Automatic approval lets through every action that is not always confirmed: creating and
    // updating, and sending requests and running them again as well.
    static const QString text = QStringLiteral(
        "When enabled, AI assistants can create and update requests and collections, send requests and re-run "
        "them without confirmation dialogs.\n\nDelete operations and arbitrary HTTP requests (send_curl) will still "
        "require your approval.\n\nOnly enable this if you trust the AI assistant.");
    return text;
}

AiIntegrationSettingsTab::AiIntegrationSettingsTab(AiIntegrationPageServices services, QWidget* parent)
    : Themed<QWidget>(parent), services_(std::move(services)) {
    // createTimer() below is called through this pointer, so a missing factory has to be caught
    // first. The serverPort, toolCount and copyToClipboard functions may be empty and are tested
    // where they are used.
    requireDependency(services_.timers, "AiIntegrationSettingsTab", "a timer factory");
    setObjectName(QStringLiteral("aiIntegrationPage"));
    // Made before the widgets, because their handlers and render() use the bloc without a null
    // test.
    bloc_ = std::make_unique<AiIntegrationBloc>(services_.paths, services_.run);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet; setWidget() further down hands it to the scroll area, which then owns it.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 12);
    column->setSpacing(24);

    auto* security = section(QStringLiteral("Security Settings"), {}, 0xE72E, column);
    // section() gives each box a QVBoxLayout, which makes this cast valid. It is needed because
    // addLayout() is not part of QLayout.
    auto* sv = static_cast<QVBoxLayout*>(security->layout());
    // Adds a title and caption on the left and a switch on the right, and returns the switch for
    // the caller to connect. It captures by reference, so it must not be kept beyond the
    // constructor.
    auto toggleRow = [&](const QString& label, const QString& caption, const QString& id) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(label, security);
        title->setProperty("role", QStringLiteral("title"));
        texts->addWidget(title);
        auto* cap = new QLabel(caption, security);
        cap->setProperty("role", QStringLiteral("caption"));
        cap->setWordWrap(true);
        texts->addWidget(cap);
        row->addLayout(texts, 1);
        auto* t = new ToggleSwitch(security);
        t->setObjectName(id);
        t->setAccessibleName(label);
        row->addWidget(t);
        sv->addLayout(row);
        return t;
    };
    actions_ = toggleRow(QStringLiteral("Auto-approve AI Actions"),
                         QStringLiteral("Skip confirmation dialogs for AI tool calls (delete operations always require "
                                        "confirmation)"),
                         QStringLiteral("autoApproveActionsSwitch"));
    // toggled also fires when render() calls setChecked(), and the rendering_ test stops that from
    // becoming a new event or opening the dialog.
    connect(actions_, &QAbstractButton::toggled, this, [this](bool on) {
        if (rendering_) return;
        if (on)
            confirmAutoApprove();
        else
            bloc_->add(AutoApproveActionsChanged{false});
        // The switch has already flipped when this handler runs. If the user cancels the dialog,
        // the state still says off, and this call puts the switch back.
        render();
    });
    badge_ = line(QStringLiteral("autoApproveBadge"), security);
    sv->addWidget(badge_);
    connections_ = toggleRow(QStringLiteral("Auto-approve Agent Connections"),
                             QStringLiteral("Allow new AI clients to connect without a permission prompt"),
                             QStringLiteral("autoApproveConnectionsSwitch"));
    // Takes effect without a dialog, in both directions; the same guard keeps render() from
    // sending events.
    connect(connections_, &QAbstractButton::toggled, this, [this](bool on) {
        if (!rendering_) bloc_->add(AutoApproveConnectionsChanged{on});
    });

    auto* audit = section(QStringLiteral("Audit Retention"),
                          QStringLiteral("How long to keep MCP audit logs on this device. Older entries are pruned "
                                         "automatically. Regardless of the chosen window, the store is also capped at "
                                         "10,000 rows."),
                          0xE81C, column);
    auto* ar = new QHBoxLayout;
    auto* rt = new QVBoxLayout;
    auto* rl = new QLabel(QStringLiteral("Retention window"), audit);
    rl->setProperty("role", QStringLiteral("title"));
    rt->addWidget(rl);
    auto* rc = new QLabel(
        QStringLiteral("Entries older than the selected window are deleted on the next hourly cleanup."), audit);
    rc->setProperty("role", QStringLiteral("caption"));
    rc->setWordWrap(true);
    rt->addWidget(rc);
    ar->addLayout(rt, 1);
    retention_ = new QComboBox(audit);
    FocusRing::attach(retention_);
    retention_->setObjectName(QStringLiteral("auditRetentionBox"));
    retention_->setAccessibleName(QStringLiteral("Retention window"));
    for (auto days : kRetentions)
        retention_->addItem(days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days"));
    // activated fires only for a choice made by the user, not for setCurrentIndex(), so this
    // handler needs no rendering_ test.
    connect(retention_, &QComboBox::activated, this,
            [this](int i) { bloc_->add(AuditRetentionChanged{kRetentions[static_cast<std::size_t>(i)]}); });
    ar->addWidget(retention_);
    static_cast<QVBoxLayout*>(audit->layout())->addLayout(ar);

    auto* server = section(QStringLiteral("MCP Server"),
                           QStringLiteral("Starts automatically when you log in and open a workspace. AI clients "
                                          "connect through this server."),
                           0xE968, column);
    server_ = line(QStringLiteral("mcpServerStatus"), server);
    server_->setProperty("role", QStringLiteral("title"));
    server->layout()->addWidget(server_);
    toolCount_ = line(QStringLiteral("mcpToolCount"), server);
    toolCount_->setProperty("role", QStringLiteral("caption"));
    server->layout()->addWidget(toolCount_);

    struct ClientSpec {
        AiClient client;
        QString title, caption, addLabel, id;
    };
    const std::array<ClientSpec, 3> clients{{
        {AiClient::claudeCode, QStringLiteral("Claude Code Setup"),
         QStringLiteral("Register Tolvo as an MCP server in Claude Code. The bundled bridge connects Claude Code over "
                        "STDIO to the HTTP server above."),
         QStringLiteral("Add to Claude Code"), QStringLiteral("claudeCode")},
        {AiClient::claudeDesktop, QStringLiteral("Claude Desktop Setup"),
         QStringLiteral("Register Tolvo with Claude Desktop. Uses the same STDIO bridge as Claude Code and merges "
                        "safely into your existing claude_desktop_config.json."),
         QStringLiteral("Add to Claude Desktop"), QStringLiteral("claudeDesktop")},
        {AiClient::cursor, QStringLiteral("Cursor Setup"),
         QStringLiteral("Register Tolvo with Cursor. Cursor starts the same STDIO bridge, which finds the server's "
                        "current port by itself."),
         QStringLiteral("Add to Cursor"), QStringLiteral("cursor")},
    }};
    for (const auto& spec : clients) {
        // The enum value is the index into detection_, add_, copy_ and result_. render() casts 0,
        // 1 and 2 back to clients, so the enum must keep exactly that range. The order of the
        // specs only decides the order on the page.
        const int i = static_cast<int>(spec.client);
        auto* box = section(spec.title, spec.caption, 0xE99A, column);
        // Object names are the client id plus a suffix, for example "claudeCodeDetection" or
        // "cursorAdd".
        detection_[i] = line(spec.id + QStringLiteral("Detection"), box);
        box->layout()->addWidget(detection_[i]);
        auto* buttons = new QHBoxLayout;
        add_[i] = button(spec.addLabel, spec.id + QStringLiteral("Add"), ButtonVariant::primary, box);
        copy_[i] =
            button(QStringLiteral("Copy config JSON"), spec.id + QStringLiteral("Copy"), ButtonVariant::secondary, box);
        buttons->addWidget(add_[i]);
        buttons->addWidget(copy_[i]);
        buttons->addStretch(1);
        static_cast<QVBoxLayout*>(box->layout())->addLayout(buttons);
        result_[i] = line(spec.id + QStringLiteral("Result"), box);
        box->layout()->addWidget(result_[i]);
        // The hint text is fixed here, and render() shows it only while no server port is known.
        // Claude Desktop has no such hint.
        if (spec.client == AiClient::claudeCode) {
            codeHint_ = line(QStringLiteral("claudeCodeHint"), box);
            codeHint_->setText(
                QStringLiteral("Start the MCP server above before Claude Code tries to connect, "
                               "otherwise the bridge will wait up to 30\u00a0s and fail."));
            box->layout()->addWidget(codeHint_);
        }
        if (spec.client == AiClient::cursor) {
            cursorHint_ = line(QStringLiteral("cursorHint"), box);
            cursorHint_->setText(
                QStringLiteral("Start the MCP server above before Cursor tries to connect, "
                               "otherwise the bridge will wait up to 30\u00a0s and fail."));
            box->layout()->addWidget(cursorHint_);
        }
    }
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    // The listener ignores the state it is handed, since render() reads the current one from the
    // bloc. Timer and theme changes can therefore use the same function.
    subscription_ = bloc_->listen([this](const AiIntegrationState&) { render(); });
    // Looks every 2 seconds for changes that send no event here, such as a started server or a
    // newly installed client.
    refresh_ = services_.timers->createTimer(TimerMode::repeating, [this] { render(); });
    refresh_->start(std::chrono::seconds(2));
    // Sets the style sheet and does the first full render, so it comes after the last widget is
    // made.
    onThemeChanged();
    // Comes last, so the listener is in place when the loaded settings change the state.
    bloc_->add(AiSettingsLoadRequested{});
}

AiIntegrationSettingsTab::~AiIntegrationSettingsTab() = default;

// Adds a box with a header row and an optional caption to the column and returns it. Callers
// append to its layout and may rely on that being a QVBoxLayout. The box is created without a
// parent and gets one when the column's layout takes it in.
QWidget* AiIntegrationSettingsTab::section(const QString& title, const QString& caption, char32_t icon,
                                           QVBoxLayout* column) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* g = new GlyphView(icon, 16, box);
    g->setColor(theme().accentColor().normal);
    header->addWidget(g);
    auto* t = new QLabel(title, box);
    t->setProperty("role", QStringLiteral("header"));
    header->addWidget(t, 1);
    v->addLayout(header);
    if (!caption.isEmpty()) {
        auto* c = new QLabel(caption, box);
        c->setWordWrap(true);
        c->setStyleSheet(
            QStringLiteral("color: %1;").arg(settingsStatusColor(SettingsStatus::neutral, isDarkTheme()).name()));
        v->addWidget(c);
    }
    column->addWidget(box);
    return box;
}

// The status lines and the badge carry colours of their own, computed from the theme, so a new
// style sheet alone is not enough and render() has to run as well.
void AiIntegrationSettingsTab::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    setStyleSheet(settingsStyleSheet(theme()));
    render();
}

// Reads the answer from a local that the button handler sets by reference, so it depends on show()
// returning only once the dialog is closed. Any way out other than Enable leaves the flag false
// and sends no event.
void AiIntegrationSettingsTab::confirmAutoApprove() {
    bool enable = false;
    CommonActionDialog::show(this, {.title = QStringLiteral("Enable Auto-Approve?"),
                                    .message = confirmationText(),
                                    .positiveButtonText = QStringLiteral("Enable"),
                                    .onPositivePressed = [&enable] { enable = true; }});
    if (enable) bloc_->add(AutoApproveActionsChanged{true});
}

// Puts the client's config snippet on the clipboard and names the file it belongs in. Nothing is
// written to that file here.
void AiIntegrationSettingsTab::copy(AiClient client) {
    std::string text;
    std::filesystem::path target;
    switch (client) {
        case AiClient::claudeCode:
            text = bloc_->claudeCode().configSnippet();
            target = bloc_->claudeCode().claudeCodeConfigPath();
            break;
        case AiClient::claudeDesktop:
            text = bloc_->claudeDesktop().configSnippet();
            target = bloc_->claudeDesktop().configFilePath();
            break;
        case AiClient::cursor:
            text = bloc_->cursor().configSnippet();
            target = bloc_->cursor().configFilePath();
            break;
    }
    // A clipboard function given by the services takes precedence; the system clipboard is used
    // only when there is none.
    if (services_.copyToClipboard)
        services_.copyToClipboard(q(text));
    else
        QGuiApplication::clipboard()->setText(q(text));
    // The notice goes through the bloc instead of straight into the label, because the next
    // render() would overwrite a text set directly. The final false marks it as no error.
    bloc_->add(AiClientMessageShown{
        client, "Config copied. Paste into " + target.string() + " (merge with any existing \"mcpServers\" entry).",
        false});
}

// Redraws from the bloc's state and from fresh lookups, and can be called at any time and any
// number of times. It runs at least every 2 seconds, so whatever is added here should be cheap and
// must not send events.
void AiIntegrationSettingsTab::render() {
    // Without the first Add button the page is not built yet, and the widgets used below cannot be
    // relied on.
    if (!add_[0]) return;
    const auto& s = bloc_->state();
    const bool dark = isDarkTheme();
    const auto color = [dark](SettingsStatus st) { return settingsStatusColor(st, dark).name(); };
    // setChecked() emits toggled whenever the value differs, so the flag must cover both calls
    // below. Without it, loading a stored "on" would open the confirmation dialog.
    rendering_ = true;
    actions_->setVisible(!s.loading);
    connections_->setVisible(!s.loading);
    retention_->setVisible(!s.loading);
    actions_->setChecked(s.autoApproveActions);
    connections_->setChecked(s.autoApproveConnections);
    const auto at = std::ranges::find(kRetentions, s.retentionDays);
    // A stored 14 selects row 3. A number that is not in the list, such as 10, shows row 2, 7
    // days, while the stored setting stays as it is.
    retention_->setCurrentIndex(at == kRetentions.end() ? 2 : static_cast<int>(at - kRetentions.begin()));
    rendering_ = false;
    if (s.autoApproveActions) {
        badge_->setText(QStringLiteral("⚠ AI can modify collections and requests without asking. Use with caution."));
        badge_->setStyleSheet(
            QStringLiteral("QLabel { background: #FFF4CE; border: 1px solid rgba(232,168,0,80); "
                           "color: #8A6500; border-radius: 6px; padding: 8px; }"));
    } else {
        const QColor ok = settingsStatusColor(SettingsStatus::success, dark);
        badge_->setText(QStringLiteral("Each AI action requires your approval through a confirmation dialog"));
        // Each arg() call fills the lowest marker still left, so the calls must stay in the order
        // fill, red, green, blue, text colour.
        badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid rgba(%2,%3,%4,80); color: %5; "
                                             "border-radius: 6px; padding: 8px; }")
                                  .arg(pick(dark, 0xFF0D4A2D, 0xFFE8F5E8).name())
                                  .arg(ok.red())
                                  .arg(ok.green())
                                  .arg(ok.blue())
                                  .arg(ok.name()));
    }
    // No port function and a function that returns no port are treated alike: the server shows as
    // stopped.
    const auto port = services_.serverPort ? services_.serverPort() : std::nullopt;
    if (port) {
        server_->setText(QStringLiteral("Ready — 127.0.0.1:") + QString::number(*port));
        server_->setStyleSheet(QStringLiteral("color: %1;").arg(color(SettingsStatus::success)));
        toolCount_->setText(QString::number(services_.toolCount ? services_.toolCount() : 0) +
                            QStringLiteral(" tool(s) registered"));
    } else {
        server_->setText(QStringLiteral("Server stopped"));
        server_->setStyleSheet(QStringLiteral("color: %1;").arg(color(SettingsStatus::neutral)));
    }
    // The count is hidden without a port, so the text left from an earlier run is not seen. The
    // two hints below do the opposite and appear only while the server is stopped.
    toolCount_->setVisible(port.has_value());
    codeHint_->setVisible(!port);
    cursorHint_->setVisible(!port);
    codeHint_->setStyleSheet(QStringLiteral("color: %1;").arg(color(SettingsStatus::neutral)));
    cursorHint_->setStyleSheet(QStringLiteral("color: %1;").arg(color(SettingsStatus::neutral)));

    // Asked through the Claude Code service, but the answer counts for all three clients, since
    // they share one bridge.
    const bool bridge = bloc_->claudeCode().bridgeExists();
    const auto bridgePath = pathText(bloc_->paths().bridge);
    // Writes one client's detection line: a tick in the success colour when it was found, a
    // warning in the error colour when not.
    const auto show = [&](AiClient c, bool present, const QString& found, const QString& missing) {
        auto* l = detection_[static_cast<int>(c)];
        l->setText(present ? QStringLiteral("✓ ") + found : QStringLiteral("⚠ ") + missing);
        l->setStyleSheet(
            QStringLiteral("color: %1;").arg(color(present ? SettingsStatus::success : SettingsStatus::error)));
    };
    show(AiClient::claudeCode, bridge, QStringLiteral("Bridge found: ") + bridgePath,
         QStringLiteral("Bridge NOT found at ") + bridgePath + QStringLiteral(" — rebuild to install."));
    const auto desktopPath = pathText(bloc_->claudeDesktop().configFilePath());
    const bool desktop = bloc_->claudeDesktop().isInstalled();
    show(AiClient::claudeDesktop, desktop, QStringLiteral("Claude Desktop config folder found: ") + desktopPath,
         QStringLiteral("Claude Desktop not detected (no folder at ") + desktopPath +
             QStringLiteral("). Install and launch Claude Desktop once, then retry."));
    const auto cursorPath = pathText(bloc_->cursor().configFilePath());
    const bool cursor = bloc_->cursor().isInstalled();
    show(AiClient::cursor, cursor, QStringLiteral("Cursor config folder found: ") + cursorPath,
         QStringLiteral("Cursor not detected (no folder at ") + cursorPath +
             QStringLiteral("). Install and launch Cursor once, then retry."));

    // Every client starts the bridge; Cursor is added once its folder exists and the server runs.
    const std::array<bool, 3> canAdd{bridge, bridge && desktop, bridge && cursor && port.has_value()};
    // Copying needs only the bridge, so a snippet can be taken before the client is installed or
    // the server runs. With the bridge and Cursor's folder present but the server stopped, Cursor
    // can be copied but not added.
    const std::array<bool, 3> canCopy{bridge, bridge, bridge};
    for (int i = 0; i < 3; ++i) {
        const auto client = static_cast<AiClient>(i);
        const auto& section = s.client(client);
        // Starts from the button's present props, so caption, variant and size survive and only
        // the loading mark and the action change.
        auto props = add_[i]->props();
        props.isLoading = section.busy;
        // An empty function takes the action away. The lambda holds the client by value, because
        // the loop variable is gone by the time the button is pressed.
        props.onPressed = canAdd[i]
                              ? std::function<void()>([this, client] { bloc_->add(AiClientAddRequested{client}); })
                              : std::function<void()>{};
        add_[i]->setProps(props);
        auto copyProps = copy_[i]->props();
        // This button shows no loading mark, so its action is withdrawn while an operation for the
        // client is under way.
        copyProps.onPressed = canCopy[i] && !section.busy ? std::function<void()>([this, client] { copy(client); })
                                                          : std::function<void()>{};
        copy_[i]->setProps(copyProps);
        // An empty message hides the line, so a client without a result takes up no room for one.
        result_[i]->setVisible(!section.message.empty());
        result_[i]->setText(q(section.message));
        result_[i]->setStyleSheet(
            QStringLiteral("color: %1;").arg(color(section.isError ? SettingsStatus::error : SettingsStatus::success)));
    }
}

}  // namespace tolvo
