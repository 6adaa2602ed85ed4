/*
 * Builds the Import dialog with its two tabs: one takes export files, previews them and imports
 * them, the other turns a pasted or browsed cURL command into a request. Handlers change the
 * member state and then call rebuild, which throws away the current page and action buttons and
 * makes new ones from that state. Files go through analyze, startImport, finishImport and
 * concludeImport, with short timed steps between them so that progress can be seen. A cURL text
 * goes through setCurlText and validateCurl, then to a second step that names the request and
 * picks its collection, and ends in importCurl. Work that can outlast the dialog checks a weak
 * pointer before it touches the dialog again.
 */
#include "presentation/import_dialog/unified_import_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "core/cli/tolvo_cli.h"
#include "model/method_type.h"
#include "presentation/dialogs/choice_strip.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/modal_dialog.h"
#include "services/import/curl_request_translator.h"

namespace tolvo {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QColor typeColor(ImportResourceType type, bool dark) {
    // The switch has no default, so a compiler that checks enum switches can point out a type
    // added later; until it gets a case here it takes the red of an unknown type.
    switch (type) {
        case ImportResourceType::collection:
            return QColor(0xFF0078D4);
        case ImportResourceType::environment:
            return QColor(0xFF107C10);
        case ImportResourceType::unknown:
            break;
    }
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}

QString typeLabel(ImportResourceType type) {
    switch (type) {
        case ImportResourceType::collection:
            return QStringLiteral("Collection");
        case ImportResourceType::environment:
            return QStringLiteral("Environment");
        case ImportResourceType::unknown:
            break;
    }
    return QStringLiteral("Unknown");
}

ChoiceStripLook tabLook() {
    ChoiceStripLook look;
    look.height = 34;
    look.backgroundDark = 0xFF2D2D2D;
    look.backgroundLight = 0xFFFFFFFF;
    look.backgroundOpacity = 0.3;
    look.border = std::pair<quint32, quint32>{0xFF505050, 0xFFE1DFDD};
    look.equalParts = true;
    look.weight = 600;
    look.bodyText = true;
    return look;
}

// A tinted note: an icon and a text in one colour.
QWidget* note(QWidget* parent, const QColor& color, char32_t icon, const QString& heading, const QString& text,
              const EnhancedThemeManager& theme) {
    auto* box = new TintedBox(parent);
    box->setColor(color);
    auto* row = rowOf(box, 10);
    row->setContentsMargins(12, 10, 12, 10);
    auto* glyphView = new GlyphView(icon, 16, box);
    glyphView->setColor(color);
    row->addWidget(glyphView, 0, Qt::AlignTop);
    auto* texts = new QWidget(box);
    auto* col = columnOf(texts, 2);
    // An empty heading adds no label at all, so a note without one has no blank line or spacing
    // above its text.
    if (!heading.isEmpty()) col->addWidget(styledLabel(heading, AppTextStyles::fluentBodyStrong(theme, color), texts));
    col->addWidget(styledLabel(text, AppTextStyles::fluentCaption(theme), texts, true));
    row->addWidget(texts, 1);
    // Maximum keeps the note from growing past the height its lines ask for, so spare room on the
    // page goes to the stretch or the text field next to it.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return box;
}

}  // namespace

QString UnifiedImportDialog::prettyFormatName(const std::string& f) {
    static const std::vector<std::pair<std::string, const char*>> names{{"postman", "Postman Collection"},
                                                                        {"postman_env", "Postman Environment"},
                                                                        {"openapi", "OpenAPI"},
                                                                        {"insomnia", "Insomnia v4"},
                                                                        {"insomnia_v5", "Insomnia v5"},
                                                                        {"har", "HAR"},
                                                                        {"tolvo", "Tolvo Collection"},
                                                                        {"tolvo_env", "Tolvo Environment"},
                                                                        {"tolvo_workspace", "Tolvo Workspace"},
                                                                        {"curl", "cURL"}};
    // Three outcomes: an empty format reads "Unknown format", a listed key gives its display name,
    // and a key the table lacks is shown as it came. A new format therefore still shows something
    // before it gets an entry here; "har" gives "HAR", while an unlisted "abc" stays "abc".
    if (f.empty()) return QStringLiteral("Unknown format");
    for (const auto& [key, name] : names)
        if (key == f) return QString::fromUtf8(name);
    return q(f);
}

QString UnifiedImportDialog::entitiesSummary(const EntityCounts& c) {
    // Zero counts are left out. One collection, one folder and 12 requests give "1 coll · 1 folder
    // · 12 req", and two folders give "2 folders". When all four counts are zero the result is
    // "empty", so the line on the file card never ends after its dash.
    QStringList parts;
    if (c.collections > 0) parts << QStringLiteral("%1 coll").arg(c.collections);
    if (c.folders > 0)
        parts << QStringLiteral("%1 folder%2").arg(c.folders).arg(c.folders == 1 ? QString() : QStringLiteral("s"));
    if (c.requests > 0) parts << QStringLiteral("%1 req").arg(c.requests);
    if (c.environments > 0) parts << QStringLiteral("%1 env").arg(c.environments);
    return parts.isEmpty() ? QStringLiteral("empty") : parts.join(QStringLiteral(" \u00B7 "));
}

