/*
 * Searches the names of tree items and environments as the user types and lists the matches as
 * hand-painted rows in a dialog. A change of text, an arrow key or a new theme leads to rebuild(),
 * which runs the search again and replaces the row widgets, so that results_, rows_ and focused_
 * keep matching by index. Keys pressed in the search box are caught by the event filter, while
 * clicks arrive through the callback a row was built with. Both ways end in open(), which passes
 * the item to the caller's openTab and then closes the dialog.
 */
#include "presentation/widgets/global_find_dialog/global_find_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/search_list_frame.h"

namespace tolvo {
namespace {

constexpr char32_t kRequestGlyph = glyph::kPage;
constexpr char32_t kFolderGlyph = glyph::kFolder;

QColor mutedGrey(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF6B6B6B);
}

// Expects `q` in lower case already, since only the node's name is lowered here. A match is stored
// before the recursion below, which gives the depth-first order with parents ahead of their
// children.
void searchTree(const std::vector<CollectionItemModel>& nodes, const QString& q, std::vector<GlobalFindResult>& out) {
    for (const auto& node : nodes) {
        const QString name = QString::fromStdString(node.name);
        if (name.toLower().contains(q)) {
            GlobalFindResult r{.name = name, .id = node.id, .type = node.type};
            switch (node.type) {
                case NodeType::collection:
                    r.kind = QStringLiteral("Collection");
                    r.icon = glyph::kLibrary;
                    break;
                case NodeType::folder:
                    r.kind = QStringLiteral("Folder");
                    r.icon = kFolderGlyph;
                    break;
                case NodeType::request:
                    r.kind = QStringLiteral("Request");
                    r.icon = kRequestGlyph;
                    break;
            }
            out.push_back(std::move(r));
        }
        // Runs whether or not the node itself matched: with "log" as the query, a folder "Auth" is
        // left out but its request "Login" is still found.
        searchTree(node.collectionItemList, q, out);
    }
}

// A collection leaves the switch and takes the final return, which also gives the function a value
// for anything outside the three enumerators.
TabType tabTypeOf(NodeType type) {
    switch (type) {
        case NodeType::request:
            return TabType::apiRequest;
        case NodeType::folder:
            return TabType::folder;
        case NodeType::collection:
            break;
    }
    return TabType::collection;
}

}  // namespace

std::vector<GlobalFindResult> globalFindResults(const QString& query, const std::vector<CollectionItemModel>* tree,
                                                const std::vector<EnvironmentModel>* environments) {
    std::vector<GlobalFindResult> out;
    const QString q = query.toLower();
    // contains() is true for an empty needle, so without this return an empty query would list
    // every item and environment.
    if (q.isEmpty()) return out;
    if (tree != nullptr) searchTree(*tree, q, out);
    if (environments != nullptr) {
        for (const auto& environment : *environments) {
            const QString name = QString::fromStdString(environment.name);
            if (!name.toLower().contains(q)) continue;
            // The type is only a filler here. Readers must test isEnvironment before they look at
            // it, as open() does; otherwise the environment's id would be taken for a
            // collection's.
            out.push_back({.name = name,
                           .kind = QStringLiteral("Environment"),
                           .icon = glyph::kGlobe,
                           .id = environment.id,
                           .type = NodeType::collection,
                           .isEnvironment = true});
        }
    }
    return out;
}

