#pragma once

#include <QColor>
#include <QString>

#include "presentation/widgets/text_inputs.h"

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tolvo {

class ContentDialog;
class TextLabel;

// The body of a quick search dialog: its own title bar, a search field, a divider, a scrolling
// list of rows and, under it, a caption for an empty list.
struct SearchListNames {
    QString title;     // of the title bar
    QString titleBar;  // object names, in order from the top
    QString field;     // the text field
    QString box;       // its line edit
    QString boxLabel;  // the line edit's accessible name
    QString list;      // the scroll area
    QString caption;   // the empty-list caption
};
struct SearchListFrame {
    TextFieldWidget* search = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* rowsHost = nullptr;
    QVBoxLayout* rowsColumn = nullptr;
    TextLabel* caption = nullptr;
};
// Builds the body into `dialog`; the dialog filters the keys of the search box. The title bar's
// close button rejects the dialog.
SearchListFrame buildSearchListFrame(ContentDialog& dialog, const SearchListNames& names, TextFieldProps field);

// Scrolls as little as it takes to show the row at `index` of rows `rowHeight` high.
void scrollRowIntoView(QScrollArea* scroll, int index, int rowHeight);
// The caption in `muted` and a thin scroll bar whose handle is `muted` at 60 %.
void styleSearchList(const SearchListFrame& frame, const QColor& muted);

}  // namespace tolvo