QString UnifiedImportDialog::conflictSummary(const ConflictResult& c) {
    auto part = [](const char* word, const std::vector<std::string>& names) {
        QStringList list;
        for (const auto& n : names) list << q(n);
        // The word, the plural ending and the names go into a single arg call, which fills all
        // places in one pass. A collection whose name contains "%1" is therefore shown as it is
        // and not taken for a place to fill. Two collections A and B give "Will overwrite
        // collections: A, B".
        return QStringLiteral("Will overwrite %1%2: %3")
            .arg(QString::fromUtf8(word), names.size() == 1 ? QString() : QStringLiteral("s"),
                 list.join(QStringLiteral(", ")));
    };
    QStringList parts;
    if (!c.collections.empty()) parts << part("collection", c.collections);
    if (!c.environments.empty()) parts << part("environment", c.environments);
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString UnifiedImportDialog::transportSummary(const std::vector<TransportChange>& changes) {
    QStringList parts;
    for (const auto& c : changes) parts << QStringLiteral("%1 (%2 req)").arg(q(c.change)).arg(c.requests);
    return QStringLiteral("Changes how requests connect: ") + parts.join(QStringLiteral(" \u00B7 "));
}

QString UnifiedImportDialog::proposedRequestName(const RequestData& r) {
    const QUrl url(q(r.url), QUrl::StrictMode);
    if (!url.isValid()) return QStringLiteral("Imported cURL Request");
    QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    QString tail = !segments.isEmpty() ? segments.last()
                                       : (!url.host().isEmpty() ? url.host() : QStringLiteral("Imported Request"));
    QString name = q(r.method) + QStringLiteral(" ") + tail;
    // The space put in above means the name is never empty here. Only the first letter is raised,
    // so a method written "get" becomes "Get" and not "GET".
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

UnifiedImportDialog::UnifiedImportDialog(std::int64_t workspaceId, ImportDialogServices services,
                                         ImportTabType initialTab, QWidget* parent)
    : ContentDialog(QString(), parent), workspaceId_(workspaceId), services_(std::move(services)), tab_(initialTab) {
    setObjectName(QStringLiteral("unifiedImportDialog"));
    setAccessibleName(QStringLiteral("Import"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));
    // These two services get a default, so the rest of the class calls them without a check. The
    // optional callbacks, such as notify, clipboard, afterImport or openRequestTab, have no
    // default and are tested at each place that uses them; a new use has to do the same.
    if (!services_.timers) services_.timers = &TimerFactory::system();
    if (!services_.openFiles) services_.openFiles = openFilesWithPlatformDialog;
    // The workspace id has to be in the import services before FileImport is built from them on
    // the next line.
    services_.import.workspaceId = workspaceId;
    import_ = std::make_unique<FileImport>(services_.import);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("importDialogBody"));
    auto* column = columnOf(body, 0);
    auto* title = new DialogTitleBar(
        QStringLiteral("Import"), [this] { closeWith(false); }, nullptr, body);
    title->setObjectName(QStringLiteral("importTitleBar"));
    column->addWidget(title);
    auto* inner = new QWidget(body);
    auto* innerColumn = columnOf(inner, 12);
    innerColumn->setContentsMargins(20, 12, 20, 12);
    if (!services_.canEdit) {
        auto* banner =
            note(inner, pick(isDarkTheme(), 0xFFE8A317, 0xFFD4920A), glyph::kWarning, QString(),
                 QStringLiteral("Import is disabled for viewers. Contact workspace owner for edit access."), theme());
        banner->setObjectName(QStringLiteral("importViewerBanner"));
        innerColumn->addWidget(banner);
    }
    auto* tabs = tabs_ = new ChoiceStrip(
        {QStringLiteral("File Import"), QStringLiteral("cURL Import")}, tab_ == ImportTabType::file ? 0 : 1,
        [this](int i) { selectTab(i == 0 ? ImportTabType::file : ImportTabType::curl); }, tabLook(), inner);
    tabs->setObjectName(QStringLiteral("importTabs"));
    tabs->setAccessibleName(QStringLiteral("Import tabs"));
    innerColumn->addWidget(tabs);
    pages_ = new QStackedWidget(inner);
    pages_->setObjectName(QStringLiteral("importPages"));
    innerColumn->addWidget(pages_, 1);
    column->addWidget(inner, 1);
    actions_ = new QWidget(body);
    actions_->setObjectName(QStringLiteral("importActions"));
    auto* actionRow = rowOf(actions_, 8);
    actionRow->setContentsMargins(20, 0, 20, 16);
    column->addWidget(actions_);
    setContent(body);

    TextFieldProps props;
    props.maxLines = 12;
    props.style = AppTextStyles::codeText(theme());
    props.placeholder = QStringLiteral(
        "curl -X POST https://api.example.com/users \\\n  -H \"Content-Type: application/json\" \\\n  "
        "-d '{\"name\": \"Ann\"}'");
    // This handler also runs when the code sets the field's text, not just when the user types,
    // which is why setCurlText compares the text before it writes to the field.
    props.onChanged = [this](const QString& text) { setCurlText(text); };
    // The field is made once and belongs to the dialog, not to a page. curlTab borrows it and
    // rebuild takes it back, so the typed command outlives every rebuild and change of tab. It
    // must exist before the first rebuild below, which uses it without a check.
    curlField_ = new TextFieldWidget(std::move(props), this);
    curlField_->setObjectName(QStringLiteral("curlCommandField"));
    curlField_->setAccessibleName(QStringLiteral("cURL Command"));
    if (services_.watchCollections)
        collectionsWatch_ = services_.watchCollections([this](std::vector<ImportCollectionChoice> collections) {
            // An unchanged list stops here, so a notice that changes nothing does not rebuild the
            // page under the user.
            if (collections == services_.collections) return;
            services_.collections = std::move(collections);
            // If the chosen collection was deleted while the dialog is open, the target goes back
            // to a standalone request, and the import does not aim at an id that is no longer
            // offered. When the target is standalone already, the same value is written again.
            const bool targetGone = std::none_of(services_.collections.begin(), services_.collections.end(),
                                                 [this](const auto& c) { return c.id == target_; });
            if (targetGone) target_ = ImportCollectionChoice::kStandalone;
            // Only the cURL configuring step shows the collections, so the other pages are left
            // alone and pick up the new list when they are next built.
            if (tab_ == ImportTabType::curl && configuring_) rebuild();
        });
    rebuild();
    // The keyboard starts where the tab's work starts: the drop zone, or the cURL command.
    if (auto* zone = findChild<FileDropZone*>(QStringLiteral("importDropZone")); zone && zone->isEnabled())
        zone->setFocus(Qt::OtherFocusReason);
    else if (tab_ == ImportTabType::curl && curlField_->textEdit())
        curlField_->textEdit()->setFocus(Qt::OtherFocusReason);
}

UnifiedImportDialog::~UnifiedImportDialog() {
    *alive_ = false;
    // The subscription and the three timers hold callbacks that use this object. They are let go
    // here, while the members those callbacks touch still exist. Callbacks held elsewhere keep
    // only a weak pointer to alive_, which expires when that member is destroyed.
    collectionsWatch_ = Subscription();
    debounce_.reset();
    focusName_.reset();
    pause_.reset();
}

void UnifiedImportDialog::show(QWidget* context, std::int64_t workspaceId, ImportDialogServices services,
                               ImportTabType initialTab) {
    ModalDialog<UnifiedImportDialog> dialog(workspaceId, std::move(services), initialTab, context);
    dialog.exec();
}

void UnifiedImportDialog::selectTab(ImportTabType tab) {
    // Only the tab changes. The chosen files, their analysis, the cURL text and its step all stay,
    // so going to the other tab and back shows the same work.
    tab_ = tab;
    tabs_->setSelected(tab == ImportTabType::file ? 0 : 1);
    rebuild();
}

void UnifiedImportDialog::rebuild() {
    // Keys held by a control that goes now (a drop zone whose file chooser returned, a button)
    // go to what replaces it, not to whatever the dialog holds next (its close button).
    QWidget* held = focusWidget();
    // Or they went on to whatever came next when the last build had nothing to take them (a page
    // that shows only its progress), and are still there.
    const bool stillAside = awaitingFocus_ && (held == focusAside_ || keysNowhere_);
    // Focus counts as replaced when it sits in a page or an action button that is about to be
    // deleted, or when the last rebuild found no place for it and nobody has moved it since. The
    // cURL field and its inner widgets are excluded, because that field survives the rebuild.
    const bool replaced = stillAside || (held && held != curlField_ && !curlField_->isAncestorOf(held) &&
                                         (pages_->isAncestorOf(held) || actions_->isAncestorOf(held)));
    awaitingFocus_ = false;
    // The field has to leave its page before the loop below deletes the pages; as a child of the
    // page it would be deleted too, and curlField_ would point to a dead widget.
    if (curlField_->parentWidget()) curlField_->setParent(this);
    curlField_->hide();
    while (pages_->count() > 0) {
        QWidget* old = pages_->widget(0);
        pages_->removeWidget(old);
        // deleteLater and not delete: rebuild is often called from the click handler of a button
        // on this very page, which is still running at this moment and needs its widget until it
        // returns.
        old->deleteLater();
    }
    pages_->addWidget(tab_ == ImportTabType::file ? fileTab() : curlTab());
    // The buttons have to be made before focusReplacement runs, since it looks for its target
    // among them first.
    rebuildActions();
    if (replaced) focusReplacement();
}

void UnifiedImportDialog::focusReplacement() {
    // The main action when it can be taken, else the page's first stop.
    // The buttons just made: the layout's, which are not shown yet (that happens on the next turn).
    QWidget* next = nullptr;
    // The loop does not stop at the first match, so the last usable button wins, and the main
    // action is added last. In the cURL configuring step that is Import, or Back while Import has
    // no handler. The stretch at the front of the row has no widget; casting its null pointer
    // gives null, so it is skipped.
    auto* buttons = actions_->layout();
    for (int i = 0; i < buttons->count(); ++i)
        if (auto* button = dynamic_cast<ButtonWidget*>(buttons->itemAt(i)->widget());
            button && button->isEnabled() && button->props().onPressed)
            next = button;
    // A widget that was just made and not yet shown also reports isHidden, so that alone cannot
    // rule it out. Together with the explicit show/hide attribute it singles out the widgets that
    // were hidden on purpose.
    if (!next)
        for (auto* w : pages_->currentWidget()->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) &&
                !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()) && w->isEnabled()) {
                next = w;
                break;
            }
    if (next) {
        // The focus is set on the next turn of the event loop, once the new widget can be shown.
        // Using the widget as the timer's context drops the call if another rebuild deletes it
        // before then.
        QTimer::singleShot(0, next, [next] { next->setFocus(Qt::TabFocusReason); });
        return;
    }
    // Nothing to take them yet: the next build gives them, if nobody moved them meanwhile.
    awaitingFocus_ = true;
    // Remembers where the focus went instead: a widget inside this dialog, or nowhere in it. The
    // next rebuild compares against this, so a user who moved the focus in the meantime keeps it.
    focusAside_ = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()) ? focusWidget() : nullptr;
    keysNowhere_ = !focusAside_;
}

