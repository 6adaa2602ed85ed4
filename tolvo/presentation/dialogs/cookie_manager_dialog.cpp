#include "presentation/dialogs/cookie_manager_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "presentation/dialogs/cookie_edit_dialog.h"
#include "presentation/dialogs/cookie_import_export_dialog.h"
#include "presentation/dialogs/cookie_manager_rows.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/paste_cookie_dialog.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

constexpr std::chrono::seconds kSuccessTime(3);

QColor greyOf(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
}

// A cookie drawn in one colour: a round biscuit with a bite taken out and a few chips.
class CookieIllustration : public QWidget {
public:
    CookieIllustration(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath biscuit;
        biscuit.addEllipse(QRectF(4, 4, 40, 40));
        QPainterPath bite;
        bite.addEllipse(QRectF(32, 0, 16, 16));
        painter.setPen(QPen(color_, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(biscuit.subtracted(bite));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        for (const QPointF& chip :
             {QPointF(16, 17), QPointF(27, 26), QPointF(15, 31), QPointF(30, 37), QPointF(22, 12)})
            painter.drawEllipse(chip, 2.6, 2.6);
    }

private:
    QColor color_;
};

QIcon glyphIcon(char32_t code, const QColor& color) {
    return QIcon(glyphPixmap(code, 16, color));
}

}  // namespace

SimpleCookieManagerDialog::SimpleCookieManagerDialog(std::int64_t workspaceId, CookieDialogServices services,
                                                     QWidget* parent)
    : ContentDialog(QStringLiteral("Cookies"), parent),
      workspaceId_(workspaceId),
      services_(std::move(services)),
      view_(workspaceId) {
    setObjectName(QStringLiteral("cookieManagerDialog"));
    setAccessibleName(QStringLiteral("Cookies"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(1000, 600));
    auto* frame = new QWidget(this);
    auto* column = columnOf(frame, 0);
    column->addWidget(new DialogTitleBar(
        QStringLiteral("Cookies"), [this] { closeWith(false); }, nullptr, frame));
    column->addWidget(buildBody(), 1);
    setContent(frame);
    connect(services_.management, &BlocBase::changed, this, [this] { onState(services_.management->state()); });
    onState(services_.management->state());
    reload();
}

SimpleCookieManagerDialog::~SimpleCookieManagerDialog() = default;

void SimpleCookieManagerDialog::show(QWidget* context, std::int64_t workspaceId, CookieDialogServices services) {
    ModalDialog<SimpleCookieManagerDialog> dialog(workspaceId, std::move(services), context);
    dialog.exec();
}

QWidget* SimpleCookieManagerDialog::buildBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    loading_ = new ProgressRing(32, body);
    column->addWidget(loading_, 1, Qt::AlignCenter);
    content_ = new QWidget(body);
    auto* inner = columnOf(content_, 16);
    inner->addWidget(buildSearchBar(content_));
    list_ = new QScrollArea(content_);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    inner->addWidget(list_, 1);
    column->addWidget(content_, 1);
    column->addSpacing(16);
    column->addWidget(buildActionRow(body));
    return body;
}

QWidget* SimpleCookieManagerDialog::buildSearchBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(32);
    auto* row = rowOf(bar, 8);
    ChoiceStripLook look;
    look.height = 32;
    look.border = std::pair<quint32, quint32>{0xFF505050, 0xFFE1DFDD};
    searchMode_ = new ChoiceStrip(
        {QStringLiteral("Domain"), QStringLiteral("Cookie")}, 0, [this](int index) { setSearchByDomain(index == 0); },
        look, bar);
    searchMode_->setObjectName(QStringLiteral("cookieSearchMode"));
    searchMode_->setAccessibleName(QStringLiteral("Search by"));
    row->addWidget(searchMode_);

