/*
 * Lets the user tick organization members, give them roles and add them to a workspace. load()
 * fetches the members in the background; buildList() then shows those who are not in the workspace
 * yet and match the search. Ticks and roles live in selected_ and memberRoles_, and the widgets
 * are redrawn from them: refresh() updates the ones that last, while rebuildList() and
 * rebuildCustomRoles() create their rows anew. addMembers() only sends an event to
 * context_.members; the dialog closes later, when onMemberState() hears of success.
 */
#include "presentation/dialogs/workspace/add_workspace_member_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/dialogs/workspace/dialog_blocks.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// Takes the first letters of the first two words, so "ann lee" gives "AL" and a third word is
// ignored. One word, or an empty part next to a space, gives the first character of the whole
// text: "ann" and "ann " both give "A". Empty text gives "U".
QString initialsOf(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("U");
    const auto parts = text.split(QLatin1Char(' '));
    if (parts.size() < 2 || parts[1].isEmpty() || parts[0].isEmpty()) return text.left(1).toUpper();
    return (parts[0].left(1) + parts[1].left(1)).toUpper();
}

// A list row that reacts to the mouse as one surface. It takes no focus of its own here; the
// keyboard reaches the member through the checkbox inside. The callback must hold a callable,
// since calling an empty std::function throws.
class ClickRow : public QWidget {
public:
    ClickRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the row does nothing, so a press can be taken back by dragging away.
        // The tap rebuilds the list this row belongs to, which is why nothing of the row is used
        // after the call.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// Builds the widgets that last as long as the dialog, then subscribes, then loads. That order
// matters: refresh() reaches through search_, add_ and the other pointers, which have no value
// until they are assigned here. The context is kept by reference and has to outlive the dialog.
AddWorkspaceMemberDialog::AddWorkspaceMemberDialog(WorkspaceDialogContext& context, std::int64_t workspaceId,
                                                   std::int64_t organizationId, std::vector<WorkspaceMember> existing,
                                                   WorkspaceRole actor, QWidget* parent)
    : ContentDialog(QStringLiteral("Add Team Members"), parent),
      context_(context),
      workspaceId_(workspaceId),
      organizationId_(organizationId),
      existing_(std::move(existing)),
      roles_(WorkspaceRolePermissions::getAddableRoles(actor)) {
    setObjectName(QStringLiteral("addWorkspaceMemberDialog"));
    setPanelSize(QSize(520, 560));
    // Viewer is preset when the actor may assign it, otherwise the last of the addable roles. With
    // no addable role at all, defaultRole_ keeps its initial value and no segment is created
    // below.
    if (!roles_.empty())
        defaultRole_ = std::find(roles_.begin(), roles_.end(), WorkspaceRole::viewer) != roles_.end()
                           ? WorkspaceRole::viewer
                           : roles_.back();
    auto* body = new QWidget;
    auto* column = columnOf(body, 10);
    auto* searchRow = new QWidget(body);
    auto* searchLine = rowOf(searchRow, 8);
    TextFieldProps searchProps;
    searchProps.placeholder = QStringLiteral("Search by name or email...");
    // A new query redraws just the list. The ticks and the custom role lines do not depend on the
    // search, so a member who is filtered out stays selected.
    searchProps.onChanged = [this](const QString& text) {
        query_ = text;
        rebuildList();
    };
    search_ = named(new TextFieldWidget(searchProps, searchRow), QStringLiteral("memberSearch"),
                    QStringLiteral("Search by name or email..."));
    searchLine->addWidget(search_, 1);
    selectedChip_ = styledLabel({}, AppTextStyles::fluentCaption(theme(), theme().accentColor().normal), searchRow);
    selectedChip_->setObjectName(QStringLiteral("selectedCount"));
    searchLine->addWidget(selectedChip_);
    column->addWidget(searchRow);
    auto* scroll = new QScrollArea(body);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFixedHeight(200);
    scroll->setWidgetResizable(true);
    // The host gets its column layout here once; buildList() empties and refills that same layout
    // and casts it to QVBoxLayout, so it must stay one.
    listHost_ = new QWidget;
    columnOf(listHost_, 2);
    scroll->setWidget(listHost_);
    column->addWidget(scroll);
    auto* modeRow = new QWidget(body);
    auto* modeLine = rowOf(modeRow, 4);
    modeLine->addWidget(
        styledLabel(QStringLiteral("Role Assignment"), AppTextStyles::fluentBodyStrong(theme()), modeRow), 1);
    uniform_ = named(new ButtonWidget({.text = QStringLiteral("Uniform"),
                                       .onPressed = [this] { setCustomRoles(false); },
                                       .size = ButtonSize::small},
                                      modeRow),
                     QStringLiteral("uniformRolesMode"), QStringLiteral("Uniform"));
    custom_ = named(new ButtonWidget({.text = QStringLiteral("Custom"),
                                      .onPressed = [this] { setCustomRoles(true); },
                                      .size = ButtonSize::small},
                                     modeRow),
                    QStringLiteral("customRolesMode"), QStringLiteral("Custom"));
    modeLine->addWidget(uniform_);
    modeLine->addWidget(custom_);
    column->addWidget(modeRow);
    segments_ = new QWidget(body);
    auto* segLine = rowOf(segments_, 0);
    // roles_ does not change after construction, so the segments are built once and refresh() only
    // recolours them through segmentOf_.
    for (auto role : roles_) {
        auto* b = new ButtonWidget({.text = workspaceRoleLabel(role),
                                    .onPressed = [this, role] { setDefaultRole(role); },
                                    .size = ButtonSize::small},
                                   segments_);
        named(b, QStringLiteral("roleSegment_") + q(workspaceRoleName(role)), workspaceRoleLabel(role));
        segmentOf_[role] = b;
        segLine->addWidget(b, 1);
    }
    column->addWidget(segments_);
    auto* customScroll = new QScrollArea(body);
    customScroll->setFocusPolicy(Qt::NoFocus);
    customScroll->setObjectName(QStringLiteral("customRoleList"));
    customScroll->setFixedHeight(120);
    customScroll->setWidgetResizable(true);
    customHost_ = new QWidget;
    columnOf(customHost_, 2);
    customScroll->setWidget(customHost_);
    // The scroll area is what refresh() shows and hides; customHost_ inside it is what
    // rebuildCustomRoles() fills.
    customBox_ = customScroll;
    column->addWidget(customBox_);
    auto* hint = new TintedBox(body);
    hint->setColor(StatusColors::info(isDarkTheme()));
    auto* hintLine = rowOf(hint, 8);
    hintLine->setContentsMargins(10, 8, 10, 8);
    auto* info = new GlyphView(char32_t(0xE946), 14, hint);
    info->setColor(StatusColors::info(isDarkTheme()));
    info->setFixedSize(16, 16);
    hintLine->addWidget(info);
    hintLine->addWidget(styledLabel(QStringLiteral("Select members above to assign custom roles"),
                                    AppTextStyles::fluentCaption(theme()), hint, true),
                        1);
    named(hint, QStringLiteral("customRolesHint"), QStringLiteral("Select members above to assign custom roles"));
    customHint_ = hint;
    column->addWidget(customHint_);
    column->addStretch(1);
    setContent(body);
    cancel_ = named(makeButton(
                        QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                        [this] { closeWith(false); }, std::nullopt, nullptr),
                    QStringLiteral("cancelAddMembers"), QStringLiteral("Cancel"));
    // Created without a handler: refresh(), first called through load() below, sets the text, the
    // handler and the loading look from the current state.
    add_ = named(new ButtonWidget({.text = QStringLiteral("Add Members"), .icon = char32_t(0xECC8)}),
                 QStringLiteral("addMembersButton"), QStringLiteral("Add Members"));
    addAction(cancel_);
    addAction(add_);
    // Subscribing comes after the widgets exist because the listener calls refresh(), which uses
    // them.
    subscription_ = context_.members->listen([this](const WorkspaceMemberState& s) { onMemberState(s); });
    load();
}

// Runs the dialog modally. It closes with true after a successful add and with false from Cancel.
// The wrapper is tested after exec(), and nullopt is returned when there is no dialog left to ask.
std::optional<bool> AddWorkspaceMemberDialog::show(QWidget* parent, WorkspaceDialogContext& context,
                                                   std::int64_t workspaceId, std::int64_t organizationId,
                                                   std::vector<WorkspaceMember> existing, WorkspaceRole actor) {
    ModalDialog<AddWorkspaceMemberDialog> dialog(context, workspaceId, organizationId, std::move(existing), actor,
                                                 parent);
    dialog.exec();
    return dialog ? dialog->answer() : std::nullopt;
}

// Starts a load, for the constructor and for Retry alike. Setting loading_ and dropping the old
// error before the redraw makes the list show the progress ring. The members loaded earlier stay
// in place until a successful answer replaces them.
void AddWorkspaceMemberDialog::load() {
    loading_ = true;
    error_.reset();
    refresh();
    rebuildList();
    // The answer may arrive after the dialog is gone. The weak pointer does not keep alive_ in
    // being, so it expires with the dialog and tells the handler below.
    const std::weak_ptr<bool> alive = alive_;
    using Loaded = std::variant<std::vector<OrganizationMember>, std::string>;
    // The task captures the repository and the id by value and not the dialog, so no member is
    // read from the background. Success and failure travel back in one variant: the list of
    // members or the error text.
    runInBackground([repo = context_.deps.organizations, id = organizationId_]() -> Loaded {
        // A failure that is thrown (by the local cache, say) must end the loading as well.
        try {
            auto result = repo->getMembers(id);
            if (result) return std::move(*result);
            return result.error().toString();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    }).then([this, alive](const Loaded& result) {
        // This test has to stay first: past it, the handler uses members through a plain pointer
        // to the dialog.
        if (alive.expired()) return;
        loading_ = false;
        if (const auto* members = std::get_if<std::vector<OrganizationMember>>(&result))
            organizationMembers_ = *members;
        else
            error_ = QStringLiteral("Failed to load organization members: ") + q(std::get<std::string>(result));
        // All three redraws are needed: refresh() enables the search field again, and both the
        // list and the custom role lines are drawn from the members just stored.
        refresh();
        rebuildList();
        rebuildCustomRoles();
    });
}

// Leaves out members whose user id is already in the workspace, then applies the search. With
// users 1, 2 and 3 in the organization and 1 in the workspace, an empty query gives 2 and 3.
// Ticked members are still included, so they can be unticked.
std::vector<OrganizationMember> AddWorkspaceMemberDialog::availableMembers() const {
    std::vector<OrganizationMember> out;
    // Lowered once for the whole loop, as memberMatches() compares it with lower-cased names and
    // emails.
    const auto needle = query_.toLower();
    for (const auto& m : organizationMembers_) {
        if (std::any_of(existing_.begin(), existing_.end(), [&](const auto& e) { return e.userId == m.userId; }))
            continue;
        if (memberMatches(needle, m.userName, m.userEmail)) out.push_back(m);
    }
    return out;
}

// Gives nullptr for a member who has no row at the moment: filtered out, already in the workspace,
// or the list is loading or shows an error. The pointer is good only until the next rebuildList().
QWidget* AddWorkspaceMemberDialog::memberRow(std::int64_t userId) const {
    const auto it = rows_.find(userId);
    return it == rows_.end() ? nullptr : it->second;
}

QWidget* AddWorkspaceMemberDialog::roleSegment(WorkspaceRole role) const {
    const auto it = segmentOf_.find(role);
    return it == segmentOf_.end() ? nullptr : it->second;
}

// Ticks or unticks a member. A newly ticked one starts with the default role; unticking forgets
// the role, so a member set to another role, unticked and ticked again is back at the default.
// selected_ keeps the order of ticking, which is also the order in which members are added.
void AddWorkspaceMemberDialog::toggle(std::int64_t userId) {
    const auto it = std::find(selected_.begin(), selected_.end(), userId);
    if (it != selected_.end()) {
        selected_.erase(it);
        memberRoles_.erase(userId);
    } else {
        selected_.push_back(userId);
        memberRoles_[userId] = defaultRole_;
    }
    refresh();
    // The checkbox state and the colour of the initials are set when a row is built, so the change
    // shows through new rows.
    rebuildList();
    rebuildCustomRoles();
}

// Writes the role into the entry of each selected member, so the custom lines are redrawn too. The
// member list is left alone, as its rows show the organization role and not this one.
void AddWorkspaceMemberDialog::setDefaultRole(WorkspaceRole role) {
    defaultRole_ = role;
    for (auto id : selected_) memberRoles_[id] = role;
    refresh();
    rebuildCustomRoles();
}

// Switching changes the mode only. memberRoles_ is untouched, so roles picked in custom mode are
// still there after a visit to uniform mode, unless a uniform role was chosen in between.
void AddWorkspaceMemberDialog::setCustomRoles(bool custom) {
    if (custom == useCustomRoles_) return;
    useCustomRoles_ = custom;
    refresh();
    rebuildCustomRoles();
}

// An id without an entry, such as a member who is not selected, reports the default role.
WorkspaceRole AddWorkspaceMemberDialog::memberRole(std::int64_t userId) const {
    const auto it = memberRoles_.find(userId);
    return it == memberRoles_.end() ? defaultRole_ : it->second;
}

// Ids that are not selected are ignored, which keeps memberRoles_ to selected members. Nothing is
// redrawn here; the drop-down's callback does that itself.
void AddWorkspaceMemberDialog::setMemberRole(std::int64_t userId, WorkspaceRole role) {
    if (std::find(selected_.begin(), selected_.end(), userId) == selected_.end()) return;
    memberRoles_[userId] = role;
}

// The lines are built in uniform mode too and merely hidden, so this can return a drop-down in
// either mode. It is nullptr for a member who is not selected or not among those loaded.
DropdownControl* AddWorkspaceMemberDialog::memberRoleDropdown(std::int64_t userId) const {
    const auto it = dropdownOf_.find(userId);
    return it == dropdownOf_.end() ? nullptr : it->second;
}

// The selected members in the order they were loaded, so a member the search hides keeps its line.
void AddWorkspaceMemberDialog::rebuildCustomRoles() {
    clearLayout(customHost_->layout());
    // The map points at drop-downs of the lines just cleared, so it has to be emptied together
    // with them.
    dropdownOf_.clear();
    auto* layout = static_cast<QVBoxLayout*>(customHost_->layout());
    for (const auto& m : organizationMembers_) {
        if (std::find(selected_.begin(), selected_.end(), m.userId) == selected_.end()) continue;
        const QString shown = memberShownName(m.userName, m.userEmail);
        auto* line = new QWidget(customHost_);
        named(line, QStringLiteral("customRole_%1").arg(m.userId), shown);
        auto* row = rowOf(line, 8);
        row->setContentsMargins(6, 2, 6, 2);
        auto* initials =
            styledLabel(initialsOf(shown), AppTextStyles::fluentCaption(theme(), theme().accentColor().normal), line);
        initials->setFixedWidth(24);
        row->addWidget(initials);
        row->addWidget(styledLabel(shown, AppTextStyles::fluentBody(theme()), line), 1);
        auto* dropdown = new CustomDropdown<WorkspaceRole>(
            memberRole(m.userId), roles_,
            [this, id = m.userId](WorkspaceRole role) {
                // The id was captured by value because the loop's m refers into
                // organizationMembers_, which a later load replaces.
                setMemberRole(id, role);
                rebuildCustomRoles();  // the line shows its new role; the old one goes on a later turn
            },
            [](const WorkspaceRole& role) { return workspaceRoleLabel(role); }, line);
        named(dropdown, QStringLiteral("memberRoleDropdown_%1").arg(m.userId), QStringLiteral("Role of ") + shown);
        dropdownOf_[m.userId] = dropdown;
        row->addWidget(dropdown);
        layout->addWidget(line);
    }
    layout->addStretch(1);
}

// The one way to redraw the list: new rows need their place in the tab order each time, so
// buildList() is not called on its own.
void AddWorkspaceMemberDialog::rebuildList() {
    buildList();
    orderListAfterSearch();
}

// The list is built after the buttons under it, so Tab would reach its rows after Cancel: each
// stop it holds (a row's box, Retry) goes right after the search field, in the order shown.
void AddWorkspaceMemberDialog::orderListAfterSearch() {
    // The rows of the list before were hidden on purpose and go on a later turn; the new ones are
    // not shown yet either, but only because the layout shows them on the next turn.
    const auto goingAway = [this](QWidget* w) {
        // The walk goes up to listHost_ because the mark of being hidden may sit on the row and
        // not on the checkbox inside it.
        for (; w && w != listHost_; w = w->parentWidget())
            if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()) return true;
        return false;
    };
    // The chain starts at the inner line edit and moves on with each stop found: with rows A and
    // B, Tab goes from the search to A's box and then to B's.
    QWidget* previous = search_->lineEdit();
    for (auto* child : listHost_->findChildren<QWidget*>()) {
        // Widgets that Tab cannot reach are skipped, and so are those with a focus proxy, which
        // hand the focus to another widget.
        if (!(child->focusPolicy() & Qt::TabFocus) || child->focusProxy() || goingAway(child)) continue;
        QWidget::setTabOrder(previous, child);
        previous = child;
    }
}

// Shows one of four things, tested in this order: the ring while loading, the error with Retry, a
// text when nobody is left to show, or the member rows. rows_ is cleared first, so it stays empty
// in the first three cases.
void AddWorkspaceMemberDialog::buildList() {
    clearLayout(listHost_->layout());
    rows_.clear();
    auto* layout = static_cast<QVBoxLayout*>(listHost_->layout());
    const auto centredText = [&](const QString& text) {
        auto* l = styledLabel(text, AppTextStyles::secondaryText(theme()), listHost_, true);
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return l;
    };
    if (loading_) {
        layout->addWidget(new ProgressRing(24, listHost_), 0, Qt::AlignCenter);
        return;
    }
    if (error_) {
        centredText(*error_)->setObjectName(QStringLiteral("loadError"));
        layout->addWidget(named(makeButton(
                                    QStringLiteral("Retry"), ButtonVariant::secondary, ButtonSize::small,
                                    [this] { load(); }, std::nullopt, listHost_),
                                QStringLiteral("retryLoadMembers"), QStringLiteral("Retry")),
                          0, Qt::AlignCenter);
        return;
    }
    const auto members = availableMembers();
    if (members.empty()) {
        // The hint about the search appears only when there is a query to adjust.
        if (query_.isEmpty()) {
            centredText(QStringLiteral("All organization members are already in this workspace"));
        } else {
            centredText(QStringLiteral("No members found"));
            centredText(QStringLiteral("Try adjusting your search query"));
        }
        layout->addStretch(1);
        return;
    }
    for (const auto& m : members) {
        const bool isSelected = std::find(selected_.begin(), selected_.end(), m.userId) != selected_.end();
        // The row and its checkbox both call toggle(). The checkbox's new value is ignored, since
        // toggle() works out the next state from selected_.
        auto* row = new ClickRow([this, id = m.userId] { toggle(id); }, listHost_);
        const QString title = memberShownName(m.userName, m.userEmail);
        named(row, QStringLiteral("memberRow_%1").arg(m.userId), title);
        auto* line = rowOf(row, 8);
        line->setContentsMargins(6, 4, 6, 4);
        // The row's box is what the keyboard reaches: it carries the member's name.
        line->addWidget(named(new CheckboxWidget({.onChanged = [this, id = m.userId](bool) { toggle(id); },
                                                  .value = isSelected,
                                                  .size = CheckboxSize::small},
                                                 row),
                              QStringLiteral("memberCheck_%1").arg(m.userId), title));
        auto* initials =
            styledLabel(initialsOf(title),
                        AppTextStyles::fluentCaption(
                            theme(), isSelected ? theme().accentColor().normal : StatusColors::neutral(isDarkTheme())),
                        row);
        initials->setFixedWidth(28);
        line->addWidget(initials);
        auto* texts = new QWidget(row);
        auto* tc = columnOf(texts, 0);
        tc->addWidget(styledLabel(title, AppTextStyles::fluentBodyStrong(theme()), texts));
        tc->addWidget(styledLabel(q(m.userEmail), AppTextStyles::fluentCaption(theme()), texts));
        line->addWidget(texts, 1);
        // The stored role is put into one form: "ADMIN" becomes "Admin". The test for empty text
        // protects the access to the first character.
        QString orgRole = q(m.role).toLower();
        if (!orgRole.isEmpty()) orgRole[0] = orgRole[0].toUpper();
        line->addWidget(new RoleBadge(QStringLiteral("Org: ") + orgRole, isDarkTheme(), row));
        rows_[m.userId] = row;
        layout->addWidget(row);
    }
    layout->addStretch(1);
}

// Brings the lasting widgets in line with the dialog's state and the state of context_.members. It
// creates no widgets, so it can be called after any change; list rows and custom lines need their
// own rebuild.
void AddWorkspaceMemberDialog::refresh() {
    search_->lineEdit()->setEnabled(!loading_);
    selectedChip_->setVisible(!selected_.empty());
    selectedChip_->setText(QStringLiteral("%1 selected").arg(selected_.size()));
    // The properties are copied, changed and set back, so the button keeps its text, size and
    // handler.
    const auto modeLook = [](ButtonWidget* button, bool active) {
        ButtonProps props = button->props();
        props.variant = active ? ButtonVariant::primary : ButtonVariant::secondary;
        button->setProps(props);
    };
    modeLook(uniform_, !useCustomRoles_);
    modeLook(custom_, useCustomRoles_);
    // Exactly one of these three is visible: the segments in uniform mode, the role lines in
    // custom mode with a selection, the hint in custom mode without one.
    segments_->setVisible(!useCustomRoles_);
    customBox_->setVisible(useCustomRoles_ && !selected_.empty());
    customHint_->setVisible(useCustomRoles_ && selected_.empty());
    for (auto& [role, w] : segmentOf_) {
        auto* b = static_cast<ButtonWidget*>(w);
        ButtonProps props = b->props();
        props.variant = role == defaultRole_ ? ButtonVariant::primary : ButtonVariant::secondary;
        b->setProps(props);
    }
    ButtonProps props = add_->props();
    const auto& state = context_.members->state();
    props.isLoading = false;
    props.onPressed = [this] { addMembers(); };
    if (const auto* batch = std::get_if<WorkspaceMembersAdding>(&state)) {
        // completed counts the members already done, so the one in progress is the next: 2 done of
        // 5 reads "Adding 3/5...".
        props.text = QStringLiteral("Adding %1/%2...").arg(batch->completed + 1).arg(batch->total);
        props.isLoading = true;
    } else if (std::holds_alternative<WorkspaceMemberAdding>(state)) {
        props.text = QStringLiteral("Add 1 Member");
        props.isLoading = true;
    } else if (selected_.empty()) {
        props.text = QStringLiteral("Add Members");
        // An empty selection leaves the button without a handler. One member gives "Add 1 Member",
        // three give "Add 3 Members".
        props.onPressed = {};
    } else if (selected_.size() == 1) {
        props.text = QStringLiteral("Add 1 Member");
    } else {
        props.text = QStringLiteral("Add %1 Members").arg(selected_.size());
    }
    add_->setProps(props);
    add_->setAccessibleName(props.text);
}

// Turns the selection into one event and returns without waiting. The outcome comes back through
// onMemberState().
void AddWorkspaceMemberDialog::addMembers() {
    if (selected_.empty()) return;
    std::vector<MemberToAdd> entries;
    for (auto id : selected_) {
        const auto it = std::find_if(organizationMembers_.begin(), organizationMembers_.end(),
                                     [&](const auto& m) { return m.userId == id; });
        // A selected id that the latest load no longer contains is skipped.
        if (it == organizationMembers_.end()) continue;
        // In uniform mode the default role is read directly and the roles per member play no part.
        entries.push_back({id, it->userName, workspaceRoleName(useCustomRoles_ ? memberRole(id) : defaultRole_)});
    }
    // The number of entries decides, not the size of the selection: two ticked members of whom one
    // was skipped go out as a single add. With no entries, nothing is sent.
    if (entries.size() == 1)
        context_.members->add(AddWorkspaceMember{workspaceId_, entries[0].userId, entries[0].role});
    else if (!entries.empty())
        context_.members->add(AddMultipleWorkspaceMembers{workspaceId_, entries});
}

void AddWorkspaceMemberDialog::onMemberState(const WorkspaceMemberState& state) {
    // Comes first so that the button follows the state in all cases. After an error it leaves the
    // loading look, and the dialog stays open with its selection, ready for another attempt.
    refresh();
    if (std::holds_alternative<WorkspaceMemberAdded>(state) || std::holds_alternative<WorkspaceMembersAdded>(state))
        return closeWith(true);
    if (const auto* e = std::get_if<WorkspaceMemberError>(&state)) context_.showError(q(e->message));
}

}  // namespace tolvo
