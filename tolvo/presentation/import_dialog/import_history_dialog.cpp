/*
 * Shows past imports as a list of cards and provides the button that opens it. The dialog owns a
 * bloc that loads the entries, and each state change makes render() rebuild the whole list as a
 * ring, an empty notice or one card per entry. A card's heading comes from the entry's summary,
 * while its file lines are read from JSON metadata, where the helpers turn a missing or mistyped
 * value into zero, an empty string or an empty list.
 */
#include "presentation/import_dialog/import_history_dialog.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// find() yields end() for a missing key and also when `file` is not an object, so odd data counts
// as 0 instead of throwing. A string "3" or a float 3.0 gives 0 too.
int count(const Json& file, const char* key) {
    const auto it = file.find(key);
    return it != file.end() && it->is_number_integer() ? it->get<int>() : 0;
}

QString text(const Json& file, const char* key) {
    const auto it = file.find(key);
    return it != file.end() && it->is_string() ? q(it->get<std::string>()) : QString();
}

// Elements that are not strings are dropped, so "errors": [5] reads as no errors and the file's
// line shows its counts.
QStringList errorsOf(const Json& file) {
    QStringList out;
    const auto it = file.find("errors");
    if (it == file.end() || !it->is_array()) return out;
    for (const auto& e : *it)
        if (e.is_string()) out << q(e.get<std::string>());
    return out;
}

const Json& filesOf(const ImportHistoryEntry& entry) {
    // The result is a reference, so the fallback must outlive the call: a static does, a temporary
    // would dangle. Otherwise the reference points into `entry` and lasts no longer than it.
    static const Json none = Json::array();
    const auto it = entry.metadata.find("files");
    return it != entry.metadata.end() && it->is_array() ? *it : none;
}

}  // namespace

QString ImportHistoryDialog::fileLine(const Json& file) {
    const QString format = UnifiedImportDialog::prettyFormatName(text(file, "format").toStdString());
    const QString head = text(file, "name") + QStringLiteral(" \u00B7 ") + format + QStringLiteral(" \u00B7 ");
    const QStringList errors = errorsOf(file);
    // Errors take the place of the counts: with ["bad url", "no name"] the line ends in "bad url;
    // no name".
    if (!errors.isEmpty()) return head + errors.join(QStringLiteral("; "));
    EntityCounts counts;
    counts.collections = count(file, "collections");
    counts.folders = count(file, "folders");
    counts.requests = count(file, "requests");
    counts.environments = count(file, "environments");
    return head + UnifiedImportDialog::entitiesSummary(counts);
}

// The plural follows the total, not the successes: "1 of 1 file imported", but "1 of 3 files
// imported" and "0 of 0 files imported".
QString ImportHistoryDialog::heading(const ImportHistoryEntry& entry) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(entry.timestamp.time_since_epoch()).count());
    const auto& s = entry.summary;
    return QLocale().toString(when.toLocalTime(), QLocale::ShortFormat) + QStringLiteral(" \u00B7 ") +
           QStringLiteral("%1 of %2 file%3 imported")
               .arg(s.successfulFiles)
               .arg(s.totalFiles)
               .arg(s.totalFiles == 1 ? QString() : QStringLiteral("s"));
}

ImportHistoryDialog::ImportHistoryDialog(ImportHistoryReader read, QWidget* parent)
    : ContentDialog(QStringLiteral("Import History"), parent), bloc_(new ImportHistoryBloc(std::move(read), this)) {
    setObjectName(QStringLiteral("importHistoryDialog"));
    setAccessibleName(QStringLiteral("Import History"));
    setBarrierDismissible(true);
    useOwnTitleBar();
    setPanelSize(QSize(620, 520));
    auto* body = new QWidget(this);
    auto* column = columnOf(body, 0);
    auto* title = new DialogTitleBar(
        QStringLiteral("Import History"), [this] { closeWith(false); }, nullptr, body);
    title->setObjectName(QStringLiteral("importHistoryTitleBar"));
    column->addWidget(title);
    auto* scroll = new QScrollArea(body);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("importHistoryScroll"));
    scroll->setAccessibleName(QStringLiteral("Recorded imports"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("importHistoryList"));
    list_->setAutoFillBackground(false);
    rows_ = columnOf(list_, 10);
    rows_->setContentsMargins(20, 12, 20, 16);
    // The scroll area takes ownership of list_, which has no parent until here; its layout has to
    // be in place before this call.
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    setContent(body);
    connect(bloc_, &BlocBase::changed, this, [this] { render(); });
    // The bloc starts in its loading state, so this draws the ring. The load event comes last,
    // because a state emitted before the connection above would go undrawn.
    render();
    bloc_->add(LoadImportHistory{});
}