GlobalFindDialog::GlobalFindDialog(GlobalFindDependencies deps, QWidget* parent)
    : ContentDialog(QStringLiteral("Global Find"), parent), deps_(std::move(deps)) {
    // Only these two are mandatory, because open() uses them without a check. A missing tree or
    // environments function is handled in rebuild() as nothing to search.
    if (deps_.workspace == nullptr || !deps_.openTab)
        throw std::invalid_argument("The global find needs the current workspace and a way to open tabs");
    setObjectName(QStringLiteral("globalFindDialog"));
    setAccessibleName(QStringLiteral("Global Find"));
    setBarrierDismissible(true);
    useOwnTitleBar();
    setPanelWidths(kWidth, kWidth);
    panel()->setMaximumHeight(500);

    TextFieldProps props;
    props.placeholder = QStringLiteral("Search collections, folders, requests, environments...");
    props.onChanged = [this](const QString& text) {
        query_ = text;
        // The old index pointed into the old results. With -1 nothing is highlighted, so Enter
        // does nothing until an arrow key picks a row.
        focused_ = -1;
        rebuild();
    };
    frame_ = buildSearchListFrame(*this,
                                  {.title = QStringLiteral("Global Find"),
                                   .titleBar = QStringLiteral("globalFindTitleBar"),
                                   .field = QStringLiteral("globalFindField"),
                                   .box = QStringLiteral("globalFindSearchBox"),
                                   .boxLabel = QStringLiteral("Search collections, folders, requests, environments"),
                                   .list = QStringLiteral("globalFindResults"),
                                   .caption = QStringLiteral("globalFindCaption")},
                                  std::move(props));
    // Styles the frame and runs the first rebuild(), which shows the "Start typing" caption. It
    // has to follow the assignment of frame_, as onThemeChanged() returns early while the caption
    // is null.
    onThemeChanged();
}

void GlobalFindDialog::showModal(QWidget* parent, GlobalFindDependencies deps) {
    ModalDialog<GlobalFindDialog> dialog(std::move(deps), parent);
    dialog.exec();
}

void GlobalFindDialog::rebuild() {
    // The pointers are used only during this call. results_ holds copies of the names and ids, so
    // the tree may change or unload afterwards.
    results_ = globalFindResults(query_, deps_.tree ? deps_.tree() : nullptr,
                                 deps_.environments ? deps_.environments() : nullptr);
    const int count = static_cast<int>(results_.size());
    // Keeps the highlight inside a list that got shorter: index 4 with 2 results becomes 1, and
    // with no results it becomes -1, which means no highlight.
    if (focused_ >= count) focused_ = count - 1;
    for (auto* row : rows_) {
        row->hide();
        // Deletion waits for the event loop, so a rebuild started from a row's own handler does
        // not destroy the object that is still running. hide() takes the row off the screen
        // meanwhile.
        row->deleteLater();
    }
    // The loop that follows frees only the layout's items. Deleting an item leaves its widget
    // alone, and the widgets are already due for deletion.
    rows_.clear();
    while (frame_.rowsColumn->count() > 0) delete frame_.rowsColumn->takeAt(0);
    for (int i = 0; i < count; ++i) {
        const auto& result = results_[static_cast<std::size_t>(i)];
        // The callback holds its own copy of the result, so a click opens the right item whatever
        // has happened to results_ since.
        auto* row = new GlobalFindRow(
            result, i == focused_, [this, result] { open(result); }, frame_.rowsHost);
        frame_.rowsColumn->addWidget(row);
        rows_.push_back(row);
    }
    // A fixed height resizes the list at once, so a jump to the focused row sees its full range.
    frame_.rowsHost->setFixedHeight(count * kRowHeight);
    frame_.scroll->setVisible(count > 0);
    // Three matches take 120 pixels; nine would need 360, so the list stops at 350 and scrolls.
    frame_.scroll->setFixedHeight(std::min(count * kRowHeight, kMaxResultsHeight));
    frame_.caption->setVisible(count == 0);
    frame_.caption->setText(query_.isEmpty() ? QStringLiteral("Start typing to search...")
                                             : QStringLiteral("No results found"));
}

// Call it after rebuild(), which has by then limited the index and given the rows' host its new
// height.
void GlobalFindDialog::scrollToFocused() {
    if (focused_ < 0) return;
    scrollRowIntoView(frame_.scroll, focused_, kRowHeight);
}

// For an environment, or while no workspace is loaded, it returns without accepting, so the dialog
// stays open.
void GlobalFindDialog::open(const GlobalFindResult& result) {
    if (result.isEnvironment) return;
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state());
    if (loaded == nullptr) return;
    deps_.openTab(loaded->workspace.id, result.name.toStdString(), tabTypeOf(result.type), result.id, false);
    accept();
}

