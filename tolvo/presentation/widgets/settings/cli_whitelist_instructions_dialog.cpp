/*
 * Shows the identifiers an administrator needs to allow tolvo-cli, next to instructions for each
 * security product. The constructor checks the required services, gives the helper state to a bloc
 * that deals with the signature and the copying, and lays out the fixed parts once. Only the
 * identifier fields and the "Copy all" button follow the bloc, and render() refreshes them on each
 * of its changes. The helper state is a copy taken when the dialog opens, so later changes in the
 * shared helper do not reach it.
 */
#include "presentation/widgets/settings/cli_whitelist_instructions_dialog.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/required.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/settings/cli_helper_page.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// One row of the identifier list. The value is owned, but caption and placeholder are bare
// pointers, so they must point to text that outlives the row, such as string literals.
struct Field {
    const char* caption;
    std::string value;
    const char* placeholder;
};

// Windows names the signature of an executable after its scheme; elsewhere it is a signing
// certificate.
#ifdef Q_OS_WIN
constexpr const char* kThumbprintCaption = "Authenticode cert thumbprint (SHA-1)";
#else
// render() also builds the field's object name from this caption, so a lookup by name has to use
// the text of the platform it runs on.
constexpr const char* kThumbprintCaption = "Signing certificate thumbprint (SHA-1)";
#endif

QColor secondaryText(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
}

}  // namespace

CliWhitelistInstructionsDialog::CliWhitelistInstructionsDialog(CliHelperState state,
                                                               CliWhitelistDialogServices services, QWidget* parent)
    : ContentDialog(QStringLiteral("CLI whitelist instructions"), parent),
      cli_(std::move(state)),
      services_(std::move(services)) {
    // Checked before anything is built, because render() dereferences the timer factory for every
    // field, and the constructor already calls render().
    requireDependency(services_.reader, "CliWhitelistInstructionsDialog", "a signature reader");
    requireDependency(services_.timers, "CliWhitelistInstructionsDialog", "a timer factory");
    setObjectName(QStringLiteral("cliWhitelistDialog"));
    setPanelSize(QSize(640, 700));
    // A function given by the caller replaces the clipboard entirely. Both branches yield a
    // std::function, so the bloc need not know which one it got. With no clipboard available, the
    // fallback does nothing.
    auto copy = services_.copy ? services_.copy : [](const std::string& text) {
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
    };
    // cli_ is passed without a move because render() goes on reading the hash from it.
    bloc_ = new CliWhitelistBloc(
        {.cli = cli_, .reader = services_.reader, .copy = std::move(copy), .timers = services_.timers});
    bloc_->setParent(this);
    const bool dark = isDarkTheme();

    auto* scroll = new QScrollArea(this);
    // Keeps the scroll area itself out of the keyboard focus order.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("whitelistBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* column = columnOf(body, 12);
    column->setContentsMargins(0, 0, 8, 0);
    column->addWidget(styledLabel(QStringLiteral("If your endpoint security tool is blocking tolvo-cli, forward these "
                                                 "identifiers to your IT administrator and ask them to add an "
                                                 "allow-list rule."),
                                  AppTextStyles::fluentBody(theme()), body, true));

    column->addWidget(styledLabel(QStringLiteral("Identifiers"), AppTextStyles::fluentBodyStrong(theme()), body));
    // The identifiers get a container and layout of their own, so render() can clear them without
    // touching the headings and product rows in the same column.
    auto* fields = new QWidget(body);
    fields->setObjectName(QStringLiteral("whitelistIdentifiers"));
    fields_ = columnOf(fields, 8);
    column->addWidget(fields);

    column->addWidget(
        styledLabel(QStringLiteral("Add to your security tool"), AppTextStyles::fluentBodyStrong(theme()), body));
    // These rows do not depend on the bloc's state, so they are created once, in the order of the
    // shared list. The product's name is part of the object name, which keeps the rows
    // distinguishable.
    for (const auto& [name, instruction] : cliSecurityVendors()) {
        auto* row = new TintedBox(body, 6, 0.75, 0.12);
        row->setObjectName(QStringLiteral("whitelistVendor ") + name);
        row->setColor(pick(dark, 0xFF505050, 0xFFD2D0CE));
        auto* rv = columnOf(row, 4);
        rv->setContentsMargins(12, 12, 12, 12);
        rv->addWidget(styledLabel(name, AppTextStyles::fluentBodyStrong(theme()), row));
        rv->addWidget(styledLabel(instruction, AppTextStyles::fluentCaption(theme(), secondaryText(dark)), row, true));
        column->addWidget(row);
    }

    // Windows Security is a page of Windows alone: elsewhere nothing names it, whatever is wired.
#ifdef Q_OS_WIN
    const bool windowsSecurity = static_cast<bool>(services_.openSecuritySettings);
#else
    const bool windowsSecurity = false;
#endif
    // An ordinary condition rather than a second #ifdef: the box is compiled on every platform,
    // though it can appear only on Windows and only when the callback is set.
    if (windowsSecurity) {
        auto* personal = new TintedBox(body, 6, 1, 0.08);
        personal->setObjectName(QStringLiteral("whitelistPersonalUser"));
        personal->setColor(theme().accentColor().normal);
        auto* pv = columnOf(personal, 6);
        pv->setContentsMargins(12, 10, 12, 10);
        pv->addWidget(
            styledLabel(QStringLiteral("Personal user?"), AppTextStyles::fluentBodyStrong(theme()), personal));
        auto* line = new QWidget(personal);
        auto* row = rowOf(line, 8);
        row->addWidget(styledLabel(QStringLiteral("Add an exclusion in Windows Security (Virus & threat protection → "
                                                  "Manage settings → Add or remove exclusions)."),
                                   AppTextStyles::fluentCaption(theme()), line, true),
                       1);
        auto* open = new ButtonWidget({.text = QStringLiteral("Open"),
                                       .onPressed = services_.openSecuritySettings,
                                       .variant = ButtonVariant::secondary,
                                       .size = ButtonSize::small},
                                      line);
        open->setObjectName(QStringLiteral("whitelistOpenSecurity"));
        open->setAccessibleName(QStringLiteral("Open Windows Security"));
        row->addWidget(open, 0, Qt::AlignVCenter);
        pv->addWidget(line);
        column->addWidget(personal);
    }
    column->addStretch(1);
    scroll->setWidget(body);
    setContent(scroll);

    copyAll_ = new ButtonWidget({.text = QStringLiteral("Copy all"), .variant = ButtonVariant::secondary}, this);
    copyAll_->setObjectName(QStringLiteral("whitelistCopyAll"));
    copyAll_->setAccessibleName(QStringLiteral("Copy all"));
    addAction(copyAll_);
    // Closes with true, but show() drops the result of exec(), so nothing there depends on it.
    auto* done = new ButtonWidget({.text = QStringLiteral("Done"), .onPressed = [this] { closeWith(true); }}, this);
    done->setObjectName(QStringLiteral("whitelistDone"));
    done->setAccessibleName(QStringLiteral("Done"));
    addAction(done);

    // Comes after copyAll_ and fields_ are set, since render() uses both without checking them.
    connect(bloc_, &BlocBase::changed, this, [this] { render(); });
    render();
}

