/*
 * Builds the dialogs for creating a workspace or an organization and for importing local data,
 * plus the full page for setting up a first workspace. They share one cycle: a click or Enter adds
 * an event to a bloc, the bloc's changed signal calls back, and a refresh step writes the new
 * state into the widgets. Whether work is running is read from the bloc's state rather than from a
 * flag kept here. Title bars, error bars and the page's form are replaced during a window's life,
 * so the member pointers to them change.
 */
#include "presentation/account_setup/account_setup.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/validation/error_handler.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/home/loading_screens.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/error_notices.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// Returns the widget with its own type, so the call can wrap a new expression. The object name is
// for finding the widget, the accessible name is what assistive technology reads out.
template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent, bool wrap = false) {
    return styledLabel(text, style, parent, wrap);
}

// A text field is backed by a line edit or a text edit, and the accessor of the other may be null,
// hence both tests. Read-only rather than disabled keeps the text selectable and leaves the focus
// where it was.
void setFieldReadOnly(TextFieldWidget* field, bool readOnly) {
    if (field->lineEdit()) field->lineEdit()->setReadOnly(readOnly);
    if (field->textEdit()) field->textEdit()->setReadOnly(readOnly);
}

// Shows one error bar in the host, or none. The old bar is always taken out first, so repeated
// calls do not stack bars, and without a message the empty host is hidden so that it takes no
// room. The host must already have a layout.
void showErrorBar(QWidget* host, const std::optional<QString>& message) {
    auto* layout = host->layout();
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            // Deletion waits for the event loop, because a widget may still be handling the event
            // that led here. Hiding and detaching it takes it off the screen at once.
            w->deleteLater();
        }
        // takeAt passes the layout item to the caller, and the item does not own its widget, so
        // both have to be released.
        delete item;
    }
    host->setVisible(message.has_value());
    if (!message) return;
    auto* bar = new InfoBar(*message, InfoBarSeverity::error, std::nullopt, host);
    bar->setObjectName(QStringLiteral("errorInfoBar"));
    bar->setAccessibleName(*message);
    layout->addWidget(bar);
}

// Decides by a plain search, ignoring case, whether a message belongs to the name field: "Name
// already exists" does, "Quota exceeded" does not. "Username taken" does too, since the word is
// matched anywhere in the text.
bool mentionsName(const std::string& message) {
    return QString::fromStdString(message).toLower().contains(QStringLiteral("name"));
}

// One field of a create form: its caption, the field, the error line under it and a hint.
TextFieldWidget* addFormField(QVBoxLayout* fields, QWidget* form, const QString& caption, TextFieldProps props,
                              const QString& name, const QString& accessibleName, QLabel*& error,
                              const QString& errorName, const QString& hint, bool wrapHint) {
    auto& theme = themeManagerOf(form);
    fields->addWidget(label(caption, AppTextStyles::fluentBodyStrong(theme), form));
    auto* field = named(new TextFieldWidget(std::move(props), form), name, accessibleName);
    fields->addWidget(field);
    // The error line is created empty and handed back through the reference parameter. The
    // dialog's refresh later fills it and decides whether it is visible, so refresh must run once
    // after the form is built.
    error = label({}, AppTextStyles::validationError(theme), form, true);
    error->setObjectName(errorName);
    fields->addWidget(error);
    fields->addWidget(label(hint, AppTextStyles::fluentCaption(theme), form, wrapHint));
    return field;
}

// "Cancel" and "Create" at the right end of a create dialog.
QWidget* createActionRow(QWidget* parent, const QString& cancelName, const QString& createName,
                         std::function<void()> onCancel, std::function<void()> onCreate, ButtonWidget*& cancel,
                         ButtonWidget*& create) {
    // Both buttons are handed back through the reference parameters, because refresh has to
    // disable them while a request runs.
    auto* actions = new QWidget(parent);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(20, 10, 20, 16);
    row->addStretch(1);
    cancel = named(makeButton(QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                              std::move(onCancel), std::nullopt, actions),
                   cancelName, QStringLiteral("Cancel"));
    row->addWidget(cancel);
    row->addSpacing(8);
    create = named(makeButton(QStringLiteral("Create"), ButtonVariant::primary, ButtonSize::medium, std::move(onCreate),
                              glyph::kAdd, actions),
                   createName, QStringLiteral("Create"));
    row->addWidget(create);
    return actions;
}

// Puts a new title bar in `host` in place of `old`; it has no close control while `busy`.
DialogTitleBar* replaceTitleBar(DialogTitleBar* old, QWidget* host, const QString& title, bool busy,
                                std::function<void()> onClose, const QString& closeName) {
    // The first call comes with a null bar and only adds one. Later calls hide and detach the old
    // bar at once but delete it through the event loop, as its close button may be the sender of
    // the event being handled.
    if (old) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // While busy the bar gets an empty close callback. closeButton() may then be null, which is
    // why it is tested before it is named.
    auto* bar = new DialogTitleBar(title, busy ? std::function<void()>{} : std::move(onClose), nullptr, host);
    if (auto* close = bar->closeButton()) named(close, closeName, QStringLiteral("Close"));
    host->layout()->addWidget(bar);
    return bar;
}

// Props are set as a whole: the current ones are copied, one value is changed and the set is given
// back, so text, icon and callback survive.
void disableButton(ButtonWidget* button, bool disabled) {
    ButtonProps props = button->props();
    props.isDisabled = disabled;
    button->setProps(props);
}

}  // namespace

// ---- create-workspace dialog ----