bool GlobalFindDialog::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the dialog watches its search box from before its frame is kept (restyled
    // children are sent events while the frame is built), when searchBox() has nothing to read.
    if (event->type() == QEvent::KeyPress && watched == searchBox()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int count = static_cast<int>(results_.size());
        switch (key->key()) {
            case Qt::Key_Down:
                // Down wraps around: with three results the index runs -1, 0, 1, 2, 0. Up does not
                // wrap; it stops at -1.
                if (count > 0) focused_ = focused_ < 0 ? 0 : (focused_ + 1) % count;
                // A row takes its highlight flag when it is constructed, so moving the highlight
                // needs new rows.
                rebuild();
                scrollToFocused();
                return true;
            case Qt::Key_Up:
                if (focused_ >= 0) --focused_;
                rebuild();
                scrollToFocused();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The key is consumed even when no row is highlighted, so it never reaches the
                // line edit from here.
                if (focused_ >= 0 && focused_ < count) open(results_[static_cast<std::size_t>(focused_)]);
                return true;
            default:
                break;
        }
    }
    return ContentDialog::eventFilter(watched, event);
}

void GlobalFindDialog::showEvent(QShowEvent* event) {
    ContentDialog::showEvent(event);
    // The focus is set on the next turn of the event loop, once the show event has been dealt
    // with. If the box is destroyed before that, the timer's context object cancels the call.
    QTimer::singleShot(0, searchBox(), [box = QPointer<QLineEdit>(searchBox())] {
        if (box) box->setFocus(Qt::OtherFocusReason);
    });
}

void GlobalFindDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    if (frame_.caption == nullptr) return;
    styleSearchList(frame_, mutedGrey(isDarkTheme()));
    rebuild();
}

// --- GlobalFindRow

GlobalFindRow::GlobalFindRow(GlobalFindResult result, bool focused, std::function<void()> onChoose, QWidget* parent)
    : PointerControl(parent), result_(std::move(result)), focused_(focused), onChoose_(std::move(onChoose)) {
    setObjectName(QStringLiteral("globalFindRow"));
    setAccessibleName(result_.name);
    setAccessibleDescription(result_.kind);
    setFixedHeight(GlobalFindDialog::kRowHeight);
    // Environment rows keep the normal cursor because tapped() ignores them.
    if (!result_.isEnvironment) setCursor(Qt::PointingHandCursor);
}

QSize GlobalFindRow::sizeHint() const {
    return {GlobalFindDialog::kWidth, GlobalFindDialog::kRowHeight};
}

void GlobalFindRow::tapped(QMouseEvent*) {
    if (!result_.isEnvironment && onChoose_) onChoose_();
}

void GlobalFindRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    const TextStyle body = AppTextStyles::fluentBody(theme());
    const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -2);
    if (focused_ || isHovered()) {
        painter.setPen(Qt::NoPen);
        // The keyboard highlight wins over hovering when a row has both.
        painter.setBrush(focused_ ? withOpacity(accent, 0.10) : withOpacity(body.color, 0.06));
        painter.drawRoundedRect(box, 4, 4);
    }
    paintGlyph(painter, QRectF(18, (height() - 16) / 2.0, 16, 16), result_.icon, accent);
    const TextStyle chipStyle = AppTextStyles::fluentCaption(theme(), mutedGrey(dark)).withSize(11);
    const QSizeF chipText = chipStyle.measure(result_.kind);
    const double chipWidth = chipText.width() + 16;
    // The chip is placed from the right edge and the name gets what is left. In a row 550 wide
    // with a kind text of 50, the chip is 66 wide and starts at 466, so the name runs from 44 to
    // 458.
    const QRectF chip(width() - 18 - chipWidth, (height() - 20) / 2.0, chipWidth, 20);
    const double nameLeft = 44;
    body.paint(painter, QRectF(nameLeft, 0, std::max(0.0, chip.left() - 8 - nameLeft), height()), result_.name);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(mutedGrey(dark), dark ? 0.18 : 0.12));
    painter.drawRoundedRect(chip, 10, 10);
    chipStyle.paint(painter, chip, result_.kind, Qt::AlignCenter, false);
}

}  // namespace tolvo