QWidget* UnifiedImportDialog::fileTab() {
    const bool dark = isDarkTheme();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("importFileTab"));
    auto* col = columnOf(page, 10);
    const QColor accent = theme().accentColor().normal;
    // The order of the checks decides what is seen: a running import hides everything else, then a
    // running analysis does. An error does not return; its banner is placed above the drop zone or
    // the file list, so the user can go on from there.
    if (importing_) {
        auto* view = new QWidget(page);
        view->setObjectName(QStringLiteral("importProcessing"));
        auto* v = columnOf(view, 10);
        v->addStretch(1);
        v->addWidget(new ProgressRing(40, view), 0, Qt::AlignHCenter);
        v->addWidget(styledLabel(syncing_ ? QStringLiteral("Syncing Data")
                                          : QStringLiteral("Importing ") + typeLabel(currentType_),
                                 AppTextStyles::fluentSubtitle(theme()), view),
                     0, Qt::AlignHCenter);
        auto* sub = styledLabel(syncing_ ? QStringLiteral("Loading imported data into workspace...") : progressMessage_,
                                AppTextStyles::fluentCaption(theme()), view);
        sub->setObjectName(QStringLiteral("importProgressMessage"));
        sub->setAlignment(Qt::AlignHCenter);
        v->addWidget(sub, 0, Qt::AlignHCenter);
        auto* track = new TintedBox(view, 1.5, 0, 0.2);
        track->setObjectName(QStringLiteral("importProgressTrack"));
        track->setColor(accent);
        track->setFixedSize(400, 3);
        auto* fill = new TintedBox(track, 1.5, 0, 1.0);
        fill->setObjectName(QStringLiteral("importProgressFill"));
        fill->setColor(accent);
        // The animation is a child of the fill, so it ends with the page. Each rebuild makes a new
        // bar, and it has to be told where the old one stood.
        auto* motion = new QPropertyAnimation(fill, "geometry", fill);
        if (syncing_) {
            // No share to show while the workspace syncs: a segment runs along the track.
            motion->setDuration(1200);
            // The segment starts 120 pixels left of the track and ends at its right edge at 400. A
            // child is clipped to its parent, so it slides in and out of sight at both ends, and
            // the loop count of -1 repeats this until the page is replaced.
            motion->setStartValue(QRect(-120, 0, 120, 3));
            motion->setEndValue(QRect(400, 0, 120, 3));
            motion->setLoopCount(-1);
        } else {
            // The track is 400 wide, so 5 percent gives 20 pixels and 45 percent gives 180. The
            // bar grows from the width the last page ended at, held in shownWidth_. The std::min
            // keeps the start from being wider than the end, so the bar never runs backwards.
            const int width = static_cast<int>(400 * progress_ / 100.0);
            motion->setDuration(300);
            motion->setEasingCurve(QEasingCurve::OutCubic);
            motion->setStartValue(QRect(0, 0, std::min(shownWidth_, width), 3));
            motion->setEndValue(QRect(0, 0, width, 3));
            shownWidth_ = width;
        }
        motion->start();
        v->addWidget(track, 0, Qt::AlignHCenter);
        if (!syncing_) {
            auto* percent = styledLabel(QStringLiteral("%1% complete").arg(static_cast<int>(progress_)),
                                        AppTextStyles::fluentCaption(theme(), accent), view);
            percent->setObjectName(QStringLiteral("importPercent"));
            v->addWidget(percent, 0, Qt::AlignHCenter);
        }
        v->addStretch(1);
        col->addWidget(view, 1);
        return page;
    }
    if (analyzing_) {
        auto* view = new QWidget(page);
        view->setObjectName(QStringLiteral("importAnalyzing"));
        auto* v = columnOf(view, 8);
        v->addStretch(1);
        v->addWidget(new ProgressRing(32, view), 0, Qt::AlignHCenter);
        v->addWidget(styledLabel(QStringLiteral("Analyzing Files"), AppTextStyles::fluentSubtitle(theme()), view), 0,
                     Qt::AlignHCenter);
        v->addWidget(styledLabel(QStringLiteral("Detecting format and previewing contents..."),
                                 AppTextStyles::fluentCaption(theme()), view),
                     0, Qt::AlignHCenter);
        v->addStretch(1);
        col->addWidget(view, 1);
        return page;
    }
    if (error_) {
        const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
        auto* banner = new TintedBox(page);
        banner->setObjectName(QStringLiteral("importErrorBanner"));
        banner->setColor(red);
        auto* row = rowOf(banner, 8);
        row->setContentsMargins(12, 8, 8, 8);
        auto* icon = new GlyphView(glyph::kErrorBadge, 14, banner);
        icon->setColor(red);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = styledLabel(*error_, AppTextStyles::fluentCaption(theme(), red), banner, true);
        text->setObjectName(QStringLiteral("importErrorText"));
        row->addWidget(text, 1);
        auto* close = new ButtonWidget({.onPressed =
                                            [this] {
                                                // The error is cleared before the rebuild, because
                                                // the banner is drawn whenever error_ holds a value.
                                                // The files and their analysis stay.
                                                error_.reset();
                                                rebuild();
                                            },
                                        .variant = ButtonVariant::secondary,
                                        .size = ButtonSize::small,
                                        .icon = glyph::kClose},
                                       banner);
        close->setObjectName(QStringLiteral("importErrorDismiss"));
        close->setAccessibleName(QStringLiteral("Dismiss"));
        row->addWidget(close, 0, Qt::AlignTop);
        col->addWidget(banner);
    }
    if (files_.empty()) {
        auto* formats = note(
            page, pick(dark, 0xFF4FC3F7, 0xFF0078D4), glyph::kInfo, QStringLiteral("One dialog for every export"),
            QStringLiteral("Drop in any Tolvo export \u2014 Collection (.tolvo), Environment (.tolvo_env), or "
                           "Workspace (.tolvo-workspace). Postman, OpenAPI, Insomnia, HAR, and cURL command files are "
                           "auto-detected too."),
            theme());
        formats->setObjectName(QStringLiteral("importFormatBanner"));
        col->addWidget(formats);
        auto* zone = new FileDropZone([this](const std::vector<PickedFile>& picked) { chooseFiles(picked); },
                                      services_.openFiles, page);
        zone->setObjectName(QStringLiteral("importDropZone"));
        zone->setAccessibleName(QStringLiteral("Choose files to import"));
        // A disabled zone also changes the first focus: the constructor gives the keyboard to the
        // zone only when it is enabled.
        zone->setEnabled(services_.canEdit);
        col->addWidget(zone, 1);
        // The room the zone does not take stays under it: given to the note, it spread the note's
        // lines apart.
        col->addStretch(1);
        if (!services_.canEdit) {
            // A viewer sees what the tab offers, dimmed, and cannot use it.
            for (QWidget* dimmed : {static_cast<QWidget*>(formats), static_cast<QWidget*>(zone)}) {
                auto* faded = new QGraphicsOpacityEffect(dimmed);
                faded->setOpacity(0.5);
                dimmed->setGraphicsEffect(faded);
            }
        }
        return page;
    }
    auto* head = new QWidget(page);
    auto* headRow = rowOf(head, 8);
    auto* count = styledLabel(QStringLiteral("Selected Files (%1)").arg(files_.size()),
                              AppTextStyles::fluentBodyStrong(theme()), head);
    count->setObjectName(QStringLiteral("importSelectedCount"));
    headRow->addWidget(count, 1);
    ButtonProps add;
    add.text = QStringLiteral("Add More");
    add.variant = ButtonVariant::secondary;
    add.size = ButtonSize::small;
    add.icon = glyph::kAdd;
    // Without a handler the button does nothing. That is wanted while the file chooser is open,
    // when a second one must not start.
    if (!picking_ && services_.canEdit) add.onPressed = [this] { addMoreFiles(); };
    auto* addButton = new ButtonWidget(std::move(add), head);
    addButton->setObjectName(QStringLiteral("importAddMore"));
    addButton->setAccessibleName(QStringLiteral("Add More"));
    headRow->addWidget(addButton);
    col->addWidget(head);
    auto* scroll = new QScrollArea(page);
    // The list itself takes no focus, so Tab goes straight from one control to the next.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("importFileList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = columnOf(list, 0);
    for (int i = 0; i < static_cast<int>(files_.size()); ++i) {
        if (i > 0) rows->addWidget(new DividerWidget(pick(dark, 0xFF404040, 0xFFE5E5E5), list));
        rows->addWidget(fileCard(i));
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    col->addWidget(scroll, 1);
    return page;
}