CreateWorkspaceDialog::CreateWorkspaceDialog(WorkspaceListBloc& list, CurrentWorkspaceBloc& current,
                                             std::optional<std::int64_t> orgId, QWidget* parent)
    : ContentDialog(QStringLiteral("Create Workspace"), parent), list_(list), current_(current), orgId_(orgId) {
    // The constructor builds the widgets once and leaves what depends on state to the refresh at
    // its end. That call also makes the first title bar, for which titleHost_ is only an empty
    // place so far.
    setObjectName(QStringLiteral("createWorkspaceDialog"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(550, 500));
    auto* body = new QWidget;
    auto* column = columnOf(body, 0);
    titleHost_ = new QWidget(body);
    columnOf(titleHost_, 0);
    column->addWidget(titleHost_);
    auto* scroll = new QScrollArea(body);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(20, 16, 20, 8);
    fields->setSpacing(6);
    fields->addWidget(label(QStringLiteral("Create a workspace to organize your collections and requests."),
                            AppTextStyles::fluentBody(theme()), form, true));
    fields->addSpacing(8);
    TextFieldProps nameProps;
    nameProps.placeholder = QStringLiteral("My Workspace");
    nameProps.maxLength = 100;
    // Typing removes the old name error at once and runs refresh, which also decides anew whether
    // the Create button is enabled.
    nameProps.onChanged = [this](const QString&) {
        nameError_.reset();
        refresh();
    };
    // Enter in the name field takes the same way as the button, but without the button's disabled
    // state, so handleCreate has to check the name itself.
    nameProps.onSubmitted = [this](const QString&) { handleCreate(); };
    name_ = addFormField(fields, form, QStringLiteral("Workspace Name *"), std::move(nameProps),
                         QStringLiteral("workspaceNameField"), QStringLiteral("Workspace Name"), nameErrorLabel_,
                         QStringLiteral("workspaceNameError"), QStringLiteral("3-100 characters"), false);
    fields->addSpacing(8);
    fields->addWidget(label(QStringLiteral("Description (Optional)"), AppTextStyles::fluentBodyStrong(theme()), form));
    TextFieldProps descriptionProps;
    descriptionProps.placeholder = QStringLiteral("Workspace for...");
    descriptionProps.maxLines = 3;
    descriptionProps.maxLength = 500;
    description_ = named(new TextFieldWidget(descriptionProps, form), QStringLiteral("workspaceDescriptionField"),
                         QStringLiteral("Description (Optional)"));
    fields->addWidget(description_);
    // Sharing makes sense only inside an organization. Without one the checkbox is not made and
    // shared_ stays null, which refresh tests for.
    if (orgId_) {
        fields->addSpacing(8);
        CheckboxProps box;
        box.label = QStringLiteral("Enable collaboration");
        box.size = CheckboxSize::small;
        box.onChanged = [this](bool on) {
            sharedFlag_ = on;
            refresh();
        };
        shared_ = named(new CheckboxWidget(box, form), QStringLiteral("enableCollaboration"),
                        QStringLiteral("Enable collaboration"));
        fields->addWidget(shared_);
        fields->addWidget(label(QStringLiteral("Share this workspace with team members"),
                                AppTextStyles::fluentCaption(theme()), form));
    }
    errorHost_ = new QWidget(form);
    columnOf(errorHost_, 0);
    errorHost_->setVisible(false);
    fields->addSpacing(8);
    fields->addWidget(errorHost_);
    fields->addStretch(1);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);
    column->addWidget(createActionRow(
        body, QStringLiteral("cancelCreateWorkspace"), QStringLiteral("createWorkspaceButton"),
        [this] { closeWith(false); }, [this] { handleCreate(); }, cancel_, create_));
    setContent(body);
    // Passing this as the context ends the connection together with the dialog, so a later change
    // of the list does not call into a destroyed object.
    connect(&list_, &BlocBase::changed, this, [this] { onState(); });
    refresh();
}

// Runs the dialog modally and returns once it is closed. The dialog keeps references to both
// blocs, so they have to live at least that long.
void CreateWorkspaceDialog::show(QWidget* context, WorkspaceListBloc& list, CurrentWorkspaceBloc& current,
                                 std::optional<std::int64_t> orgId) {
    ModalDialog<CreateWorkspaceDialog> dialog(list, current, orgId, context);
    dialog.exec();
}

bool CreateWorkspaceDialog::isCreating() const {
    // The list bloc is the single source for "busy": title bar, fields and buttons are derived
    // from this one answer and cannot disagree after a refresh.
    return std::holds_alternative<WorkspaceCreating>(list_.state());
}

std::optional<QString> CreateWorkspaceDialog::errorBarText() const {
    return errorBar_;
}

void CreateWorkspaceDialog::onState() {
    const auto& state = list_.state();
    if (const auto* created = std::get_if<WorkspaceCreated>(&state)) {
        // The new workspace becomes the current one before the dialog closes, and the return skips
        // refresh, as there is nothing left to show.
        current_.add(SelectWorkspace{created->workspace.id});
        return closeWith(true);
    }
    if (const auto* error = std::get_if<WorkspaceListError>(&state)) {
        // An error about the name goes under the field, another one into the bar at the end of the
        // form. "Name already exists" therefore appears beside the text to change, "Quota
        // exceeded" below the fields.
        if (mentionsName(error->message))
            nameError_ = QString::fromStdString(error->message);
        else
            errorBar_ = QString::fromStdString(error->message);
    } else {
        // A state other than an error, such as the start of a new attempt, takes the bar away. The
        // name error is not touched here; typing or the next create clears it.
        errorBar_.reset();
    }
    refresh();
}

// Writes the whole state into the widgets and may be called at any time after construction, as it
// does not depend on what was shown before. Changes to the error members or sharedFlag_ become
// visible only through this call.
void CreateWorkspaceDialog::refresh() {
    const bool creating = isCreating();
    titleBar_ = replaceTitleBar(
        titleBar_, titleHost_, QStringLiteral("Create Workspace"), creating, [this] { closeWith(false); },
        QStringLiteral("closeCreateWorkspace"));
    setFieldReadOnly(name_, creating);
    setFieldReadOnly(description_, creating);
    if (shared_) {
        CheckboxProps box = shared_->props();
        // The checkbox is given its value from sharedFlag_ each time, so the member, not the
        // widget, decides what is ticked.
        box.value = sharedFlag_;
        box.isDisabled = creating;
        shared_->setProps(box);
    }
    nameErrorLabel_->setText(nameError_.value_or(QString()));
    nameErrorLabel_->setVisible(nameError_.has_value());
    showErrorBar(errorHost_, errorBar_);
    disableButton(cancel_, creating);
    ButtonProps create = create_->props();
    create.text = creating ? QStringLiteral("Creating...") : QStringLiteral("Create");
    create.isLoading = creating;
    // The length is measured after trimming: "  ab " counts as 2 and keeps the button disabled,
    // "abc" enables it. While a request runs the button is disabled whatever the text.
    create.isDisabled = creating || name_->text().trimmed().size() < 3;
    create_->setAccessibleName(create.text);
    create_->setProps(create);
}

// Checks the trimmed name against the limits of 3 and 100, both allowed, and sends the event only
// when none of them is broken. The lower limit is tested again although the button is disabled
// below it, because Enter also leads here.
void CreateWorkspaceDialog::handleCreate() {
    nameError_.reset();
    const auto name = name_->text().trimmed();
    if (name.isEmpty())
        nameError_ = QStringLiteral("Workspace name is required");
    else if (name.size() < 3)
        nameError_ = QStringLiteral("Name must be at least 3 characters");
    else if (name.size() > 100)
        nameError_ = QStringLiteral("Name must not exceed 100 characters");
    if (nameError_) return refresh();
    const auto description = description_->text().trimmed();
    // An empty description is sent as no value rather than as an empty text. The type is "shared"
    // only with an organization and a ticked box; without an organization it is "non-shared"
    // whatever the flag says.
    list_.add(CreateWorkspace{name.toStdString(),
                              description.isEmpty() ? std::nullopt : std::optional(description.toStdString()), orgId_,
                              orgId_ && sharedFlag_ ? "shared" : "non-shared"});
    // Shows the state the bloc has right after the event was added; later changes arrive through
    // onState.
    refresh();
}

// ---- create-organization dialog ----

std::optional<QString> organizationNameError(const QString& name) {
    // Expects text that is already trimmed, since a name of blanks would otherwise pass. Lengths 2
    // and 100 are both accepted. No value means the name is fine.
    if (name.isEmpty()) return QStringLiteral("Organization name is required");
    if (name.size() < 2) return QStringLiteral("Name must be at least 2 characters");
    if (name.size() > 100) return QStringLiteral("Name must be at most 100 characters");
    return std::nullopt;
}