    auto* searchIcon = new GlyphView(glyph::kSearch, 14);
    searchIcon->setColor(greyOf(isDarkTheme()));
    auto* clear = new GlyphButton(glyph::kClose, 10, 4);
    clear->setColor(greyOf(isDarkTheme()));
    connect(clear, &QAbstractButton::clicked, this, [this] {
        search_->setText(QString());
        setSearchText(QString());
    });
    clear->setObjectName(QStringLiteral("cookieSearchClear"));
    clear->setAccessibleName(QStringLiteral("Clear search"));
    clearSearch_ = clear;
    TextFieldProps props;
    props.prefix = searchIcon;
    props.suffix = clear;
    props.placeholder = QStringLiteral("Search by domain name...");
    props.onChanged = [this](const QString& text) { setSearchText(text); };
    search_ = new TextFieldWidget(std::move(props), bar);
    search_->setObjectName(QStringLiteral("cookieSearchField"));
    search_->lineEdit()->setObjectName(QStringLiteral("cookieSearch"));
    search_->lineEdit()->setAccessibleName(QStringLiteral("Search cookies"));
    clear->hide();
    row->addWidget(search_, 1);
    return bar;
}

QWidget* SimpleCookieManagerDialog::buildActionRow(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = rowOf(bar, 8);
    clearAll_ =
        makeButton(QStringLiteral("Clear All"), ButtonVariant::danger, ButtonSize::small, {}, glyph::kDelete, bar);
    importExport_ = makeButton(
        QStringLiteral("Import/Export"), ButtonVariant::secondary, ButtonSize::small, [this] { openImportExport(); },
        glyph::kImport, bar);
    addMenu_ = new QMenu(this);
    const QColor text = AppTextStyles::fluentBody(theme()).color;
    connect(
        addMenu_->addAction(glyphIcon(glyph::kAdd, text), QStringLiteral("Add Cookie")), &QAction::triggered, this,
        [this] { addThroughForm(); }, Qt::QueuedConnection);
    connect(
        addMenu_->addAction(glyphIcon(glyph::kPaste, text), QStringLiteral("Paste Raw Cookie")), &QAction::triggered,
        this, [this] { pasteRawCookie(); }, Qt::QueuedConnection);
    add_ = makeButton(
        QStringLiteral("Add Cookie"), ButtonVariant::primary, ButtonSize::medium,
        [this] {
            const QSize menu = addMenu_->sizeHint();
            addMenu_->popup(add_->mapToGlobal(QPoint((add_->width() - menu.width()) / 2, add_->height())));
        },
        glyph::kAdd, bar);
    clearAll_->setObjectName(QStringLiteral("cookieClearAll"));
    importExport_->setObjectName(QStringLiteral("cookieImportExport"));
    add_->setObjectName(QStringLiteral("cookieAdd"));
    row->addWidget(clearAll_);
    row->addWidget(importExport_);
    row->addStretch(1);
    row->addWidget(add_);
    return bar;
}

CookieRowActions SimpleCookieManagerDialog::rowActions() {
    // Each runs after the event that asked for it, so a rebuild never deletes the row it came from.
    const auto later = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    CookieRowActions actions;
    actions.toggleDomain = [this, later](const std::string& domain) {
        later([this, domain] {
            view_.toggleDomain(domain);
            rebuildList();
        });
    };
    actions.toggleDetails = [this, later](const HttpCookieModel& cookie) {
        later([this, id = cookie.id] {
            view_.toggleCookie(id);
            rebuildList();
        });
    };
    actions.toggleSection = [this, later](const QString& label) {
        later([this, label] {
            view_.toggleSection(label);
            rebuildList();
        });
    };
    actions.setEnabled = [this, later](const HttpCookieModel& cookie, bool enabled) {
        if (!cookie.id) return;
        later([this, id = *cookie.id, enabled] { send(ToggleCookieEnabled{id, enabled, workspaceId_}); });
    };
    actions.edit = [this, later](const HttpCookieModel& c) { later([this, c] { editCookie(c); }); };
    actions.duplicate = [this, later](const HttpCookieModel& c) { later([this, c] { duplicateCookie(c); }); };
    actions.remove = [this, later](const HttpCookieModel& c) { later([this, c] { deleteCookie(c); }); };
    return actions;
}