QWidget* UnifiedImportDialog::fileCard(int i) {
    const bool dark = isDarkTheme();
    const ImportFileRef& file = files_[i];
    // infos_ runs parallel to files_, matched by index, but can be shorter, for example after the
    // first analysis failed. Such a file has no info: its card shows the size alone, in red, with
    // the icon of an unknown type.
    const ImportFileInfo* info = i < static_cast<int>(infos_.size()) ? &infos_[i] : nullptr;
    const ImportResourceType type = info ? info->resourceType : ImportResourceType::unknown;
    const QColor color = typeColor(type, dark);
    const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
    const QColor amber = pick(dark, 0xFFE8A317, 0xFFD4920A);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("importFileCard"));
    auto* row = rowOf(card, 10);
    row->setContentsMargins(10, 8, 10, 8);
    auto* tile = new TintedBox(card, 6, 0, 0.15);
    tile->setColor(color);
    tile->setFixedSize(36, 36);
    auto* tileColumn = columnOf(tile, 0);
    const char32_t icon = type == ImportResourceType::collection    ? glyph::kFolder
                          : type == ImportResourceType::environment ? glyph::kInfo
                                                                    : glyph::kWarning;
    auto* glyphView = new GlyphView(icon, 16, tile);
    glyphView->setColor(color);
    tileColumn->addWidget(glyphView, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QWidget(card);
    auto* col = columnOf(texts, 2);
    auto* name = styledLabel(q(file.name), AppTextStyles::fluentBodyStrong(theme()), texts);
    name->setObjectName(QStringLiteral("importFileName"));
    col->addWidget(name);
    // The size is in units of 1024 bytes with one decimal, so 1536 bytes read "1.5 KB". After it
    // comes the detected format with the entity counts, or just the resource type if the file was
    // looked at but has no analysis.
    QString second = QString::number(static_cast<double>(file.size) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (info && info->analysis)
        second += QStringLiteral("  \u2022  ") + prettyFormatName(info->analysis->formatDetected) +
                  QStringLiteral(" - ") + entitiesSummary(info->analysis->entities);
    else if (info)
        second += QStringLiteral("  \u2022  ") + typeLabel(type);
    auto* detail = styledLabel(second, AppTextStyles::fluentCaption(theme(), info && info->valid ? color : red), texts);
    detail->setObjectName(QStringLiteral("importFileDetail"));
    col->addWidget(detail);
    if (info && info->analysis) {
        const AnalyzeResult& a = *info->analysis;
        if (!a.warnings.empty())
            col->addWidget(
                styledLabel(QStringLiteral("%1 warning(s): ").arg(a.warnings.size()) + q(a.warnings[0].message),
                            AppTextStyles::fluentCaption(theme(), amber), texts));
        if (!a.valid)
            col->addWidget(styledLabel(
                a.validationErrors.empty() ? QStringLiteral("File is not valid for import") : q(a.validationErrors[0]),
                AppTextStyles::fluentCaption(theme(), red), texts, true));
        if (a.hasConflicts()) {
            auto* conflicts =
                styledLabel(conflictSummary(*a.conflicts), AppTextStyles::fluentCaption(theme(), amber), texts, true);
            conflicts->setObjectName(QStringLiteral("importFileConflicts"));
            col->addWidget(conflicts);
        }
        if (!a.transportChanges.empty()) {
            auto* transport = styledLabel(transportSummary(a.transportChanges),
                                          AppTextStyles::fluentCaption(theme(), amber), texts, true);
            transport->setObjectName(QStringLiteral("importFileTransport"));
            transport->setAccessibleName(transport->text());
            col->addWidget(transport);
        }
    } else if (info && !info->valid && info->error) {
        auto* error = styledLabel(q(*info->error), AppTextStyles::fluentCaption(theme(), red), texts, true);
        error->setObjectName(QStringLiteral("importFileError"));
        col->addWidget(error);
    }
    row->addWidget(texts, 1);
    // The handler keeps the index the card was built with. It stays right because removeFile
    // rebuilds every card after it changes the list; code that reorders or removes files without a
    // rebuild would make the buttons remove the wrong one.
    auto* remove = makeButton(
        QString(), ButtonVariant::secondary, ButtonSize::small, [this, i] { removeFile(i); }, glyph::kDelete, card);
    remove->setObjectName(QStringLiteral("importRemoveFile"));
    remove->setAccessibleName(QStringLiteral("Remove ") + q(file.name));
    row->addWidget(remove, 0, Qt::AlignTop);
    return card;
}

QWidget* UnifiedImportDialog::curlTab() {
    const bool dark = isDarkTheme();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("importCurlTab"));
    auto* col = columnOf(page, 8);
    // The configuring step needs a parsed request to show, so the flag alone is not enough;
    // without one the paste step is built instead.
    if (configuring_ && parsed_) {
        col->addWidget(styledLabel(
            QStringLiteral("Configure how to import your ") + q(parsed_->method) + QStringLiteral(" request"),
            AppTextStyles::fluentBodyStrong(theme()), page));
        col->addWidget(styledLabel(QStringLiteral("Request Name"), AppTextStyles::fluentCaption(theme()), page));
        TextFieldProps props;
        props.placeholder = QStringLiteral("Enter a name for this request");
        props.onChanged = [this](const QString& text) { requestName_ = text; };
        auto* name = new TextFieldWidget(std::move(props), page);
        name->setObjectName(QStringLiteral("curlRequestName"));
        name->setAccessibleName(QStringLiteral("Request Name"));
        name->setText(requestName_);
        curlNameField_ = name;
        col->addWidget(name);
        col->addWidget(styledLabel(QStringLiteral("Save to Collection"), AppTextStyles::fluentCaption(theme()), page));
        auto* target = new QComboBox(page);
        FocusRing::attach(target);
        target->setObjectName(QStringLiteral("curlTargetCollection"));
        target->setAccessibleName(QStringLiteral("Save to Collection"));
        // Every entry carries its collection id as item data, and the first carries the standalone
        // marker. If target_ matches no collection, the box keeps its first entry.
        target->addItem(QStringLiteral("Standalone Request"), QVariant::fromValue(ImportCollectionChoice::kStandalone));
        for (const auto& c : services_.collections) {
            target->addItem(c.name, QVariant::fromValue(c.id));
            if (c.id == target_) target->setCurrentIndex(target->count() - 1);
        }
        // activated fires only when the user picks an entry, unlike a signal for every index
        // change, so selecting the current target while the box is filled does not write to
        // target_.
        QObject::connect(target, &QComboBox::activated, this, [this, target](int index) {
            if (index >= 0) target_ = target->itemData(index).toLongLong();
        });
        col->addWidget(target);
        auto* preview = new TintedBox(page, 4, 0.75, 0.05);
        preview->setObjectName(QStringLiteral("curlPreview"));
        preview->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
        auto* p = columnOf(preview, 4);
        p->setContentsMargins(12, 10, 12, 10);
        p->addWidget(styledLabel(QStringLiteral("Request Preview"), AppTextStyles::fluentBodyStrong(theme()), preview));
        p->addWidget(styledLabel(QStringLiteral("Method: ") + q(parsed_->method), AppTextStyles::fluentCaption(theme()),
                                 preview));
        p->addWidget(
            styledLabel(QStringLiteral("URL: ") + q(parsed_->url), AppTextStyles::fluentCaption(theme()), preview));
        if (!parsed_->headers.empty())
            p->addWidget(styledLabel(QStringLiteral("Headers: %1 headers defined").arg(parsed_->headers.size()),
                                     AppTextStyles::fluentCaption(theme()), preview));
        if (!parsed_->body.rawContent.empty())
            p->addWidget(styledLabel(QStringLiteral("Body: Request body included (%1 chars)")
                                         .arg(QString::fromStdString(parsed_->body.rawContent).size()),
                                     AppTextStyles::fluentCaption(theme()), preview));
        col->addWidget(preview);
        if (curlError_) {
            const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
            auto* failed = note(page, red, glyph::kErrorBadge, QString(), *curlError_, theme());
            failed->setObjectName(QStringLiteral("curlImportError"));
            col->addWidget(failed);
        }
        col->addStretch(1);
        return page;
    }
    // The name field belonged to the configuring page. Clearing the pointer keeps the delayed
    // focus from proceedToCurlConfiguration from using it once this step is shown.
    curlNameField_ = nullptr;
    col->addWidget(note(page, pick(dark, 0xFF4FC3F7, 0xFF0078D4), glyph::kInfo, QString(),
                        QStringLiteral("Paste your cURL command below OR browse a file containing cURL commands."),
                        theme()));
    auto* head = new QWidget(page);
    auto* headRow = rowOf(head, 8);
    headRow->addWidget(styledLabel(QStringLiteral("cURL Command:"), AppTextStyles::fluentBodyStrong(theme()), head), 1);
    ButtonProps paste;
    paste.text = QStringLiteral("Paste");
    paste.variant = ButtonVariant::secondary;
    paste.size = ButtonSize::small;
    paste.icon = glyph::kPaste;
    if (services_.canEdit) paste.onPressed = [this] { pasteFromClipboard(); };
    auto* pasteButton = new ButtonWidget(std::move(paste), head);
    pasteButton->setObjectName(QStringLiteral("curlPaste"));
    pasteButton->setAccessibleName(QStringLiteral("Paste"));
    headRow->addWidget(pasteButton);
    ButtonProps browse;
    browse.text = curlFileLoading_ ? QStringLiteral("Loading...") : QStringLiteral("Browse File");
    browse.variant = ButtonVariant::secondary;
    browse.size = ButtonSize::small;
    browse.icon = glyph::kOpenFolder;
    if (services_.canEdit && !curlFileLoading_) browse.onPressed = [this] { browseCurlFile(); };
    auto* browseButton = new ButtonWidget(std::move(browse), head);
    browseButton->setObjectName(QStringLiteral("curlBrowse"));
    browseButton->setAccessibleName(QStringLiteral("Browse File"));
    headRow->addWidget(browseButton);
    col->addWidget(head);
    // Moves the dialog's own field into this page. setParent hides a widget, so it has to be shown
    // again. The next rebuild takes it back before this page is deleted.
    curlField_->setParent(page);
    curlField_->show();
    col->addWidget(curlField_, 1);
    if (curlFile_) {
        auto* selected = new QWidget(page);
        auto* selectedRow = rowOf(selected, 6);
        auto* name =
            styledLabel(QStringLiteral("Selected: ") + *curlFile_, AppTextStyles::fluentCaption(theme()), selected);
        name->setObjectName(QStringLiteral("curlSelectedFile"));
        selectedRow->addWidget(name);
        auto* clear = new ButtonWidget({.onPressed = [this] { clearCurlFile(); },
                                        .variant = ButtonVariant::secondary,
                                        .size = ButtonSize::small,
                                        .icon = glyph::kClose},
                                       selected);
        clear->setObjectName(QStringLiteral("curlClearFile"));
        clear->setAccessibleName(QStringLiteral("Clear selected file"));
        selectedRow->addWidget(clear);
        selectedRow->addStretch(1);
        col->addWidget(selected);
    }
    if (curlError_) {
        auto* failed = styledLabel(
            *curlError_, AppTextStyles::fluentCaption(theme(), pick(dark, 0xFFFF6B6B, 0xFFD13438)), page, true);
        failed->setObjectName(QStringLiteral("curlFileError"));
        col->addWidget(failed);
    }
    // One of three states is shown: validation under way, its errors, or the parsed request.
    // Before a first validation, or with an empty command, none of them applies and nothing is
    // added.
    if (validating_) {
        auto* busy = new QWidget(page);
        busy->setObjectName(QStringLiteral("curlValidating"));
        auto* busyRow = rowOf(busy, 8);
        busyRow->addWidget(new ProgressRing(16, busy));
        busyRow->addWidget(
            styledLabel(QStringLiteral("Validating cURL command..."), AppTextStyles::fluentCaption(theme()), busy), 1);
        col->addWidget(busy);
    } else if (!curlErrors_.empty()) {
        const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
        QStringList lines;
        for (const auto& e : curlErrors_) lines << e;
        auto* box = note(page, red, glyph::kErrorBadge, QStringLiteral("Invalid cURL Command"),
                         lines.join(QStringLiteral("\n")), theme());
        box->setObjectName(QStringLiteral("curlErrors"));
        col->addWidget(box);
    } else if (parsed_) {
        QString text = QStringLiteral("Method: ") + q(parsed_->method) + QStringLiteral("\nURL: ") + q(parsed_->url);
        if (!parsed_->headers.empty()) text += QStringLiteral("\nHeaders: %1 detected").arg(parsed_->headers.size());
        auto* box = note(page, pick(dark, 0xFF54B054, 0xFF0F7B0F), glyph::kCompleted,
                         QStringLiteral("Valid cURL Command Detected"), text, theme());
        box->setObjectName(QStringLiteral("curlValid"));
        col->addWidget(box);
    }
    return page;
}