bool isValidOrganizationDomain(const QString& domain) {
    // An empty text is valid because the domain is optional. Otherwise there must be at least one
    // dot, each part starts with a letter or digit and has at most 1 + 61 + 1 = 63 characters
    // before the ending, and the ending is two or more letters. "mail.example.com" passes;
    // "localhost" lacks a dot and "example.c1" has a digit in its ending. The pattern is compiled
    // once and reused.
    static const QRegularExpression pattern(QStringLiteral(
        "^[a-zA-Z0-9][a-zA-Z0-9-]{0,61}[a-zA-Z0-9]?(\\.[a-zA-Z0-9][a-zA-Z0-9-]{0,61}[a-zA-Z0-9]?)*\\.[a-zA-Z]{2,}$"));
    return domain.isEmpty() || pattern.match(domain).hasMatch();
}

CreateOrganizationDialog::CreateOrganizationDialog(OrganizationListBloc& list, CurrentOrganizationBloc& current,
                                                   TimerFactory& timers, QWidget* parent)
    : ContentDialog(QStringLiteral("Create Organization"), parent),
      list_(list),
      current_(current),
      timers_(timers),
      shown_(list.state()) {
    // By now shown_ holds the state the list had when the dialog was opened, so an error left from
    // earlier is not announced as if it belonged to this dialog.
    setObjectName(QStringLiteral("createOrganizationDialog"));
    setAccessibleName(QStringLiteral("Create Organization"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(480, 440));
    auto* body = new QWidget;
    auto* column = columnOf(body, 0);
    titleHost_ = new QWidget(body);
    columnOf(titleHost_, 0);
    column->addWidget(titleHost_);
    auto* form = new QWidget(body);
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(20, 16, 20, 8);
    fields->setSpacing(6);
    TextFieldProps nameProps;
    nameProps.placeholder = QStringLiteral("My Company");
    nameProps.maxLength = 100;
    nameProps.onChanged = [this](const QString&) {
        nameError_.reset();
        refresh();
    };
    nameProps.onSubmitted = [this](const QString&) { handleCreate(); };
    name_ = addFormField(fields, form, QStringLiteral("Organization Name *"), std::move(nameProps),
                         QStringLiteral("organizationNameField"), QStringLiteral("Organization Name"), nameErrorLabel_,
                         QStringLiteral("organizationNameError"), QStringLiteral("2-100 characters"), false);
    fields->addSpacing(8);
    TextFieldProps domainProps;
    domainProps.placeholder = QString::fromLatin1(kExampleDomain);
    domainProps.maxLength = 255;
    // Each field clears only its own error, so correcting the domain leaves a message under the
    // name in place, and the other way round.
    domainProps.onChanged = [this](const QString&) {
        domainError_.reset();
        refresh();
    };
    domainProps.onSubmitted = [this](const QString&) { handleCreate(); };
    domain_ = addFormField(fields, form, QStringLiteral("Domain (optional)"), std::move(domainProps),
                           QStringLiteral("organizationDomainField"), QStringLiteral("Domain (optional)"),
                           domainErrorLabel_, QStringLiteral("organizationDomainError"),
                           QStringLiteral("Optional: Organization website or email domain"), true);
    fields->addStretch(1);
    column->addWidget(form, 1);
    column->addWidget(createActionRow(
        body, QStringLiteral("cancelCreateOrganization"), QStringLiteral("createOrganizationButton"),
        [this] { closeWith(false); }, [this] { handleCreate(); }, cancel_, create_));
    setContent(body);
    connect(&list_, &BlocBase::changed, this, [this] { onState(); });
    refresh();
}

void CreateOrganizationDialog::show(QWidget* context, OrganizationListBloc& list, CurrentOrganizationBloc& current,
                                    TimerFactory& timers) {
    ModalDialog<CreateOrganizationDialog> dialog(list, current, timers, context);
    dialog.exec();
}

bool CreateOrganizationDialog::isCreating() const {
    return std::holds_alternative<OrganizationCreating>(list_.state());
}

QWidget* CreateOrganizationDialog::titleCloseButton() const {
    // May be null: before the first refresh there is no bar, and the bar shown during a request is
    // made without a close callback.
    return titleBar_ ? titleBar_->closeButton() : nullptr;
}

void CreateOrganizationDialog::onState() {
    // Works on a copy, so the data stays intact while closing the dialog and adding events go on
    // to change the bloc.
    const auto state = list_.state();
    // Skips a repeated signal for the same state, which would otherwise show the same notice
    // again. A second attempt that fails with the same text is still reported, because the
    // creating state in between has changed shown_.
    if (state == shown_) return;
    shown_ = state;
    if (const auto* created = std::get_if<OrganizationCreated>(&state)) {
        // The id is taken out first, then the dialog closes, and only after that is the new
        // organization selected, so whatever the selection sets off does not meet an open dialog.
        const auto id = created->organization.id;
        closeWith(true);
        current_.add(SelectOrganization{id});
        return;
    }
    if (const auto* error = std::get_if<OrganizationListError>(&state)) {
        const auto message = QString::fromStdString(error->message);
        const auto lowered = message.toLower();
        // The name is tested before the domain, so a message with both words goes under the name
        // field. One with neither word has no field to stand at and appears as a notice for five
        // seconds.
        if (lowered.contains(QStringLiteral("name")))
            nameError_ = message;
        else if (lowered.contains(QStringLiteral("domain")))
            domainError_ = message;
        else
            displayInfoBar(this, {.title = message, .severity = InfoBarSeverity::error}, std::chrono::seconds(5),
                           timers_);
    }
    refresh();
}

void CreateOrganizationDialog::refresh() {
    const bool creating = isCreating();
    titleBar_ = replaceTitleBar(
        titleBar_, titleHost_, QStringLiteral("Create Organization"), creating, [this] { closeWith(false); },
        QStringLiteral("closeCreateOrganization"));
    // The fields are disabled as a whole here, not made read-only as in the workspace dialog.
    name_->setEnabled(!creating);
    domain_->setEnabled(!creating);
    nameErrorLabel_->setText(nameError_.value_or(QString()));
    nameErrorLabel_->setVisible(nameError_.has_value());
    domainErrorLabel_->setText(domainError_.value_or(QString()));
    domainErrorLabel_->setVisible(domainError_.has_value());
    disableButton(cancel_, creating);
    ButtonProps create = create_->props();
    create.isLoading = creating;
    // Unlike in the workspace dialog, the button does not depend on the length of the name; a name
    // that is too short is reported by handleCreate after the click.
    create.isDisabled = creating;
    create_->setProps(create);
}

void CreateOrganizationDialog::handleCreate() {
    // Ends a second call while a request is pending, so one dialog does not ask for two
    // organizations.
    if (isCreating()) return;
    nameError_.reset();
    domainError_.reset();
    const auto name = name_->text().trimmed();
    const auto domain = domain_->text().trimmed();
    nameError_ = organizationNameError(name);
    // The domain is checked only once the name is good, so at most one of the two messages appears
    // per attempt: an empty name with the domain "localhost" reports only the name.
    if (!nameError_ && !isValidOrganizationDomain(domain))
        domainError_ = QStringLiteral("Enter a valid domain (e.g., %1)").arg(QString::fromLatin1(kExampleDomain));
    if (nameError_ || domainError_) return refresh();
    // An empty domain is sent as no value, which keeps "not given" apart from a given text.
    list_.add(
        CreateOrganization{name.toStdString(), domain.isEmpty() ? std::nullopt : std::optional(domain.toStdString())});
    refresh();
}

// ---- initial workspace set-up ----

namespace {

// The set-up page's own title bar over the frameless window: the title is the area that moves
// the window (a double click maximizes or restores it), the window buttons sit at the right.
class SetupTitleBar : public Themed<QWidget> {
public:
    explicit SetupTitleBar(QWidget* parent) : Themed<QWidget>(parent) {
        setObjectName(QStringLiteral("setupTitleBar"));
        setFixedHeight(50);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 0, 0);
        row->setSpacing(0);
        drag_ = new QWidget(this);
        drag_->setObjectName(QStringLiteral("titleBarDragArea"));
        drag_->setAccessibleName(QStringLiteral("Move window"));
        // The filter lets this bar see the mouse events of the drag area without a widget class of
        // its own for it. drag_ is assigned before, because eventFilter compares against it.
        drag_->installEventFilter(this);
        auto* titleRow = new QHBoxLayout(drag_);
        titleRow->setContentsMargins(0, 0, 0, 0);
        auto* title = new TextLabel(QStringLiteral("Workspace Setup"), drag_);
        title->setStyle(AppTextStyles::fluentBodyStrong(theme()).withColor(Qt::white));
        titleRow->addWidget(title);
        titleRow->addStretch(1);
        // The stretch of 1 gives the drag area the whole width left beside the window buttons, so
        // the free space next to the title also moves the window.
        row->addWidget(drag_, 1);
        row->addWidget(new WindowButtons(this), 0, Qt::AlignTop);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The helper only gets to see the event. The base class decides whether it is swallowed,
        // so the drag area goes on receiving its events normally.
        if (watched == drag_) moveWindowByTitleBar(drag_, event);
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Top left to top right gives a purely horizontal gradient, from the darker accent colour
        // to the normal one.
        QLinearGradient g(rect().topLeft(), rect().topRight());
        const auto accent = theme().accentColor();
        g.setColorAt(0, accent.darker);
        g.setColorAt(1, accent.normal);
        p.fillRect(rect(), g);
    }

private:
    QWidget* drag_;
};

// The framed box of the form.
class FormBox : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        // A pen of width 1 is centred on its path. Moving the box in by half a pixel puts the line
        // exactly on the outermost pixels: a box 100 wide is drawn from 0.5 to 99.5 and nothing is
        // cut off at the edge.
        paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8,
                 dark ? QColor(0x1E, 0x1E, 0x2E, 0xC0) : QColor(255, 255, 255, 0xC0),
                 dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE1, 0xDF, 0xDD), 1);
    }
};

}  // namespace

