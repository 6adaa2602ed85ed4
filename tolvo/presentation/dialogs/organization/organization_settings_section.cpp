/*
 * Shows the settings page of one organization: a form for name and domain, and below it a danger
 * zone for deletion. User actions go out as events to the details and organizations objects in
 * deps_, and the results come back through two listeners, onDetails() and onList(), rather than as
 * return values. The error texts and the local copy organization_ are the shared state. refresh()
 * turns them into what the form shows, so code that changes them calls it afterwards.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/account_setup/account_setup.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/organization/manage_organizations_dialog.h"
#include "presentation/dialogs/workspace/dialog_blocks.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

constexpr std::chrono::seconds kNoticeTime{3};

QString exampleDomain() {
    return QString::fromLatin1(kExampleDomain);
}

}  // namespace

// Creates the widgets first and subscribes after that, because both listeners work on labels,
// fields and dangerHost_. The last two calls bring the page in line with the states already held.
OrganizationSettingsSection::OrganizationSettingsSection(const ManageOrganizationsDependencies& deps,
                                                         Organization organization,
                                                         std::function<void(const Organization&)> onUpdated,
                                                         std::function<void()> closeHost, QWidget* parent)
    : Themed<QWidget>(parent),
      deps_(deps),
      organization_(std::move(organization)),
      onUpdated_(std::move(onUpdated)),
      closeHost_(std::move(closeHost)) {
    setObjectName(QStringLiteral("organizationSettingsSection"));
    setAccessibleName(QStringLiteral("Settings"));
    const auto role = organization_.role();
    // An owner or admin may edit, but only an owner may delete, so an admin gets a working form
    // and a danger zone with canPerformAction off.
    mayEdit_ = role == MemberRole::owner || role == MemberRole::admin;
    mayDelete_ = role == MemberRole::owner;
    const bool dark = isDarkTheme();
    auto* column = scrollingColumn(this, QMargins(20, 16, 20, 16), 12);
    auto* page = column->parentWidget();
    column->addWidget(
        styledLabel(QStringLiteral("Organization Details"), AppTextStyles::fluentSubtitle(theme()), page));

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("organizationForm"));
    // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule would
    // also draw the border round the labels inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#organizationForm { border: 1px solid %1; border-radius: 8px; }")
                            .arg(pick(dark, 0xFF3D3D3D, 0xFFE1DFDD).name()));
    auto* form = columnOf(card, 6);
    form->setContentsMargins(16, 16, 16, 16);
    form->addWidget(styledLabel(QStringLiteral("Organization Name *"), AppTextStyles::fluentBodyStrong(theme()), card));
    TextFieldProps np;
    np.placeholder = QStringLiteral("My Company");
    np.maxLength = 100;
    np.readOnly = !mayEdit_;
    // Typing drops the name error at once and re-evaluates the save button; the new text is not
    // checked until save(). The domain error is left as it is.
    np.onChanged = [this](const QString&) {
        nameError_.reset();
        refresh();
    };
    name_ = named(new TextFieldWidget(np, card), QStringLiteral("organizationNameField"),
                  QStringLiteral("Organization Name"));
    name_->setText(q(organization_.name));
    form->addWidget(name_);
    nameErrorLabel_ = styledLabel({}, AppTextStyles::validationError(theme()), card, true);
    nameErrorLabel_->setObjectName(QStringLiteral("organizationNameError"));
    form->addWidget(nameErrorLabel_);
    form->addWidget(styledLabel(QStringLiteral("2-100 characters"), AppTextStyles::fluentCaption(theme()), card));
    form->addSpacing(8);
    form->addWidget(styledLabel(QStringLiteral("Domain (optional)"), AppTextStyles::fluentBodyStrong(theme()), card));
    TextFieldProps dp;
    dp.placeholder = exampleDomain();
    dp.maxLength = 255;
    dp.readOnly = !mayEdit_;
    dp.onChanged = [this](const QString&) {
        domainError_.reset();
        refresh();
    };
    domain_ = named(new TextFieldWidget(dp, card), QStringLiteral("organizationDomainField"), QStringLiteral("Domain"));
    // A missing domain is shown as an empty field, and save() turns an empty field back into
    // nullopt, so absent and empty are the same to this form.
    domain_->setText(q(organization_.domain.value_or("")));
    form->addWidget(domain_);
    domainErrorLabel_ = styledLabel({}, AppTextStyles::validationError(theme()), card, true);
    domainErrorLabel_->setObjectName(QStringLiteral("organizationDomainError"));
    form->addWidget(domainErrorLabel_);
    form->addWidget(styledLabel(QStringLiteral("Organization website or email domain"),
                                AppTextStyles::fluentCaption(theme()), card));
    form->addSpacing(8);
    if (mayEdit_) {
        auto* row = new QWidget(card);
        auto* line = rowOf(row, 0);
        save_ = named(makeButton(
                          QStringLiteral("Save Changes"), ButtonVariant::primary, ButtonSize::small, [this] { save(); },
                          glyph::kSave, row),
                      QStringLiteral("saveOrganizationSettings"), QStringLiteral("Save Changes"));
        line->addWidget(save_);
        line->addStretch(1);
        form->addWidget(row);
    } else {
        const QColor blue = StatusColors::info(dark);
        auto* note = tintedFrame(QStringLiteral("readOnlyNote"), blue, 0.1, 0, card);
        note->setAccessibleName(QStringLiteral("Only admins and owners can modify these settings."));
        auto* nl = rowOf(note, 8);
        nl->setContentsMargins(10, 8, 10, 8);
        nl->addWidget(coloredGlyph(glyph::kInfo, 14, 16, blue, note));
        nl->addWidget(styledLabel(QStringLiteral("Only admins and owners can modify these settings."),
                                  AppTextStyles::fluentCaption(theme(), blue), note, true),
                      1);
        readOnlyNote_ = note;
        form->addWidget(note);
    }
    column->addWidget(card);
    column->addSpacing(12);
    // A fixed slot above the stretch, so a rebuilt danger zone keeps its place on the page.
    dangerHost_ = new QWidget(page);
    columnOf(dangerHost_, 0);
    column->addWidget(dangerHost_);
    column->addStretch(1);
    detailsSubscription_ = deps_.details->listen([this](const OrganizationDetailsState& s) { onDetails(s); });
    listSubscription_ = deps_.organizations->listen([this](const OrganizationListState& s) { onList(s); });
    rebuildDangerZone();
    refresh();
}

// Compares the raw field texts with the last known organization, so a difference in letter case
// alone counts as a change. A missing domain equals an empty field.
bool OrganizationSettingsSection::hasChanges() const {
    return name_->text() != q(organization_.name) || domain_->text() != q(organization_.domain.value_or(""));
}

// An error label is visible exactly while its optional holds a text. The save button is derived
// anew from the current details state and hasChanges(), so no separate flag for a running update
// is kept here.
void OrganizationSettingsSection::refresh() {
    nameErrorLabel_->setText(nameError_.value_or(QString()));
    nameErrorLabel_->setVisible(nameError_.has_value());
    domainErrorLabel_->setText(domainError_.value_or(QString()));
    domainErrorLabel_->setVisible(domainError_.has_value());
    updateSaveButton(save_, std::holds_alternative<OrganizationUpdating>(deps_.details->state()), hasChanges(),
                     [this] { save(); });
}

void OrganizationSettingsSection::rebuildDangerZone() {
    const auto* deleting = std::get_if<OrganizationDeleting>(&deps_.organizations->state());
    // Only a deletion of this organization counts as loading; one that runs for another
    // organization leaves the zone idle.
    const bool loading = deleting && deleting->orgId == organization_.id;
    // onList() comes here on each list state, so the zone is rebuilt only when the loading flag
    // flips. The danger_ test lets the first call through, when nothing has been placed yet.
    if (danger_ && loading == dangerLoading_) return;
    dangerLoading_ = loading;
    danger_ = placeDangerZone(
        dangerHost_,
        {.title = QStringLiteral("Delete Organization"),
         .description = QStringLiteral("Once you delete an organization, there is no going back."),
         .actionLabel = QStringLiteral("Delete Organization"),
         .canPerformAction = mayDelete_,
         .isLoading = loading,
         .onAction = [this] { confirmDelete(); },
         .permissionMessage = QStringLiteral("Only the organization owner can delete this organization.")},
        QStringLiteral("organizationDangerZone"));
}

void OrganizationSettingsSection::notice(const QString& text, InfoBarSeverity severity) {
    displayInfoBar(this, {.title = text, .severity = severity, .closable = severity == InfoBarSeverity::error},
                   kNoticeTime, *deps_.timers);
}

// Checks the trimmed name first and returns on an error, so a bad domain is reported only once the
// name is in order. A name of "A" with spaces round it has size 1 and gets the 2 character
// message. Passing the checks just sends the event; the outcome arrives in onDetails().
void OrganizationSettingsSection::save() {
    nameError_.reset();
    domainError_.reset();
    const auto name = name_->text().trimmed();
    if (name.isEmpty())
        nameError_ = QStringLiteral("Organization name is required");
    else if (name.size() < 2)
        nameError_ = QStringLiteral("Name must be at least 2 characters");
    else if (name.size() > 100)
        nameError_ = QStringLiteral("Name must not exceed 100 characters");
    if (nameError_) return refresh();
    const auto domain = domain_->text().trimmed();
    if (!isValidOrganizationDomain(domain)) {
        domainError_ = QStringLiteral("Enter a valid domain (e.g., %1)").arg(exampleDomain());
        return refresh();
    }
    deps_.details->add(UpdateOrganization{organization_.id, name.toStdString(),
                                          domain.isEmpty() ? std::nullopt : std::optional(domain.toStdString())});
    refresh();
}

void OrganizationSettingsSection::onDetails(const OrganizationDetailsState& state) {
    if (const auto* updated = std::get_if<OrganizationUpdated>(&state)) {
        notice(QStringLiteral("Organization updated successfully"), InfoBarSeverity::success);
        // Stored before refresh() below, so hasChanges() compares the fields with the saved values
        // and not with the old ones.
        organization_ = updated->organization;
        if (onUpdated_) onUpdated_(updated->organization);
        deps_.currentOrganization->add(RefreshCurrentOrganization{});
        deps_.organizations->add(RefreshOrganizations{});
    } else if (const auto* error = std::get_if<OrganizationDetailsError>(&state)) {
        const auto message = q(error->message);
        // Sorts by wording alone: a message with "name" in any letter case, such as "Name already
        // taken", goes under the name field until the next edit or save. Other messages appear as
        // a notice.
        if (message.toLower().contains(QStringLiteral("name")))
            nameError_ = message;
        else
            notice(message, InfoBarSeverity::error);
    }
    refresh();
}

void OrganizationSettingsSection::onList(const OrganizationListState& state) {
    // Runs for every state, since leaving the deleting state, by success or failure, is what ends
    // the loading display.
    rebuildDangerZone();
    // The id check keeps the host open when some other organization was deleted.
    if (const auto* deleted = std::get_if<OrganizationDeleted>(&state); deleted && deleted->orgId == organization_.id) {
        if (closeHost_) closeHost_();
    } else if (const auto* error = std::get_if<OrganizationListError>(&state)) {
        notice(q(error->message), InfoBarSeverity::error);
    }
}

void OrganizationSettingsSection::confirmDelete() {
    // The section may be destroyed while the question is open. This local weak pointer can still
    // be asked afterwards; if it has expired, deps_ and organization_ are gone, so the check comes
    // before they are used.
    const std::weak_ptr<bool> alive = alive_;
    if (!confirmOrganizationDeletion(this, organization_) || alive.expired()) return;
    deps_.organizations->add(DeleteOrganization{organization_.id, organization_.name});
}

}  // namespace tolvo