void UnifiedImportDialog::rebuildActions() {
    auto* layout = static_cast<QHBoxLayout*>(actions_->layout());
    // takeAt hands the layout item to the caller, which is why it is deleted here. The button is
    // only hidden now and deleted later, since its click handler may be what led to this call;
    // hiding it keeps old and new buttons from showing side by side.
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    layout->addStretch(1);
    auto add = [&](const QString& text, ButtonVariant variant, std::function<void()> action, bool enabled,
                   std::optional<char32_t> icon = std::nullopt) {
        ButtonProps props;
        props.text = text;
        props.variant = variant;
        props.icon = icon;
        // A disabled action simply gets no handler. focusReplacement relies on this: it tests
        // onPressed to tell whether a button can be used.
        if (enabled) props.onPressed = std::move(action);
        auto* b = new ButtonWidget(std::move(props), actions_);
        b->setObjectName(QStringLiteral("import button ") + text);
        b->setAccessibleName(text);
        layout->addWidget(b);
    };
    if (tab_ == ImportTabType::file) {
        // One valid file is enough to enable Import; an invalid file among the others does not
        // block them.
        const bool anyValid = std::any_of(infos_.begin(), infos_.end(), [](const auto& i) { return i.valid; });
        add(
            QStringLiteral("Import"), ButtonVariant::primary, [this] { startImport(); },
            services_.canEdit && !files_.empty() && !importing_ && !analyzing_ && anyValid, glyph::kImport);
    } else if (!configuring_) {
        add(
            validating_ ? QStringLiteral("Validating...") : QStringLiteral("Proceed"), ButtonVariant::primary,
            [this] { proceedToCurlConfiguration(); },
            services_.canEdit && curlErrors_.empty() && parsed_.has_value() && !validating_);
    } else {
        add(
            QStringLiteral("Back"), ButtonVariant::secondary, [this] { backToCurlPaste(); }, true);
        add(
            curlImporting_ ? QStringLiteral("Importing...") : QStringLiteral("Import"), ButtonVariant::primary,
            [this] { importCurl(); }, services_.canEdit && !curlImporting_, glyph::kImport);
    }
}