void CliWhitelistInstructionsDialog::render() {
    const auto& s = bloc_->state();
    // Takes a pointer to a member, so one lambda serves all three signature rows. Without a signer
    // it returns an empty string, which leaves the row to its placeholder.
    const auto signerText = [&](std::string SignerInfo::*field) {
        return s.signer ? (*s.signer).*field : std::string();
    };
    // The placeholder tells "not yet" from "not there". With no signer, the thumbprint row has
    // "Reading signature…" while s.reading is true and "Not signed" once it is false; the two rows
    // after it go from "Reading…" to a dash.
    const std::vector<Field> fields{
        {"Full path", bloc_->filePath(), "—"},
        {"SHA-256", cli_.bundledSha256.value_or(""), "Computing…"},
        {kThumbprintCaption, signerText(&SignerInfo::thumbprint), s.reading ? "Reading signature…" : "Not signed"},
        {"Signer (Common Name)", signerText(&SignerInfo::commonName), s.reading ? "Reading…" : "—"},
        {"Signature status", signerText(&SignerInfo::status), s.reading ? "Reading…" : "—"},
    };
    // The fields take their values on construction, so a change replaces all five instead of
    // updating them.
    clearLayout(fields_);
    for (const auto& f : fields) {
        // The captions and placeholders are converted as UTF-8 because some contain characters
        // beyond ASCII, such as the dash and the ellipsis.
        auto* field = new CopyableField({.label = QString::fromUtf8(f.caption),
                                         .value = QString::fromStdString(f.value),
                                         .valueStyle = std::nullopt,
                                         .placeholder = QString::fromUtf8(f.placeholder)},
                                        *services_.timers, fields_->parentWidget());
        field->setObjectName(QStringLiteral("whitelistField ") + QString::fromUtf8(f.caption));
        field->setAccessibleName(QString::fromUtf8(f.caption));
        fields_->addWidget(field);
    }
    // The label and check mark follow s.copied, but the action stays in place, so a press while
    // "Copied" is shown adds the event again.
    copyAll_->setProps({.text = s.copied ? QStringLiteral("Copied") : QStringLiteral("Copy all"),
                        .onPressed = [this] { bloc_->add(CliWhitelistCopyAll{}); },
                        .variant = ButtonVariant::secondary,
                        .icon = s.copied ? std::optional<char32_t>(glyph::kCheckMark) : std::nullopt});
}

// Takes the state by reference, while the constructor takes it by value: this is where the dialog
// gets its own copy. The using-declaration in the header keeps the base class's show() visible
// beside this one.
void CliWhitelistInstructionsDialog::show(QWidget* context, const CliHelperState& state,
                                          CliWhitelistDialogServices services) {
    ModalDialog<CliWhitelistInstructionsDialog> dialog(state, std::move(services), context);
    dialog.exec();
}

}  // namespace tolvo
