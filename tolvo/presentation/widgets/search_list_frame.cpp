/*
 * Builds the body of a search dialog, styles it and keeps a chosen row in view.
 * `buildSearchListFrame` stacks the title bar, search field, divider, list and caption in one
 * column and returns pointers to the pieces the caller goes on to use. The list starts without
 * rows and the caption without text. Colours for the caption and scroll bar come from
 * `styleSearchList`, which takes the finished frame and can be run again with another colour.
 */
#include "presentation/widgets/search_list_frame.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/layout_controls.h"

namespace tolvo {

SearchListFrame buildSearchListFrame(ContentDialog& dialog, const SearchListNames& names, TextFieldProps field) {
    SearchListFrame frame;
    auto* body = new QWidget(&dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new DialogTitleBar(
        names.title, [&dialog] { dialog.reject(); }, nullptr, body);
    title->setObjectName(names.titleBar);
    title->closeButton()->setObjectName(QStringLiteral("closeButton"));
    title->closeButton()->setAccessibleName(QStringLiteral("Close"));
    title->closeButton()->setToolTip(QStringLiteral("Close"));
    column->addWidget(title);

    auto* searchArea = new QWidget(body);
    auto* searchRow = new QVBoxLayout(searchArea);
    searchRow->setContentsMargins(16, 12, 16, 12);
    frame.search = new TextFieldWidget(std::move(field), searchArea);
    frame.search->setObjectName(names.field);
    frame.search->lineEdit()->setObjectName(names.box);
    frame.search->lineEdit()->setAccessibleName(names.boxLabel);
    searchRow->addWidget(frame.search);
    column->addWidget(searchArea);

    // The shade is picked once, from the theme at build time; `styleSearchList` doesn't touch the
    // divider.
    auto* divider = new DividerWidget(pick(themeManagerOf(&dialog).isDark(), 0xFF3A3A3A, 0xFFE1DFDD), body);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    frame.scroll = new QScrollArea(body);
    // The list takes no focus by Tab or click, so scrolling with the mouse doesn't pull the
    // keyboard away from the search box.
    frame.scroll->setFocusPolicy(Qt::NoFocus);
    frame.scroll->setObjectName(names.list);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    // Lets the rows' host follow the viewport's width and grow with the rows put in its column.
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.scroll->viewport()->setAutoFillBackground(false);
    frame.rowsHost = new QWidget(frame.scroll);
    frame.rowsColumn = new QVBoxLayout(frame.rowsHost);
    // Zero margins and spacing matter to `scrollRowIntoView`, which finds a row by multiplying its
    // index by the row height.
    frame.rowsColumn->setContentsMargins(0, 0, 0, 0);
    frame.rowsColumn->setSpacing(0);
    frame.scroll->setWidget(frame.rowsHost);
    frame.rowsHost->setAutoFillBackground(false);  // setWidget turns it on; the panel shows through
    column->addWidget(frame.scroll);

    frame.caption = new TextLabel(QString(), body);
    frame.caption->setObjectName(names.caption);
    frame.caption->setAlignment(Qt::AlignCenter);
    frame.caption->setFixedHeight(64);
    column->addWidget(frame.caption);
    column->addSpacing(6);

    dialog.setContent(body);
    // Watched once it sits in the dialog: moving it there restyles it under the panel's rules.
    frame.search->lineEdit()->installEventFilter(&dialog);
    // The struct holds plain pointers and owns nothing; they are good only as long as the widgets
    // live.
    return frame;
}

// Works by arithmetic alone, so the rows must all be `rowHeight` high. With rows of 40 in a
// viewport of 200 scrolled to 0, index 6 ends at 280 and the bar moves to 80; index 1 then starts
// at 40, above the view, and the bar moves to 40. A row already in full view moves nothing. The
// bar clamps values to its range, so that range must already cover the rows.
void scrollRowIntoView(QScrollArea* scroll, int index, int rowHeight) {
    QScrollBar* bar = scroll->verticalScrollBar();
    const int viewport = scroll->viewport()->height();
    const int top = index * rowHeight;
    const int bottom = top + rowHeight;
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport)
        bar->setValue(bottom - viewport);
}

void styleSearchList(const SearchListFrame& frame, const QColor& muted) {
    frame.caption->setStyle(AppTextStyles::fluentCaption(themeManagerOf(frame.caption), muted));
    // The colour is written with its alpha (`HexArgb`); the default name format would drop it and
    // make the handle opaque.
    frame.scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(withOpacity(muted, 0.6).name(QColor::HexArgb)));
}

}  // namespace tolvo