void UnifiedImportDialog::chooseFiles(const std::vector<PickedFile>& picked) {
    // Files taken from the drop zone replace the list, while addMoreFiles adds to it. QFileInfo
    // gives a size of 0 for a path that does not exist.
    files_.clear();
    for (const auto& p : picked)
        files_.push_back({p.name.toStdString(), p.path.toStdString(), QFileInfo(p.path).size()});
    analyze();
}

void UnifiedImportDialog::addMoreFiles() {
    if (picking_) return;
    // The flag and the rebuild come before the chooser opens, so that "Add More" has already lost
    // its handler while the chooser runs. The check above stops any other way into a second
    // chooser.
    picking_ = true;
    rebuild();
    const std::vector<PickedFile> picked = services_.openFiles(this, FileDropZone::importExtensions());
    picking_ = false;
    bool added = false;
    for (const auto& p : picked) {
        const std::string name = p.name.toStdString();
        // A file counts as listed by its name, not its path. The check also sees the files added
        // earlier in this loop, so of two picked files with the same name only the first is taken.
        if (std::any_of(files_.begin(), files_.end(), [&](const auto& f) { return f.name == name; })) continue;
        files_.push_back({name, p.path.toStdString(), QFileInfo(p.path).size()});
        added = true;
    }
    // Any pick leads to a new analysis of the whole list, even if all of it was listed already. A
    // cancelled chooser only needs the rebuild that gives "Add More" its handler back.
    if (!picked.empty() || added)
        analyze();
    else
        rebuild();
}

void UnifiedImportDialog::removeFile(int index) {
    if (index < 0 || index >= static_cast<int>(files_.size())) return;
    files_.erase(files_.begin() + index);
    // Both lists lose the same index, so the remaining files keep their own analysis and none has
    // to be read again. The bounds check covers an analysis list that is shorter than the file
    // list.
    if (index < static_cast<int>(infos_.size())) infos_.erase(infos_.begin() + index);
    rebuild();
}

void UnifiedImportDialog::analyze() {
    if (files_.empty()) {
        infos_.clear();
        rebuild();
        return;
    }
    // The flag is set before the work starts, so the page shows the analysis and Import is
    // disabled until an answer comes. On success the new infos replace the old ones as a whole; on
    // failure the list stays and the error banner is shown above it.
    analyzing_ = true;
    error_.reset();
    rebuild();
    std::weak_ptr<bool> alive = alive_;
    import_->analyzeFiles(files_)
        .then(this,
              [this](const std::vector<ImportFileInfo>& infos) {
                  infos_ = infos;
                  analyzing_ = false;
                  rebuild();
              })
        .onError(this, [this](std::exception_ptr failure) {
            analyzing_ = false;
            error_ = QStringLiteral("Failed to analyze files: ") + q(exceptionMessage(failure));
            rebuild();
        });
}