InitialWorkspaceSetupScreen::InitialWorkspaceSetupScreen(InitialWorkspaceSetupDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // Only the frame of the page is built here: title bar, scroll area and the centred content_
    // between 360 and 480 wide. What is inside content_ comes from rebuild, which runs again when
    // the organization changes.
    setObjectName(QStringLiteral("initialWorkspaceSetup"));
    auto* column = columnOf(this, 0);
    column->addWidget(new SetupTitleBar(this));
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* center = new QHBoxLayout(holder);
    center->setContentsMargins(24, 32, 24, 32);
    content_ = new QWidget(holder);
    content_->setMaximumWidth(480);
    content_->setMinimumWidth(360);
    center->addStretch(1);
    center->addWidget(content_);
    center->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    connect(deps_.currentOrganization, &BlocBase::changed, this, [this] { rebuild(); });
    if (deps_.organizationList)
        connect(deps_.organizationList, &BlocBase::changed, this, [this] {
            // The list can change often, and a rebuild replaces the field the user is typing in.
            // It is therefore done only when the page would take another form, for example when
            // the user now counts as an admin.
            if (variantNow() != variant_) rebuild();
        });
    // Connected to a handler that refreshes the existing form instead of rebuilding it, so focus
    // and cursor survive the start and the failure of a request.
    connect(deps_.workspaces, &BlocBase::changed, this, [this] { onWorkspaceList(); });
    rebuild();
}

InitialWorkspaceSetupScreen::~InitialWorkspaceSetupScreen() = default;

// Picks the form of the page from the organization state: a change in progress or a load gives
// switching, no loaded organization gives personal, and a loaded one gives owner or member.
// Without an isAdminOf function the user counts as a member.
InitialWorkspaceSetupScreen::Variant InitialWorkspaceSetupScreen::variantNow() const {
    const auto& org = deps_.currentOrganization->state();
    if (std::holds_alternative<CurrentOrganizationSwitching>(org) ||
        std::holds_alternative<CurrentOrganizationLoading>(org))
        return Variant::switching;
    const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&org);
    if (!loaded) return Variant::personal;
    return deps_.isAdminOf && deps_.isAdminOf(loaded->organization.id) ? Variant::owner : Variant::member;
}

bool InitialWorkspaceSetupScreen::isCreating() const {
    return std::holds_alternative<WorkspaceCreating>(deps_.workspaces->state());
}

QString InitialWorkspaceSetupScreen::titleText() const {
    // There is no title before the first rebuild is done, and captionText has none in the
    // switching form either, so both answer with an empty text.
    return title_ ? title_->text() : QString();
}

QString InitialWorkspaceSetupScreen::captionText() const {
    return caption_ ? caption_->text() : QString();
}

std::optional<QString> InitialWorkspaceSetupScreen::errorBarText() const {
    return errorBar_;
}

void InitialWorkspaceSetupScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    const auto accent = theme().accentColor().normal;
    if (isDarkTheme()) {
        // Takes three tenths of each channel with integer division: an accent of (0, 120, 212)
        // gives (0, 36, 63), dark enough to end a gradient that begins in black.
        const QColor mixed((accent.red() * 3) / 10, (accent.green() * 3) / 10, (accent.blue() * 3) / 10);
        g.setColorAt(0, Qt::black);
        g.setColorAt(0.3, QColor(0x0A, 0x0A, 0x0A));
        g.setColorAt(0.7, QColor(0x1A, 0x1A, 0x1A));
        g.setColorAt(1, mixed);
    } else {
        g.setColorAt(0, QColor(0xE3, 0xF2, 0xFD));
        g.setColorAt(0.3, QColor(0xF3, 0xF8, 0xFD));
        g.setColorAt(0.7, QColor(0xFA, 0xFA, 0xFA));
        g.setColorAt(1, QColor(0xE8, 0xEE, 0xF8));
    }
    p.fillRect(rect(), g);
}

