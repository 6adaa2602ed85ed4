/*
 * Lists the open tabs whose names contain the typed text and activates the one chosen. The query
 * and the selected index are the state, and rebuild() recreates all rows from them and from the
 * bloc's current tabs, whether typing, an arrow key, a tab change or a theme change caused it.
 * Focus can stay in the search box while arrow keys move the selection, because the event filter
 * takes those keys first. Choosing by Enter or through a row ends in selectTab(), which sends the
 * event and closes the dialog.
 */
#include "presentation/widgets/tab_search_dialog/tab_search_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "model/method_type.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/search_list_frame.h"

namespace tolvo {
namespace {

// Used for tabs that show no request method. Any kind without a case of its own gets the page
// glyph.
char32_t kindGlyph(TabType type) {
    switch (type) {
        case TabType::collection:
            return glyph::kLibrary;
        case TabType::folder:
            return glyph::kFolder;
        case TabType::environment:
            return glyph::kGlobe;
        default:
            return glyph::kPage;
    }
}

// Upper-casing first lets "get" and "GET" find the same entry. The cast to unsigned char is needed
// because toupper is undefined for negative values. The view is converted with its size, since a
// string_view need not end in a null character.
QString methodShortName(const std::string& method) {
    std::string upper = method;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view name = MethodTypeEnum::getShortNameByValue(upper);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QColor mutedGrey(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF6B6B6B);
}

}  // namespace

TabSearchDialog::TabSearchDialog(TabsBloc& tabs, QWidget* parent)
    : ContentDialog(QStringLiteral("Search Tabs"), parent), tabs_(tabs) {
    setObjectName(QStringLiteral("tabSearchDialog"));
    setAccessibleName(QStringLiteral("Search Tabs"));
    setBarrierDismissible(true);
    useOwnTitleBar();

    TextFieldProps props;
    props.placeholder = QStringLiteral("Type to search tabs...");
    // A new query goes back to the first row, as the old index would point at an unrelated result.
    props.onChanged = [this](const QString& text) {
        query_ = text;
        selected_ = 0;
        rebuild();
    };
    // The list is filtered again with the same query, so the index that rebuild() last clamped
    // fits it. With no match, Enter does nothing and the dialog stays open.
    props.onSubmitted = [this](const QString&) {
        const auto listed = filteredTabs();
        if (!listed.empty()) selectTab(listed[static_cast<std::size_t>(selected_)].id);
    };
    frame_ = buildSearchListFrame(*this,
                                  {.title = QStringLiteral("Search Tabs"),
                                   .titleBar = QStringLiteral("tabSearchTitleBar"),
                                   .field = QStringLiteral("tabSearchField"),
                                   .box = QStringLiteral("tabSearchBox"),
                                   .boxLabel = QStringLiteral("Search tabs"),
                                   .list = QStringLiteral("tabSearchList"),
                                   .caption = QStringLiteral("tabSearchEmpty")},
                                  std::move(props));
    // The bloc is used for as long as the dialog lives, so it must outlive it. Tabs opened, closed
    // or renamed meanwhile show up through this signal.
    connect(&tabs_, &BlocBase::changed, this, [this] { rebuild(); });
    // Called by hand once the frame is stored: it styles the frame and, through rebuild(), fills
    // the list for the first time.
    onThemeChanged();
}

void TabSearchDialog::showModal(QWidget* parent, TabsBloc& tabs) {
    ModalDialog<TabSearchDialog> dialog(tabs, parent);
    dialog.exec();
}

// Returns copies in the bloc's order, and an empty list when the bloc has no tabs to give. Both
// sides are lower-cased, so "API" finds "My api tests", and an empty query matches every tab.
std::vector<TabModel> TabSearchDialog::filteredTabs() const {
    std::vector<TabModel> listed;
    const auto* open = tabs_.tabs();
    if (!open) return listed;
    const QString needle = query_.toLower();
    for (const auto& tab : *open) {
        if (needle.isEmpty() || QString::fromStdString(tab.tabName).toLower().contains(needle)) listed.push_back(tab);
    }
    return listed;
}

void TabSearchDialog::rebuild() {
    const auto listed = filteredTabs();
    const int count = static_cast<int>(listed.size());
    // Keeps the index valid when the list shrinks: 4 becomes 2 with three rows left, and 0 with
    // none.
    if (selected_ >= count) selected_ = count > 0 ? count - 1 : 0;
    // A rebuild can start inside a row's own handler, so rows are deleted later and hidden now to
    // keep them from showing until then. Emptying the layout below frees only its items, not these
    // widgets.
    for (auto* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    while (frame_.rowsColumn->count() > 0) delete frame_.rowsColumn->takeAt(0);
    for (int i = 0; i < count; ++i) {
        // The id is copied into the handler because the filtered list is gone when the row is
        // pressed.
        const auto id = listed[static_cast<std::size_t>(i)].id;
        auto* row = new TabSearchRow(
            listed[static_cast<std::size_t>(i)], i == selected_, [this, id] { selectTab(id); }, frame_.rowsHost);
        frame_.rowsColumn->addWidget(row);
        rows_.push_back(row);
    }
    // A fixed height resizes the list at once, so a jump to the selected row sees its full range.
    frame_.rowsHost->setFixedHeight(count * kRowHeight);
    // The list and the caption take turns: one is visible exactly when the other is hidden. The
    // list grows with its rows up to kMaxListHeight and scrolls beyond that.
    frame_.scroll->setVisible(count > 0);
    frame_.scroll->setFixedHeight(std::min(count * kRowHeight, kMaxListHeight));
    frame_.caption->setVisible(count == 0);
    frame_.caption->setText(query_.isEmpty() ? QStringLiteral("No open tabs") : QStringLiteral("No matching tabs"));
}

void TabSearchDialog::moveSelection(int step) {
    const int count = static_cast<int>(rows_.size());
    if (count == 0) return;
    // Adding count before the remainder makes the step wrap both ways: with five rows, 0 and -1
    // give 4, and 4 and 1 give 0.
    selected_ = (selected_ + step + count) % count;
    // The highlight is fixed when a row is created, so moving it means new rows. Scrolling comes
    // after, once the host has its new height.
    rebuild();
    scrollToSelected();
}

void TabSearchDialog::scrollToSelected() {
    scrollRowIntoView(frame_.scroll, selected_, kRowHeight);
}

void TabSearchDialog::selectTab(std::int64_t tabId) {
    tabs_.add(SetActiveTabEvent{tabId});
    accept();
}

bool TabSearchDialog::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the dialog watches its search box from before its frame is kept (restyled
    // children are sent events while the frame is built), when searchBox() has nothing to read.
    if (event->type() == QEvent::KeyPress && watched == searchBox()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down) {
            moveSelection(1);
            // Returning true consumes the key, so the search box doesn't act on it as well.
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            moveSelection(-1);
            return true;
        }
    }
    return ContentDialog::eventFilter(watched, event);
}

void TabSearchDialog::showEvent(QShowEvent* event) {
    ContentDialog::showEvent(event);
    // The zero timer puts the focus request off until the show event has been handled. The box is
    // also the timer's context, so nothing runs if it is destroyed first.
    QTimer::singleShot(0, searchBox(), [box = QPointer<QLineEdit>(searchBox())] {
        if (box) box->setFocus(Qt::OtherFocusReason);
    });
}

void TabSearchDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    // A theme change may arrive before the frame has been built and stored; there is nothing to
    // style then.
    if (!frame_.caption) return;
    styleSearchList(frame_, mutedGrey(isDarkTheme()));
    rebuild();
}