void ImportHistoryDialog::show(QWidget* context, ImportHistoryReader read) {
    ModalDialog<ImportHistoryDialog> dialog(std::move(read), context);
    dialog.exec();
}

void ImportHistoryDialog::render() {
    // takeAt() only detaches an item, so its widget and then the item are deleted by hand; a
    // stretch has no widget, and deleting null does nothing. Deleting at once also keeps old
    // labels out of the searches in shownFileLines() and shownHeadings().
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& t = theme();
    const bool dark = isDarkTheme();
    const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
    const auto* loaded = std::get_if<ImportHistoryLoaded>(&bloc_->state());
    if (!loaded) {
        auto* ring = new ProgressRing(24, list_);
        ring->setObjectName(QStringLiteral("importHistoryLoading"));
        ring->setAccessibleName(QStringLiteral("Loading import history"));
        rows_->addWidget(ring, 0, Qt::AlignHCenter);
        rows_->addStretch(1);
        return;
    }
    if (loaded->entries.empty()) {
        auto* empty = styledLabel(QStringLiteral("No imports yet. Files imported through the Import dialog are "
                                                 "listed here, newest first."),
                                  AppTextStyles::fluentBody(t, pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), list_, true);
        empty->setObjectName(QStringLiteral("importHistoryEmpty"));
        empty->setAccessibleName(empty->text());
        empty->setAlignment(Qt::AlignHCenter);
        rows_->addWidget(empty);
        rows_->addStretch(1);
        return;
    }
    for (const auto& entry : loaded->entries) {
        // One failed file is enough to turn the card red, even with 9 of 10 imported. The lines
        // inside are coloured separately, by each file's own errors.
        const bool failed = entry.summary.failedFiles > 0;
        auto* card = new TintedBox(list_, 6, 0, 0.06);
        card->setObjectName(QStringLiteral("importHistoryEntry"));
        card->setColor(failed ? red : theme().accentColor().normal);
        auto* col = columnOf(card, 4);
        col->setContentsMargins(12, 10, 12, 10);
        auto* head = styledLabel(heading(entry), AppTextStyles::fluentBodyStrong(t), card, true);
        head->setObjectName(QStringLiteral("importHistoryHeading"));
        head->setAccessibleName(head->text());
        col->addWidget(head);
        for (const auto& file : filesOf(entry)) {
            const bool fileFailed = !errorsOf(file).isEmpty();
            auto* line = styledLabel(
                fileLine(file), fileFailed ? AppTextStyles::fluentCaption(t, red) : AppTextStyles::fluentCaption(t),
                card, true);
            line->setObjectName(QStringLiteral("importHistoryFile"));
            line->setAccessibleName(line->text());
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            col->addWidget(line);
        }
        rows_->addWidget(card);
    }
    rows_->addStretch(1);
}

QStringList ImportHistoryDialog::shownFileLines() const {
    QStringList out;
    // The search covers all descendants, as the labels sit inside the cards; while loading or with
    // no entries it finds nothing.
    for (auto* label : list_->findChildren<QLabel*>(QStringLiteral("importHistoryFile"))) out << label->text();
    return out;
}

QStringList ImportHistoryDialog::shownHeadings() const {
    QStringList out;
    for (auto* label : list_->findChildren<QLabel*>(QStringLiteral("importHistoryHeading"))) out << label->text();
    return out;
}

ImportHistoryButton::ImportHistoryButton(ImportHistoryReader read, QWidget* parent)
    : Themed<GlyphButton>(glyph::kHistory, 16, 6, parent), read_(std::move(read)) {
    setObjectName(QStringLiteral("importHistoryButton"));
    setAccessibleName(QStringLiteral("Import history"));
    setToolTip(QStringLiteral("Import history"));
    setFocusPolicy(Qt::StrongFocus);
    // show() takes the reader by value, so read_ stays usable and each click loads the history
    // afresh in a new dialog.
    connect(this, &QAbstractButton::clicked, this, [this] { ImportHistoryDialog::show(window(), read_); });
    render();
}

void ImportHistoryButton::render() {
    setColor(isDarkTheme() ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A));
}

}  // namespace tolvo