void SimpleCookieManagerDialog::onState(const CookieManagementState& state) {
    // Nothing loaded yet counts as loading: the first load is already queued.
    const bool loading = std::holds_alternative<CookieManagementLoading>(state) ||
                         std::holds_alternative<CookieManagementInitial>(state);
    loading_->setVisible(loading);
    content_->setVisible(!loading);
    const auto* loaded = std::get_if<CookieManagementLoaded>(&state);
    canClearAll_ = loaded && !loaded->cookies.empty();
    if (loaded) {
        view_.organize(loaded->cookies);
        rebuildList();
    } else if (!listBody_) {
        rebuildList();
    }
    refreshActions();
}

void SimpleCookieManagerDialog::setSearchText(const QString& text) {
    view_.setSearchQuery(text);
    clearSearch_->setVisible(!view_.searchQuery().isEmpty());
    rebuildList();
}

void SimpleCookieManagerDialog::setSearchByDomain(bool byDomain) {
    view_.setSearchByDomain(byDomain);
    searchMode_->setSelected(byDomain ? 0 : 1);
    search_->lineEdit()->setPlaceholderText(byDomain ? QStringLiteral("Search by domain name...")
                                                     : QStringLiteral("Search by cookie name or value..."));
    rebuildList();
}

void SimpleCookieManagerDialog::rebuildList() {
    const int scroll = list_->verticalScrollBar()->value();
    auto* body = new QWidget(list_);  // inside the dialog from the start, so rows find its theme
    auto* column = columnOf(body, 8);
    empty_ = nullptr;
    if (view_.visibleGroups().empty()) {
        empty_ = buildEmptyView(body);
        column->addStretch(1);
        column->addWidget(empty_);
        column->addStretch(1);
    } else {
        const CookieRowActions actions = rowActions();
        for (const CookieGroup& group : view_.visibleGroups())
            column->addWidget(new CookieDomainSection(group, view_, actions, body));
        column->addStretch(1);
    }
    list_->setWidget(body);  // deletes the previous list
    body->setAutoFillBackground(false);
    listBody_ = body;
    list_->verticalScrollBar()->setValue(scroll);
}

QWidget* SimpleCookieManagerDialog::buildEmptyView(QWidget* parent) {
    const bool dark = isDarkTheme();
    const bool searching = !view_.searchQuery().isEmpty();
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    QWidget* picture;
    if (searching) {
        auto* icon = new GlyphView(glyph::kSearch, 48, box);
        icon->setColor(greyOf(dark));
        icon->setFixedSize(48, 48);
        picture = icon;
    } else {
        picture = new CookieIllustration(greyOf(dark), box);
    }
    column->addWidget(picture, 0, Qt::AlignHCenter);
    auto* title = styledLabel(searching ? QStringLiteral("No matching results") : QStringLiteral("No cookies found"),
                              AppTextStyles::fluentTitle(theme()), box);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* caption = styledLabel(searching ? QStringLiteral("Try adjusting your search query or switching search mode.")
                                          : QStringLiteral("Cookies will appear here when you make requests or add "
                                                           "them manually."),
                                AppTextStyles::fluentCaption(theme()), box, true);
    caption->setObjectName(QStringLiteral("emptyCaption"));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return box;
}

std::vector<CookieDomainSection*> SimpleCookieManagerDialog::sections() const {
    if (!listBody_) return {};
    std::vector<CookieDomainSection*> out;
    for (QWidget* child : listBody_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* section = dynamic_cast<CookieDomainSection*>(child)) out.push_back(section);
    return out;
}

void SimpleCookieManagerDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    if (list_) rebuildList();  // the rows take their colours when they are built
}

bool SimpleCookieManagerDialog::isLoadingShown() const {
    return !loading_->isHidden();
}

