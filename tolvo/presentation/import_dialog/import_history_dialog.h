#pragma once

// "Import History": the imports recorded by the import dialog, newest first, each with its files,
// their formats, what they brought in and why a file failed.

#include <QPointer>
#include <functional>
#include <vector>

#include "presentation/import_dialog/import_history_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"

class QVBoxLayout;

namespace tolvo {

class ImportHistoryDialog : public ContentDialog {
public:
    ImportHistoryDialog(ImportHistoryReader read, QWidget* parent);
    using ContentDialog::show;
    static void show(QWidget* context, ImportHistoryReader read);

    ImportHistoryBloc& bloc() { return *bloc_; }
    // One line per shown file: "name · format · what it brought in" or "name · format · the error".
    QStringList shownFileLines() const;
    // "When · N of M files imported" of each shown entry.
    QStringList shownHeadings() const;

    static QString fileLine(const Json& file);
    static QString heading(const ImportHistoryEntry& entry);

private:
    void render();

    ImportHistoryBloc* bloc_;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// The collections section's header control that opens the import history over its window.
class ImportHistoryButton : public Themed<GlyphButton> {
public:
    ImportHistoryButton(ImportHistoryReader read, QWidget* parent = nullptr);

protected:
    void onThemeChanged() override { render(); }

private:
    void render();
    ImportHistoryReader read_;
};

}  // namespace tolvo