void InitialWorkspaceSetupScreen::rebuild() {
    // The typed texts are saved before the fields go, and buildForm puts them into the new ones.
    // In the switching form there are no fields, so the saved texts stay as they are until a form
    // returns.
    if (name_) nameText_ = name_->text();
    if (description_) descriptionText_ = description_->text();
    if (auto* old = content_->layout()) {
        while (auto* item = old->takeAt(0)) {
            if (auto* w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        // A widget can have only one layout; the new one can be installed on content_ only after
        // the old one is deleted.
        delete old;
    }
    // The old widgets are on their way to deletion, so the pointers to them are cleared. The null
    // values also carry meaning: refreshForm does nothing without create_ and skips the parts this
    // form of the page does not have.
    title_ = caption_ = nullptr;
    name_ = description_ = nullptr;
    sharedRow_ = nullptr;
    sharedBox_ = nullptr;
    sharedNote_ = nullptr;
    create_ = logout_ = switch_ = nullptr;
    errorHost_ = nullptr;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto& org = deps_.currentOrganization->state();
    // Remembered so that the handler for the organization list can tell whether the page still
    // fits.
    variant_ = variantNow();
    if (variant_ == Variant::switching) {
        column->addStretch(1);
        column->addWidget(new ProgressRing(32, content_), 0, Qt::AlignHCenter);
        title_ = new TextLabel(QStringLiteral("Switching context..."), content_);
        title_->setStyle(AppTextStyles::fluentSubtitle(theme()));
        title_->setAlignment(Qt::AlignCenter);
        column->addWidget(title_);
        column->addStretch(1);
        // Returns before a form is made. create_ stays null, so changes of the workspace list
        // during the switch pass through refreshForm without effect.
        return;
    }
    const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&org);
    const auto orgName = loaded ? QString::fromStdString(loaded->organization.name) : QString();
    // Used by the three forms that have a heading. It fills title_ and caption_, and it captures
    // locals by reference, so it must not be kept beyond this call.
    const auto heading = [&](char32_t icon, const QString& title, const QString& caption) {
        auto* glyphView = new GlyphView(icon, 40, content_);
        glyphView->setColor(theme().accentColor().normal);
        column->addWidget(glyphView, 0, Qt::AlignHCenter);
        title_ = new TextLabel(title, content_);
        title_->setObjectName(QStringLiteral("setupTitle"));
        title_->setStyle(AppTextStyles::fluentTitle(theme()));
        title_->setAlignment(Qt::AlignCenter);
        column->addWidget(title_);
        caption_ = new TextLabel(caption, content_);
        caption_->setObjectName(QStringLiteral("setupCaption"));
        caption_->setStyle(AppTextStyles::fluentBody(theme()).withColor(AppTextStyles::secondaryText(theme()).color));
        caption_->setAlignment(Qt::AlignCenter);
        column->addWidget(caption_);
        column->addSpacing(8);
    };
    const auto quote = QStringLiteral("\"") + orgName + QStringLiteral("\"");
    // Makes the button without placing it, because the personal form puts it alone at the right
    // and the others put it in a row beside the switch button.
    const auto logout = [this](QWidget* parent) {
        return named(makeButton(
                         QStringLiteral("Logout"), ButtonVariant::danger, ButtonSize::medium,
                         [this] { handleLogout(); }, glyph::kClose, parent),
                     QStringLiteral("setupLogout"), QStringLiteral("Logout"));
    };
    if (variant_ == Variant::personal) {
        heading(glyph::kLibrary, QStringLiteral("Welcome to Tolvo!"),
                QStringLiteral("Create your first workspace to get started"));
        // No organization id is passed, so the form has no collaboration box and the workspace is
        // created as "non-shared", even if the box was ticked earlier in an organization.
        column->addWidget(buildForm(content_, QStringLiteral("Create Workspace & Continue"), std::nullopt));
        logout_ = logout(content_);
        column->addWidget(logout_, 0, Qt::AlignRight);
    } else {
        if (variant_ == Variant::owner) {
            heading(glyph::kAdd, QStringLiteral("Create a Workspace"),
                    QStringLiteral("Create your first workspace in ") + quote);
        } else {
            heading(
                glyph::kPeople, QStringLiteral("No Workspace Access"),
                QStringLiteral("You're a member of ") + quote + QStringLiteral(" but don't have workspace access."));
            auto* note = new FormBox(content_);
            auto* noteRow = new QHBoxLayout(note);
            noteRow->setContentsMargins(12, 10, 12, 10);
            auto* info = new GlyphView(glyph::kInfo, 16, note);
            info->setColor(theme().accentColor().normal);
            noteRow->addWidget(info);
            noteRow->addWidget(label(QStringLiteral("Contact your organization admin to get workspace access."),
                                     AppTextStyles::fluentCaption(theme()), note, true),
                               1);
            column->addWidget(note);
            auto* orRow = new QHBoxLayout;
            auto* left = new QFrame(content_);
            left->setFrameShape(QFrame::HLine);
            auto* right = new QFrame(content_);
            right->setFrameShape(QFrame::HLine);
            orRow->addWidget(left, 1);
            orRow->addWidget(label(QStringLiteral("OR"), AppTextStyles::fluentCaption(theme()), content_));
            orRow->addWidget(right, 1);
            column->addLayout(orRow);
            column->addWidget(label(QStringLiteral("Create a private workspace (only you can access)"),
                                    AppTextStyles::fluentCaption(theme()), content_));
        }
        // loaded cannot be null here, since owner and member arise only from a loaded
        // organization. The member form passes an empty button text because its wording depends on
        // the checkbox; refreshForm supplies it.
        column->addWidget(buildForm(content_,
                                    variant_ == Variant::owner ? QStringLiteral("Create Workspace") : QString(),
                                    loaded->organization.id));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        switch_ = named(makeButton(
                            QStringLiteral("Switch to Personal"), ButtonVariant::secondary, ButtonSize::medium,
                            [this] { switchToPersonal(); }, std::nullopt, content_),
                        QStringLiteral("setupSwitchToPersonal"), QStringLiteral("Switch to Personal"));
        row->addWidget(switch_, 1);
        logout_ = logout(content_);
        row->addWidget(logout_, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    // Has to come last: it gives the new widgets the present state, for instance when the page is
    // rebuilt while a workspace is being created.
    refreshForm();
}

QWidget* InitialWorkspaceSetupScreen::buildForm(QWidget* parent, const QString& buttonText,
                                                std::optional<std::int64_t> orgId) {
    // Organization and button text are kept, as handleCreate and refreshForm need them long after
    // this call. The organization is thus the one the form was built for, whatever the current one
    // is at the click.
    formOrgId_ = orgId;
    formButtonText_ = buttonText;
    auto* box = new FormBox(parent);
    box->setObjectName(QStringLiteral("workspaceForm"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    TextFieldProps nameProps;
    nameProps.placeholder = QStringLiteral("Workspace name");
    nameProps.maxLength = 100;
    // Adapts the shared check to the field: it takes standard text and gives an optional message,
    // which is converted to Qt's text type. No message means the name is accepted.
    nameProps.validator = [](const QString& text) -> std::optional<QString> {
        const auto message = ErrorHandler::validateWorSpaceName(text.toStdString());
        return message ? std::optional(QString::fromStdString(*message)) : std::nullopt;
    };
    name_ = named(new TextFieldWidget(nameProps, box), QStringLiteral("setupWorkspaceName"),
                  QStringLiteral("Workspace name"));
    name_->setText(nameText_);
    column->addWidget(name_);
    TextFieldProps descriptionProps;
    descriptionProps.placeholder = QStringLiteral("Description (optional)");
    descriptionProps.maxLines = 2;
    descriptionProps.maxLength = 500;
    description_ = named(new TextFieldWidget(descriptionProps, box), QStringLiteral("setupWorkspaceDescription"),
                         QStringLiteral("Description (optional)"));
    description_->setText(descriptionText_);
    column->addWidget(description_);
    if (orgId) {
        sharedRow_ = new QWidget(box);
        sharedRow_->setObjectName(QStringLiteral("setupSharedRow"));
        auto* row = rowOf(sharedRow_, 8);
        CheckboxProps check;
        check.size = CheckboxSize::small;
        check.value = sharedFlag_;
        check.onChanged = [this](bool on) {
            // A toggle that still arrives during a request is ignored, so the form keeps showing
            // the choice that was sent.
            if (isCreating()) return;
            sharedFlag_ = on;
            refreshForm();
        };
        sharedBox_ = named(new CheckboxWidget(check, sharedRow_), QStringLiteral("setupEnableCollaboration"),
                           QStringLiteral("Enable collaboration"));
        row->addWidget(sharedBox_, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->addWidget(label(QStringLiteral("Enable collaboration"), AppTextStyles::fluentBody(theme()), sharedRow_));
        sharedNote_ = new TextLabel({}, sharedRow_);
        sharedNote_->setStyle(AppTextStyles::fluentCaption(theme()));
        texts->addWidget(sharedNote_);
        row->addLayout(texts, 1);
        column->addWidget(sharedRow_);
    }
    create_ = named(
        makeButton(
            buttonText, ButtonVariant::primary, ButtonSize::medium, [this] { handleCreate(); }, std::nullopt, box),
        QStringLiteral("setupCreateWorkspace"), buttonText);
    column->addWidget(create_);
    errorHost_ = new QWidget(box);
    columnOf(errorHost_, 0);
    errorHost_->setVisible(false);
    column->addWidget(errorHost_);
    return box;
}

// Brings the form in line with the bloc's state and sharedFlag_ without replacing its widgets,
// apart from the error bar. It may be called in any form of the page.
void InitialWorkspaceSetupScreen::refreshForm() {
    if (!create_) return;
    const bool creating = isCreating();
    setFieldReadOnly(name_, creating);
    setFieldReadOnly(description_, creating);
    if (sharedBox_) {
        auto props = sharedBox_->props();
        props.value = sharedFlag_;
        props.isDisabled = creating;
        sharedBox_->setProps(props);
        // The note under the box follows the flag, so the user reads who can get access before
        // creating the workspace.
        sharedNote_->setText(sharedFlag_ ? QStringLiteral("Organization members can be invited to collaborate")
                                         : QStringLiteral("Only you can access this workspace"));
    }
    QString text = formButtonText_;
    // The member form words its button by the box: not ticked gives "Create Private Workspace",
    // ticked gives "Create Workspace". While a request runs both are replaced by "Creating...".
    // The other forms keep the text given to buildForm.
    if (variant_ == Variant::member)
        text = sharedFlag_ ? QStringLiteral("Create Workspace") : QStringLiteral("Create Private Workspace");
    ButtonProps props = create_->props();
    props.text = creating ? QStringLiteral("Creating...") : text;
    props.isLoading = creating;
    props.isDisabled = creating;
    // The accessible name is set along with the text; otherwise a screen reader would go on
    // announcing the wording from when the button was made.
    create_->setAccessibleName(props.text);
    create_->setProps(props);
    if (switch_) {
        auto p = switch_->props();
        p.isDisabled = creating;
        switch_->setProps(p);
    }
    // In the personal form the logout button stays usable during a request; in the organization
    // forms it is disabled together with the switch button.
    if (logout_ && variant_ != Variant::personal) {
        auto p = logout_->props();
        p.isDisabled = creating;
        logout_->setProps(p);
    }
    showErrorBar(errorHost_, errorBar_);
}

void InitialWorkspaceSetupScreen::onWorkspaceList() {
    const auto& state = deps_.workspaces->state();
    if (const auto* created = std::get_if<WorkspaceCreated>(&state)) {
        // The created state may be signalled more than once, and the page may still exist after
        // the hand-over. The flag is never reset, so the sign-in bloc and the navigation are told
        // only once per page.
        if (handedOn_) return;
        handedOn_ = true;
        // The sign-in bloc hears of the workspace first, then the workspace is selected, and the
        // navigation comes last, when both events have been added. goHome is optional.
        deps_.auth->add(WorkspaceCreatedForNewUser{created->workspace.id});
        deps_.currentWorkspace->add(SelectWorkspace{created->workspace.id});
        if (deps_.goHome) deps_.goHome();
        return;
    }
    // A message about the name is not shown in the bar.
    const auto* error = std::get_if<WorkspaceListError>(&state);
    errorBar_ =
        error && !mentionsName(error->message) ? std::optional(QString::fromStdString(error->message)) : std::nullopt;
    refreshForm();
}

void InitialWorkspaceSetupScreen::handleCreate() {
    // Runs the field's own check and stops on a bad name before any background work begins.
    if (!name_->validate()) return;
    const auto name = name_->text().trimmed().toStdString();
    const auto descriptionText = description_->text().trimmed();
    const std::optional<std::string> description =
        descriptionText.isEmpty() ? std::nullopt : std::optional(descriptionText.toStdString());
    const auto orgId = formOrgId_;
    // sharedFlag_ outlives a rebuild, so the organization has to be tested as well: a box ticked
    // in an organization form must not make a personal workspace "shared".
    const auto type = orgId && sharedFlag_ ? "shared" : "non-shared";
    // The connection check may outlast the page. A QPointer becomes null when the page is
    // destroyed, and the continuation then ends without touching it.
    const QPointer<InitialWorkspaceSetupScreen> alive(this);
    // The check runs in the background so that a slow network does not freeze the window. It gets
    // its own copy of the function and does not need the page; without such a function the user
    // counts as online.
    runInBackground([hasConnection = deps_.hasConnection] {
        return !hasConnection || hasConnection();
    }).then([alive, name, description, orgId, type](bool online) {
        if (!alive) return;
        if (!online) {
            ErrorNotices::showError(alive, QStringLiteral("Please check your internet connection and try again."),
                                    *alive->deps_.timers);
            return;
        }
        // Uses the values captured at the click, so text typed or a page rebuilt during the check
        // does not alter what is created.
        alive->deps_.workspaces->add(CreateWorkspace{name, description, orgId, type});
    });
}

void InitialWorkspaceSetupScreen::handleLogout() {
    ActionDialogArgs args;
    args.title = QStringLiteral("Sign Out");
    args.message = QStringLiteral("Are you sure you want to sign out?");
    args.positiveButtonText = QStringLiteral("Sign Out");
    args.positiveButtonVariant = ButtonVariant::danger;
    // A click beside the dialog does not answer the question. Signing out is requested only by the
    // confirming button, whose callback adds the event.
    args.barrierDismissible = false;
    args.onPositivePressed = [this] { deps_.auth->add(LogoutRequested{}); };
    CommonActionDialog::show(this, std::move(args));
}

void InitialWorkspaceSetupScreen::switchToPersonal() {
    const QPointer<InitialWorkspaceSetupScreen> alive(this);
    // Subscribes before the switch is asked for, so its first progress report is not missed. The
    // subscription is kept in a member because the switch goes on after this method has returned;
    // it is dropped on an error or at the end.
    switchProgress_ =
        deps_.currentOrganization->switchProgressStream().subscribe([alive](const ContextSwitchingState& progress) {
            if (!alive) return;
            if (progress.error) {
                const auto text = QString::fromStdString(*progress.error);
                // Shows the notice from the event loop, once the stream has finished delivering
                // this report. The page is the timer's context and is tested again, since it may
                // go away in between.
                QTimer::singleShot(0, alive, [alive, text] {
                    if (alive) ErrorNotices::showError(alive, text, *alive->deps_.timers);
                });
                alive->switchProgress_ = {};
                return;
            }
            if (!progress.isComplete) return;
            // The end is also handled from the event loop, outside the delivery of the report. By
            // then the workspace state can be read to decide between leaving the page and staying
            // on it.
            QTimer::singleShot(0, alive, [alive] {
                if (!alive) return;
                alive->switchProgress_ = {};
                const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&alive->deps_.currentWorkspace->state());
                if (!loaded) return;  // the personal content shows now
                // A personal workspace exists already, so the set-up is over: the sign-in bloc
                // gets the same event as after creating one, and the app goes home.
                alive->deps_.auth->add(WorkspaceCreatedForNewUser{loaded->workspace.id});
                if (alive->deps_.goHome) alive->deps_.goHome();
            });
        });
    // The switch itself is requested 100 ms later, through a timer held in switchDelay_, when this
    // click has long been handled and the subscription above is in place.
    switchDelay_ = deps_.timers->startSingleShot(std::chrono::milliseconds(100),
                                                 [this] { deps_.currentOrganization->add(SelectPersonal{}); });
}

// ---- local-data import ----

namespace {

class CountCard : public Themed<QWidget> {
    Q_OBJECT

public:
    CountCard(QString caption, std::int64_t count, char32_t icon, QColor tone, QWidget* parent)
        : Themed<QWidget>(parent), caption_(std::move(caption)), count_(count), icon_(icon), tone_(std::move(tone)) {
        // The caption is part of the object name, as in "countCard_Requests", so the three cards
        // of a dialog can be told apart.
        setObjectName(QStringLiteral("countCard_") + caption_);
        setAccessibleName(caption_);
        // The painting below uses fixed heights and ends at 58 + 20 = 78, so 84 leaves a small
        // margin under the caption.
        setMinimumHeight(84);
    }
    QString caption() const { return caption_; }
    std::int64_t count() const { return count_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        const QColor grey = dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x8A, 0x88, 0x86);
        // A card with nothing to import is drawn in grey with a fainter fill; its own colour
        // appears from a count of 1.
        const QColor tone = count_ > 0 ? tone_ : grey;
        // Fill and border are the same tone at different opacity, so the card fits a light and a
        // dark background alike.
        QColor fill = tone;
        fill.setAlphaF(count_ > 0 ? 0.1 : 0.06);
        QColor border = tone;
        border.setAlphaF(0.3);
        paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, fill, border, 1);
        // The glyph is centred by hand: on a card 160 wide it starts at (160 - 18) / 2 = 71. It
        // covers the heights 10 to 28, the number 32 to 56 and the caption 58 to 78, so the three
        // do not overlap.
        paintGlyph(p, QRectF((width() - 18) / 2.0, 10, 18, 18), icon_, tone);
        auto number = AppTextStyles::fluentSubtitle(theme());
        p.setFont(number.font());
        p.setPen(count_ > 0 ? number.color : grey);
        p.drawText(QRect(0, 32, width(), 24), Qt::AlignCenter, QString::number(count_));
        auto caption = AppTextStyles::fluentCaption(theme());
        p.setFont(caption.font());
        p.setPen(grey);
        p.drawText(QRect(0, 58, width(), 20), Qt::AlignCenter, caption_);
    }

private:
    QString caption_;
    std::int64_t count_;
    char32_t icon_;
    QColor tone_;
};

// The round emblem with the download glyph on an accent gradient.
class Hero : public Themed<QWidget> {
public:
    // The size is fixed because the glyph's place is too: 14 + 20 + 14 = 48 puts it in the middle.
    explicit Hero(QWidget* parent) : Themed<QWidget>(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto accent = theme().accentColor();
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, accent.light);
        g.setColorAt(1, accent.dark);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(rect());
        paintGlyph(p, QRectF(14, 14, 20, 20), glyph::kDownload, Qt::white);
    }
};

}  // namespace

LocalDataImportDialog::LocalDataImportDialog(LocalDataImportBloc& bloc, LocalDataSummary summary,
                                             std::vector<db::Workspace> workspaces, QWidget* parent)
    : ContentDialog(QStringLiteral("Import Local Data"), parent),
      bloc_(bloc),
      summary_(summary),
      workspaces_(std::move(workspaces)) {
    setObjectName(QStringLiteral("localDataImportDialog"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(550, 500));
    // Chooses the target in advance: the default workspace if there is one, else the first in the
    // list. 0 means that none is chosen yet, and it stays 0 when the list is empty.
    for (const auto& w : workspaces_)
        if (w.isDefault) {
            selected_ = w.id;
            break;
        }
    if (selected_ == 0 && !workspaces_.empty()) selected_ = workspaces_.front().id;

    auto* body = new QWidget;
    auto* column = columnOf(body, 0);
    titleHost_ = new QWidget(body);
    columnOf(titleHost_, 0);
    column->addWidget(titleHost_);
    auto* scroll = new QScrollArea(body);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(20, 16, 20, 8);
    // The dialog has two panels in the same column, the offer and the busy view. Both are built
    // now and onState shows one of them, so the offer keeps its chosen workspace after a failed
    // import.
    idle_ = new QWidget(inner);
    auto* idle = columnOf(idle_, 10);
    idle->addWidget(new Hero(idle_), 0, Qt::AlignHCenter);
    auto* headline = label(QStringLiteral("Import your local data?"), AppTextStyles::fluentSubtitle(theme()), idle_);
    headline->setAlignment(Qt::AlignCenter);
    idle->addWidget(headline);
    auto* intro =
        label(QStringLiteral("You have collections and requests from before signing in. Bring them into your "
                             "workspace?"),
              AppTextStyles::fluentBody(theme()).withColor(AppTextStyles::secondaryText(theme()).color), idle_, true);
    intro->setObjectName(QStringLiteral("localImportIntro"));
    intro->setAlignment(Qt::AlignCenter);
    idle->addWidget(intro);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    cards->addWidget(new CountCard(QStringLiteral("Collections"), summary_.collectionCount, glyph::kLibrary,
                                   QColor(0x00, 0x78, 0xD4), idle_),
                     1);
    cards->addWidget(
        new CountCard(QStringLiteral("Requests"), summary_.requestCount, glyph::kSend, QColor(0xE8, 0x7A, 0x17), idle_),
        1);
    cards->addWidget(new CountCard(QStringLiteral("Environments"), summary_.environmentCount, glyph::kGlobe,
                                   QColor(0x0F, 0x7B, 0x0F), idle_),
                     1);
    idle->addLayout(cards);
    // With a single workspace there is nothing to choose, so the picker is left out, picker_ is
    // not set and selected_ keeps the value found above.
    if (workspaces_.size() > 1) {
        idle->addWidget(label(QStringLiteral("Import to workspace"), AppTextStyles::fluentBodyStrong(theme()), idle_));
        picker_ =
            named(new QComboBox(idle_), QStringLiteral("importWorkspacePicker"), QStringLiteral("Import to workspace"));
        FocusRing::attach(picker_);
        // Each entry carries the workspace id as its data. The selection is read from there, so
        // two workspaces with the same name are still told apart.
        for (const auto& w : workspaces_) picker_->addItem(QString::fromStdString(w.name), QVariant::fromValue(w.id));
        // The preselected entry is set before the signal is connected, so filling the list does
        // not run the handler and overwrite selected_.
        picker_->setCurrentIndex(picker_->findData(QVariant::fromValue(selected_)));
        connect(picker_, &QComboBox::currentIndexChanged, this,
                [this](int index) { selected_ = picker_->itemData(index).toLongLong(); });
        idle->addWidget(picker_);
    }
    error_ = label({}, AppTextStyles::validationError(theme()), idle_, true);
    error_->setObjectName(QStringLiteral("importError"));
    error_->setVisible(false);
    idle->addWidget(error_);
    innerColumn->addWidget(idle_);
    importing_ = new QWidget(inner);
    // A fixed height gives the stretches above and below room to centre the ring inside the scroll
    // area.
    importing_->setFixedHeight(160);
    auto* busy = columnOf(importing_, 8);
    busy->addStretch(1);
    busy->addWidget(new ProgressRing(32, importing_), 0, Qt::AlignHCenter);
    auto* busyText = label(QStringLiteral("Importing your data…"), AppTextStyles::fluentBody(theme()), importing_);
    busyText->setAlignment(Qt::AlignCenter);
    busy->addWidget(busyText);
    auto* busyNote =
        label(QStringLiteral("This usually takes just a moment."), AppTextStyles::fluentCaption(theme()), importing_);
    busyNote->setAlignment(Qt::AlignCenter);
    busy->addWidget(busyNote);
    busy->addStretch(1);
    innerColumn->addWidget(importing_);
    innerColumn->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    actions_ = new QWidget(body);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(20, 10, 20, 16);
    notNeeded_ = named(makeButton(
                           QStringLiteral("Not Needed"), ButtonVariant::secondary, ButtonSize::medium,
                           [this] { handleNotNeeded(); }, std::nullopt, actions_),
                       QStringLiteral("importNotNeeded"), QStringLiteral("Not Needed"));
    row->addWidget(notNeeded_);
    row->addStretch(1);
    remind_ = named(makeButton(
                        QStringLiteral("Remind Me Later"), ButtonVariant::secondary, ButtonSize::medium,
                        [this] { bloc_.add(DeferImport{}); }, std::nullopt, actions_),
                    QStringLiteral("importRemindLater"), QStringLiteral("Remind Me Later"));
    row->addWidget(remind_);
    row->addSpacing(8);
    import_ = named(makeButton(
                        QStringLiteral("Import All"), ButtonVariant::primary, ButtonSize::medium,
                        [this] { bloc_.add(ImportAllData{selected_}); }, glyph::kDownload, actions_),
                    QStringLiteral("importAll"), QStringLiteral("Import All"));
    row->addWidget(import_);
    column->addWidget(actions_);
    setContent(body);
    connect(&bloc_, &BlocBase::changed, this, [this] { onState(); });
    // Called once by hand, because the bloc signals only later changes. It makes the title bar and
    // hides one of the two panels, which are both still visible at this point.
    onState();
}

void LocalDataImportDialog::show(QWidget* context, LocalDataImportBloc& bloc, const LocalDataAvailable& offer) {
    ModalDialog<LocalDataImportDialog> dialog(bloc, offer.summary, offer.workspaces, context);
    dialog.exec();
}

bool LocalDataImportDialog::isImporting() const {
    return std::holds_alternative<LocalDataImporting>(bloc_.state());
}

std::optional<QString> LocalDataImportDialog::errorText() const {
    // Asks whether the label itself was hidden, not whether it can be seen: isVisible() would also
    // be false as long as the dialog around it is not shown.
    if (error_->isHidden()) return std::nullopt;
    return error_->text();
}

std::vector<std::pair<QString, std::int64_t>> LocalDataImportDialog::countCards() const {
    // The cards are searched for instead of being kept in members. They are found during an import
    // as well, since hiding idle_ leaves its children in place.
    std::vector<std::pair<QString, std::int64_t>> out;
    // The cards have no meta-object of their own: findChildren<CountCard*> would match every widget.
    for (auto* w : idle_->findChildren<QWidget*>())
        if (auto* card = dynamic_cast<CountCard*>(w)) out.emplace_back(card->caption(), card->count());
    return out;
}

// Single place where the dialog follows the bloc. The end states close it, the importing state
// swaps the panels, and other states show the offer again.
void LocalDataImportDialog::onState() {
    const auto& state = bloc_.state();
    // A dismissed offer and a finished import both end the dialog, and nothing is refreshed after
    // that.
    if (std::holds_alternative<LocalDataDismissed>(state) || std::holds_alternative<LocalDataImported>(state))
        return closeWith(true);
    const bool importing = isImporting();
    // A failed import says why; the offer stays open so the user can try again or put it off.
    if (const auto* failed = std::get_if<LocalDataImportError>(&state)) {
        error_->setText(QString::fromStdString(failed->message));
        error_->setVisible(true);
    } else if (importing) {
        // A new attempt removes the old message. States that are neither a failure nor an import
        // leave it alone, so it can still be read beside the offer.
        error_->setVisible(false);
    }
    // The close control puts the offer off, just like "Remind Me Later", and does not discard any
    // data. During an import the bar has no such control.
    titleBar_ = replaceTitleBar(
        titleBar_, titleHost_, QStringLiteral("Import Local Data"), importing, [this] { bloc_.add(DeferImport{}); },
        QStringLiteral("closeImportDialog"));
    idle_->setVisible(!importing);
    importing_->setVisible(importing);
    // The whole button row disappears during an import, so a second import or a deletion cannot be
    // started from it.
    actions_->setVisible(!importing);
}

void LocalDataImportDialog::handleNotNeeded() {
    const auto confirmed = CommonDeletionDialog::show(
        this, QStringLiteral("Delete Local Data?"),
        QStringLiteral("Are you sure? This will permanently delete your local data. This action cannot be undone."),
        QStringLiteral("Delete"));
    // Only a clear yes counts; closing the question in another way leaves the data alone. The
    // import dialog may have been closed while the question was open, so it has to be still
    // visible before the event is sent.
    if (confirmed == true && isVisible()) bloc_.add(DismissImport{});
}

}  // namespace tolvo

#include "account_setup.moc"