// --- TabSearchRow

TabSearchRow::TabSearchRow(const TabModel& tab, bool selected, std::function<void()> onChoose, QWidget* parent)
    : PointerControl(parent), tab_(tab), selected_(selected), onChoose_(std::move(onChoose)) {
    setObjectName(QStringLiteral("tabSearchRow"));
    setAccessibleName(QString::fromStdString(tab.tabName));
    setFixedHeight(TabSearchDialog::kRowHeight);
    setCursor(Qt::PointingHandCursor);
    // Rows can be reached with Tab, but a click doesn't pull the focus out of the search box.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::attach(this);
}

QSize TabSearchRow::sizeHint() const {
    return {360, TabSearchDialog::kRowHeight};
}

void TabSearchRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returns without calling the base class, so the key that chose a tab isn't handled a
        // second time.
        onChoose_();
        return;
    }
    PointerControl::keyPressEvent(event);
}

void TabSearchRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    const TextStyle body = AppTextStyles::fluentBody(theme());
    const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -2);
    // Selection wins over hover, so the two tints are never laid on top of each other.
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.10));
        painter.drawRoundedRect(box, 4, 4);
    } else if (isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(body.color, 0.06));
        painter.drawRoundedRect(box, 4, 4);
    }
    const QRectF lead(8, 0, 40, height());
    if (isRequestLikeTab(tab_)) {
        TextStyle method;
        method.size = 10;
        method.weight = 700;
        method.color = AppColors::getHttpMethodColor(QString::fromStdString(tab_.method), dark);
        method.paint(painter, lead, methodShortName(tab_.method), Qt::AlignCenter, false);
    } else {
        paintGlyph(painter, QRectF(lead.center().x() - 8, lead.center().y() - 8, 16, 16), kindGlyph(tab_.tabType),
                   mutedGrey(dark));
    }
    const QString chip = QStringLiteral("Active");
    TextStyle chipStyle = AppTextStyles::fluentCaption(theme(), accent).withSize(11).withWeight(600);
    const QSizeF chipText = chipStyle.measure(chip);
    // With a chip text 34 wide in a 360 wide row, the chip is 50 and starts at 296. The name then
    // runs from 52 to 288, which leaves 8 before the chip. Without a chip it may run to 346.
    const double chipWidth = tab_.isActive ? chipText.width() + 16 : 0;
    const double nameLeft = lead.right() + 4;
    const double nameRight = width() - 14 - (chipWidth > 0 ? chipWidth + 8 : 0);
    const TextStyle nameStyle = tab_.isActive ? body.withWeight(600) : body;
    // The width is held at zero or more, because a narrow row can put the right limit left of the
    // name's start.
    nameStyle.paint(painter, QRectF(nameLeft, 0, std::max(0.0, nameRight - nameLeft), height()),
                    QString::fromStdString(tab_.tabName));
    if (tab_.isActive) {
        // A radius of 10 is half the height of 20, which makes the ends fully round.
        const QRectF pill(width() - 14 - chipWidth, (height() - 20) / 2.0, chipWidth, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, dark ? 0.22 : 0.14));
        painter.drawRoundedRect(pill, 10, 10);
        chipStyle.paint(painter, pill, chip, Qt::AlignCenter, false);
    }
}

}  // namespace tolvo