void SimpleCookieManagerDialog::refreshActions() {
    ButtonProps props = clearAll_->props();
    props.onPressed = canClearAll_ ? std::function<void()>([this] { clearAll(); }) : std::function<void()>();
    clearAll_->setProps(props);
}

void SimpleCookieManagerDialog::send(CookieManagementEvent event) {
    services_.management->add(std::move(event));
}

void SimpleCookieManagerDialog::reload() {
    send(LoadCookies{workspaceId_});
}

bool SimpleCookieManagerDialog::isOpen() const {
    return isVisible();
}

void SimpleCookieManagerDialog::addThroughForm() {
    QPointer<SimpleCookieManagerDialog> self(this);
    CookieEditDialog::show(this,
                           {QStringLiteral("Add Cookie"), view_.blankCookie(), isDarkTheme(),
                            [self](const HttpCookieModel& cookie) {
                                if (!self) return;
                                self->send(AddCookie{cookie, self->workspaceId_});
                                self->reload();
                            }},
                           *services_.clock);
}

void SimpleCookieManagerDialog::editCookie(const HttpCookieModel& cookie) {
    QPointer<SimpleCookieManagerDialog> self(this);
    CookieEditDialog::show(this,
                           {QStringLiteral("Edit Cookie"), cookie, isDarkTheme(),
                            [self](const HttpCookieModel& edited) {
                                if (!self) return;
                                self->send(UpdateCookie{edited, self->workspaceId_});
                                self->reload();
                            }},
                           *services_.clock);
}

void SimpleCookieManagerDialog::pasteRawCookie() {
    ModalDialog<PasteRawCookieDialog> dialog(workspaceId_, this);
    dialog.exec();
    if (!dialog || !dialog->cookie() || !isOpen()) return;
    const HttpCookieModel cookie = *dialog->cookie();
    send(AddCookie{cookie, workspaceId_});
    reload();
    displayInfoBar(
        this,
        {.title = QStringLiteral("Cookie \"%1\" added successfully").arg(QString::fromStdString(cookie.name)),
         .severity = InfoBarSeverity::success,
         .closeGlyph = glyph::kClose},
        kSuccessTime, *services_.timers);
}

void SimpleCookieManagerDialog::duplicateCookie(const HttpCookieModel& cookie) {
    send(AddCookie{CookieManagerView::duplicateOf(cookie), workspaceId_});
}

void SimpleCookieManagerDialog::deleteCookie(const HttpCookieModel& cookie) {
    QPointer<SimpleCookieManagerDialog> self(this);
    ActionDialogArgs args;
    args.title = QStringLiteral("Delete Cookie");
    args.message = QStringLiteral("Are you sure you want to delete \"%1\"?").arg(QString::fromStdString(cookie.name));
    args.positiveButtonText = QStringLiteral("Delete");
    args.barrierDismissible = false;
    args.onPositivePressed = [self, id = cookie.id] {
        if (!self || !self->isOpen() || !id) return;
        self->send(DeleteCookie{*id, self->workspaceId_});
        self->reload();
    };
    CommonActionDialog::show(this, std::move(args));
}

void SimpleCookieManagerDialog::clearAll() {
    QPointer<SimpleCookieManagerDialog> self(this);
    ActionDialogArgs args;
    args.title = QStringLiteral("Clear All Cookies");
    args.message = QStringLiteral("Are you sure you want to delete all cookies? This action cannot be undone.");
    args.positiveButtonText = QStringLiteral("Clear All");
    args.barrierDismissible = false;
    args.onPositivePressed = [self] {
        if (!self || !self->isOpen()) return;
        const auto ids = self->view_.allCookieIds();
        if (ids.empty()) return;
        self->send(BulkDeleteCookies{ids, self->workspaceId_});
        self->reload();
    };
    CommonActionDialog::show(this, std::move(args));
}

void SimpleCookieManagerDialog::openImportExport() {
    CookieImportExportDialog::show(this, workspaceId_, services_);
}

}  // namespace tolvo