bool UnifiedImportDialog::confirmOverwriteIfNeeded() {
    // Sets merge the names from all files and sort them: if two files both overwrite "Users", it
    // is listed once. Only files marked valid count, and without a conflict the answer is yes and
    // no question is asked.
    std::set<std::string> collections, environments;
    for (const auto& info : infos_) {
        if (!info.valid || !info.analysis || !info.analysis->conflicts) continue;
        collections.insert(info.analysis->conflicts->collections.begin(), info.analysis->conflicts->collections.end());
        environments.insert(info.analysis->conflicts->environments.begin(),
                            info.analysis->conflicts->environments.end());
    }
    if (collections.empty() && environments.empty()) return true;
    auto section = [](const char* word, const std::set<std::string>& names) {
        QStringList lines;
        for (const auto& n : names) lines << QStringLiteral("  \u2022 ") + q(n);
        return QString::fromUtf8(word) + (names.size() == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(":\n") +
               lines.join(QStringLiteral("\n"));
    };
    QStringList sections;
    if (!collections.empty()) sections << section("Collection", collections);
    if (!environments.empty()) sections << section("Environment", environments);
    const QString message = QStringLiteral("The following items already exist and will be overwritten:\n\n") +
                            sections.join(QStringLiteral("\n\n"));
    // A handler given in the services takes the place of the dialog and decides alone.
    if (services_.confirmOverwrite) return services_.confirmOverwrite(message);
    // The button writes to this local by reference and the value is read right after show returns,
    // so this relies on show not returning before the dialog has closed. Closing it in any other
    // way than with "Overwrite" leaves false, and nothing is imported.
    bool overwrite = false;
    CommonActionDialog::show(this, ActionDialogArgs{.title = QStringLiteral("Overwrite existing items?"),
                                                    .message = message,
                                                    .positiveButtonText = QStringLiteral("Overwrite"),
                                                    .onPositivePressed = [&overwrite] { overwrite = true; },
                                                    .positiveButtonVariant = ButtonVariant::danger});
    return overwrite;
}

void UnifiedImportDialog::after(std::chrono::milliseconds pause, std::function<void()> next) {
    // There is one slot for the timed steps, so a new step replaces one still waiting. The import
    // steps follow each other and never need two at once. The destructor empties the slot, so a
    // waiting step does not run on a dead dialog.
    pause_ = services_.timers->startSingleShot(pause, std::move(next));
}

void UnifiedImportDialog::startImport() {
    // The overwrite question comes before any state changes, so a refusal leaves the dialog
    // exactly as it was.
    if (importing_ || !confirmOverwriteIfNeeded()) return;
    importing_ = true;
    progress_ = 0;
    shownWidth_ = 0;
    error_.reset();
    const bool anyValid = std::any_of(infos_.begin(), infos_.end(), [](const auto& i) { return i.valid; });
    if (!anyValid) {
        // The error has to be set before endImport, whose rebuild is what shows it.
        error_ = QStringLiteral("No valid files to import");
        endImport();
        return;
    }
    rebuild();
    // The conversion and the index read begin now, while the first step shows; the import itself
    // starts when the step is over. A dialog closed before then imports nothing.
    prepared_ = import_->prepare(files_, infos_);
    after(std::chrono::milliseconds(200), [this] {
        progress_ = 5;
        progressMessage_ = QStringLiteral("Preparing import...");
        rebuild();
        std::weak_ptr<bool> alive = alive_;
        // The files go on after the dialog closed; only its view stops following them.
        import_
            ->importFiles(
                files_, infos_,
                [this, alive](int k, int n, const ImportFileRef& file, ImportResourceType type) {
                    if (alive.expired()) return;
                    fileMessage_ = QStringLiteral("Importing ") + q(file.name) + QStringLiteral("...");
                    progressMessage_ = fileMessage_;
                    currentType_ = type;
                    fileEntities_ = 0;
                    for (std::size_t i = 0; i < files_.size() && i < infos_.size(); ++i)
                        if (files_[i].path == file.path && infos_[i].analysis)
                            fileEntities_ = infos_[i].analysis->entities.total();
                    // The files share the span from 5 to 85 percent. With k at 1 and n at 2 this
                    // is 1 / 2 * 80 + 5 = 45. The cast makes it a floating-point division; with
                    // integers 1 / 2 would be 0. The steps after the files take 90, 95 and 100.
                    progress_ = static_cast<double>(k) / n * 80 + 5;
                    rebuild();
                },
                [this, alive](int taken) {
                    if (!alive.expired()) showEntitiesRead(taken);
                },
                std::move(prepared_))
            .then(this, [this](const FileImportOutcome& outcome) { finishImport(outcome); })
            .onError(this, [this](std::exception_ptr failure) {
                error_ = QStringLiteral("Unexpected error: ") + q(exceptionMessage(failure));
                endImport();
            });
    });
}

// A long file shows how far its reading has come, a few times a second at most.
void UnifiedImportDialog::showEntitiesRead(int taken) {
    // A call within 200 ms of the last shown one is dropped, not saved up, so the figure can lag a
    // little behind the reading. The steady clock is used because it does not jump when the system
    // time is changed.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastCount_ < std::chrono::milliseconds(200)) return;
    lastCount_ = now;
    // The total comes from the analysis. If more has been read than it counted, or there was no
    // analysis and the total is 0, only the number read is shown, so the text never says something
    // like "12 of 10".
    const QString count =
        fileEntities_ >= taken
            ? QStringLiteral("%1 of %2 items read").arg(QLocale().toString(taken), QLocale().toString(fileEntities_))
            : QStringLiteral("%1 items read").arg(QLocale().toString(taken));
    progressMessage_ = fileMessage_ + QStringLiteral("\n") + count;
    // Only the label's text is changed. A rebuild would restart the ring and the bar several times
    // a second. The label is found by the object name fileTab gives it, so the two names have to
    // match; if the page has no such label, nothing happens.
    if (auto* subtitle = findChild<QLabel*>(QStringLiteral("importProgressMessage")))
        subtitle->setText(progressMessage_);
}

void UnifiedImportDialog::endImport() {
    // Puts the dialog back to where an import can be started again. The files, their analysis and
    // error_ are kept, so after a failure the user sees the reason above the same list.
    importing_ = syncing_ = false;
    progressMessage_.clear();
    currentType_ = ImportResourceType::unknown;
    rebuild();
}

void UnifiedImportDialog::finishImport(const FileImportOutcome& outcome) {
    progress_ = 90;
    progressMessage_ = QStringLiteral("Import complete, syncing...");
    rebuild();
    // The outcome is captured by copy, because the reference it came in as cannot be counted on
    // once this method has returned and the timer fires.
    after(std::chrono::milliseconds(300), [this, outcome] {
        if (outcome.successes > 0 && services_.afterImport) {
            syncing_ = true;
            progress_ = 95;
            rebuild();
            services_.afterImport(outcome.collectionsImported, outcome.environmentsImported)
                .then(this, [this, outcome] { concludeImport(outcome); })
                .onError(this, [this, outcome](std::exception_ptr) { concludeImport(outcome); });
            return;
        }
        concludeImport(outcome);
    });
}

void UnifiedImportDialog::concludeImport(const FileImportOutcome& outcome) {
    syncing_ = false;
    progress_ = 100;
    rebuild();
    // The half second lets the full bar be seen before the dialog closes or shows its error.
    after(std::chrono::milliseconds(500), [this, outcome] {
        // The callback is copied first because the notice about secrets further down is sent after
        // closeWith.
        auto notify = services_.notify;
        // The dialog stays open only when every file failed, since then there is something to
        // correct. If at least one went in, it closes with true and a notice gives the numbers:
        // three good files and one bad read "3 successful, 1 failed".
        if (outcome.failures > 0 && outcome.successes == 0) {
            QStringList lines;
            for (const auto& e : outcome.errors) lines << q(e);
            error_ = QStringLiteral("Import failed:\n") + lines.join(QStringLiteral("\n"));
            endImport();
        } else {
            // An imported API's first server is where a newcomer's first Send goes.
            std::optional<QString> activated;
            // The callback gets the id of the first server environment, and the notice mentions
            // the name only if the callback says it did activate it. An environment that was
            // active before is left as it is, with no added text.
            if (!outcome.serverEnvironments.empty() && services_.activateIfNoneActive &&
                services_.activateIfNoneActive(outcome.serverEnvironments.front().first))
                activated = QStringLiteral("The environment \"%1\" is now active.")
                                .arg(q(outcome.serverEnvironments.front().second));
            if (outcome.failures == 0) {
                const QString noun = outcome.collectionsImported && outcome.environmentsImported
                                         ? QStringLiteral("collection(s) and environment(s)")
                                     : outcome.collectionsImported  ? QStringLiteral("collection(s)")
                                     : outcome.environmentsImported ? QStringLiteral("environment(s)")
                                                                    : QStringLiteral("file(s)");
                if (notify)
                    notify({.title = QStringLiteral("Successfully imported %1 ").arg(outcome.successes) + noun,
                            .severity = InfoBarSeverity::success,
                            .content = activated});
            } else if (notify) {
                notify({.title = QStringLiteral("Import completed \u2014 %1 successful, %2 failed")
                                     .arg(outcome.successes)
                                     .arg(outcome.failures),
                        .severity = InfoBarSeverity::warning,
                        .content = activated});
            }
            importing_ = false;
            closeWith(true);
        }
        const bool anySecret = std::any_of(outcome.warnings.begin(), outcome.warnings.end(),
                                           [](const ImportWarning& w) { return w.isRedactedSecret(); });
        if (anySecret && notify) {
            const auto secrets = redactedSecretNames(outcome.warnings);
            const int n = static_cast<int>(secrets.size());
            QStringList lines;
            // At most ten names are listed: with 12 secrets the notice shows ten lines and then
            // "and 2 more". The title still gives the full number.
            for (int i = 0; i < n && i < 10; ++i) lines << QStringLiteral("\u2022 ") + q(secrets[i]);
            if (n > 10) lines << QStringLiteral("\u2026and %1 more").arg(n - 10);
            notify({.title = n == 1 ? QStringLiteral("1 variable needs its value restored")
                                    : QStringLiteral("%1 variables need their values restored").arg(n),
                    .severity = InfoBarSeverity::warning,
                    .content = QStringLiteral("These were exported with masked secrets. Fill them in under "
                                              "Environments:\n") +
                               lines.join(QStringLiteral("\n"))});
        }
    });
}

void UnifiedImportDialog::setCurlText(const QString& text) {
    // Writing the text to the field can call this method again through onChanged. The comparison
    // ends that: on the second call the texts are equal and the field is not written.
    if (curlField_->text() != text) curlField_->setText(text);
    curlText_ = text;
    // A result belongs to one exact text. As soon as the text differs from the one last parsed,
    // the request, its cookies and the errors are dropped, so Proceed cannot go on with a request
    // that no longer matches the field.
    if (text != lastValidated_) {
        curlErrors_.clear();
        parsed_.reset();
        cookies_.clear();
    }
    // Each change replaces the waiting timer, so validation runs once, 500 ms after the last
    // keystroke, and not for every character.
    debounce_ = services_.timers->startSingleShot(std::chrono::milliseconds(500), [this] { validateCurl(); });
    // Only the buttons are made anew. A full rebuild would hide and move the very field the user
    // is typing in.
    rebuildActions();
}

void UnifiedImportDialog::browseCurlFile() {
    if (curlFileLoading_) return;
    curlFileLoading_ = true;
    curlError_.reset();
    rebuild();
    // Every failure in this block, whether the path is refused or the file does not open, is
    // thrown and ends in the one message below. The file name and the text are set only after the
    // reading is done, so a failure leaves the earlier ones in place.
    try {
        const auto picked =
            services_.openFiles(this, {QStringLiteral("txt"), QStringLiteral("curl"), QStringLiteral("sh")});
        if (!picked.empty()) {
            // A pipe or a device would hold the dialog for good (or fill the memory): said, not read.
            if (auto why = whyNotAFile(picked.front().path.toStdString())) throw std::runtime_error(*why);
            QFile file(picked.front().path);
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
            const QString text = QString::fromUtf8(file.readAll());
            curlFile_ = picked.front().name;
            curlField_->setText(text);
            setCurlText(text);
        }
    } catch (const std::exception& e) {
        curlError_ = QStringLiteral("Failed to read file: ") + QString::fromUtf8(e.what());
    }
    curlFileLoading_ = false;
    rebuild();
}

void UnifiedImportDialog::clearCurlFile() {
    curlFile_.reset();
    curlField_->setText(QString());
    setCurlText(QString());
    rebuild();
}

void UnifiedImportDialog::pasteFromClipboard() {
    std::optional<QString> text =
        services_.clipboard ? services_.clipboard() : std::optional<QString>(QApplication::clipboard()->text());
    // No value means there is nothing to paste and the field keeps its text. An empty string is a
    // value and does empty the field.
    if (!text) return;
    curlField_->setText(*text);
    setCurlText(*text);
}

void UnifiedImportDialog::validateCurl() {
    const QString trimmed = curlText_.trimmed();
    // The run number goes up before the early returns, so that emptying the field or typing
    // something else also makes an answer still on its way outdated. The callbacks compare their
    // own number with the current one and drop late answers.
    const int run = ++validationRun_;
    parsed_.reset();
    cookies_.clear();
    curlErrors_.clear();
    if (trimmed.isEmpty()) {
        validating_ = false;
        rebuild();
        return;
    }
    const QString lowered = trimmed.toLower();
    // The word must be "curl" in any letter case, standing alone or followed by a space, tab,
    // newline or a backslash that continues the line. "curling x" is refused because its fifth
    // character is an "i". The length is checked first, so index 4 exists when it is read.
    if (!(lowered == QStringLiteral("curl") || (lowered.size() > 4 && lowered.startsWith(QStringLiteral("curl")) &&
                                                QStringLiteral(" \t\n\\").contains(lowered[4])))) {
        validating_ = false;
        curlErrors_ = {QStringLiteral("That doesn't look like a cURL command.")};
        rebuild();
        return;
    }
    validating_ = true;
    rebuild();
    // The copy records which text this answer belongs to. The field may hold something else by the
    // time the answer arrives, and lastValidated_ must name the text that was parsed.
    const QString validatedText = curlText_;
    services_.import.cli->parseCurl(curlText_.toStdString())
        .then(this,
              [this, run, validatedText](const Json& answer) {
                  if (run != validationRun_) return;
                  validating_ = false;
                  try {
                      RequestData r = CurlRequestTranslator::translate(answer);
                      // A URL made up of blanks alone counts as missing. This is checked before
                      // the method, so a command with both faults reports the URL first.
                      auto b = r.url.find_first_not_of(" \t\r\n");
                      if (b == std::string::npos) {
                          curlErrors_ = {QStringLiteral("cURL command is missing a URL.")};
                      } else if (!MethodTypeEnum::isKnown(r.method)) {
                          curlErrors_ = {QStringLiteral("Unsupported HTTP method \"%1\". Allowed: GET, POST, PUT, "
                                                        "PATCH, DELETE, HEAD, OPTIONS.")
                                             .arg(q(r.method))};
                      } else {
                          cookies_ = answer.value("cookies", "");
                          requestName_ = proposedRequestName(r);
                          parsed_ = std::move(r);
                          // Set only after a successful parse, together with parsed_, the cookies
                          // and the proposed name. A text that failed is not remembered here.
                          lastValidated_ = validatedText;
                      }
                  } catch (const std::exception& e) {
                      curlErrors_ = {QStringLiteral("Failed to parse cURL command: ") + q(e.what())};
                  }
                  rebuild();
              })
        .onError(this, [this, run](std::exception_ptr failure) {
            if (run != validationRun_) return;
            validating_ = false;
            QString message;
            try {
                // Rethrowing is how an exception_ptr is sorted by type. Handlers are tried from
                // top to bottom, so the general std::exception one stays last. For a failed
                // command the text it wrote to stderr is shown, or a fixed sentence if it wrote
                // nothing.
                std::rethrow_exception(failure);
            } catch (const TolvoCliException& e) {
                message = q(e.stderrText()).trimmed();
                if (message.isEmpty()) message = QStringLiteral("Invalid cURL command");
            } catch (const TolvoCliTimeoutException&) {
                message = QStringLiteral("Validation timeout");
            } catch (const std::exception& e) {
                message = QStringLiteral("Validation error: ") + q(e.what());
            }
            curlErrors_ = {message};
            rebuild();
        });
}

void UnifiedImportDialog::proceedToCurlConfiguration() {
    if (!curlErrors_.empty() || !parsed_) return;
    configuring_ = true;
    rebuild();
    // The rebuild may have queued the focus for an action button on the next turn. This timer
    // fires later, so the name field has the last word. The step is checked again because the user
    // may have gone back within the 100 ms.
    focusName_ = services_.timers->startSingleShot(std::chrono::milliseconds(100), [this] {
        if (configuring_ && curlNameField_) curlNameField_->setFocus(Qt::OtherFocusReason);
    });
}

void UnifiedImportDialog::setCurlTarget(std::int64_t collectionId) {
    target_ = collectionId;
    if (tab_ == ImportTabType::curl && configuring_) rebuild();
}

void UnifiedImportDialog::backToCurlPaste() {
    // The parsed request and the typed name stay, so Proceed can be used again at once without a
    // new validation.
    configuring_ = false;
    rebuild();
}

void UnifiedImportDialog::setCurlRequestName(const QString& name) {
    requestName_ = name;
    rebuild();
}

void UnifiedImportDialog::importCurl() {
    if (!parsed_ || curlImporting_) return;
    curlImporting_ = true;
    curlError_.reset();
    rebuild();
    // Cookies are handed over before the request is stored, together with the request's URL, and
    // are not taken back if storing fails later.
    if (!cookies_.empty() && services_.persistCookies) services_.persistCookies(cookies_, parsed_->url);
    // Only these six parts are carried over; everything else in RequestData keeps its default. A
    // new part that an import should bring along has to be copied here as well.
    RequestData request;
    request.method = parsed_->method;
    request.url = parsed_->url;
    request.headers = parsed_->headers;
    request.params = parsed_->params;
    request.body = parsed_->body;
    request.auth = parsed_->auth;
    const QString name = requestName_.isEmpty() ? QStringLiteral("Imported Request") : requestName_;
    // Both the synchronous and the later error path use this. It clears curlImporting_ so that
    // Import can be pressed again, and the step stays open with its name and target.
    const auto failed = [this](const QString& detail) {
        curlImporting_ = false;
        curlError_ = QStringLiteral("Import failed: ") + detail;
        rebuild();
    };
    try {
        if (target_ == ImportCollectionChoice::kStandalone) {
            // There is no stored node for a standalone request, so the tab is opened with an empty
            // node id and the dialog closes right away.
            if (services_.openRequestTab) services_.openRequestTab(name, std::nullopt, request);
            curlImporting_ = false;
            closeWith(true);
            return;
        }
        // Thrown so that it lands in the catch below and is shown like any other failure of this
        // step.
        if (!services_.addCurlRequest) throw std::runtime_error("No collection can take the request");
        std::weak_ptr<bool> alive = alive_;
        // The tab opens once the node is stored, also when the dialog was closed meanwhile.
        services_.addCurlRequest(
            name, target_, request,
            [this, alive, open = services_.openRequestTab, name, request](std::int64_t nodeId) {
                if (open) open(name, nodeId, request);
                if (alive.expired()) return;
                curlImporting_ = false;
                closeWith(true);
            },
            [alive, failed](const std::string& message) {
                // The failed lambda holds a pointer to the dialog, so it may run only while the
                // dialog exists; once it is closed, the message is dropped.
                if (!alive.expired()) failed(q(message));
            });
    } catch (const std::exception& e) {
        failed(q(e.what()));
    }
}

}  // namespace tolvo
