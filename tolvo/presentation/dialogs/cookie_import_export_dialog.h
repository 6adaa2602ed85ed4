#pragma once

#include <QLabel>
#include <QStackedWidget>
#include <optional>

#include "presentation/dialogs/choice_strip.h"
#include "presentation/dialogs/cookie_dialog_services.h"
#include "presentation/dialogs/file_picker_service.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

// Moves one workspace's cookies in (a file or pasted text, JSON or Netscape) and out (the
// clipboard or a file). Its own state holder does the work; success shows after it closes.
class CookieImportExportDialog : public ContentDialog {
public:
    CookieImportExportDialog(std::int64_t workspaceId, const CookieDialogServices& services, QWidget* parent);
    ~CookieImportExportDialog() override;
    using ContentDialog::show;  // the widget's own show, beside the modal one
    static void show(QWidget* context, std::int64_t workspaceId, const CookieDialogServices& services);

    CookieDialogBloc& bloc() const { return *bloc_; }
    int selectedTab() const { return tab_; }
    CookieImportFormat importFormat() const { return importFormat_; }
    CookieExportFormat exportFormat() const { return exportFormat_; }
    const QuickStats& statistics() const { return stats_; }
    bool isImporting() const { return importing_; }
    bool isExporting() const { return exporting_; }
    bool canImport() const;

    ChoiceStrip* tabStrip() const { return tabs_; }
    ChoiceStrip* importFormatStrip() const { return importStrip_; }
    ChoiceStrip* exportFormatStrip() const { return exportStrip_; }
    ButtonWidget* chooseFileButton() const { return chooseFile_; }
    QString fileCaption() const { return fileName_->text(); }
    TextFieldWidget* pasteField() const { return paste_; }
    ButtonWidget* copyButton() const { return copy_; }
    ButtonWidget* importButton() const { return import_; }
    ButtonWidget* exportButton() const { return export_; }
    // The four counts as shown: text and colour.
    QLabel* countLabel(int index) const { return counts_.at(index); }

    void chooseFile();
    void startImport();
    void startExport();
    void copyToClipboard();

private:
    QWidget* buildImportTab(QWidget* parent);
    QWidget* buildExportTab(QWidget* parent);
    void selectTab(int index);
    void onState(const CookieDialogState& state);
    void showError(const QString& title, const QString& message);
    void finishWithSuccess(const QString& title, const QString& message);
    void refresh();

    std::int64_t workspaceId_;
    CookieDialogServices services_;
    CookieDialogBloc* bloc_;
    std::shared_ptr<FilePickerService> filePicker_;
    int tab_ = 0;
    CookieImportFormat importFormat_ = CookieImportFormat::autoDetect;
    std::optional<QString> filePath_;
    bool importing_ = false;
    CookieExportFormat exportFormat_ = CookieExportFormat::json;
    QuickStats stats_{};
    bool exporting_ = false;
    bool finished_ = false;

    ChoiceStrip* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    ChoiceStrip* importStrip_ = nullptr;
    ChoiceStrip* exportStrip_ = nullptr;
    ButtonWidget* chooseFile_ = nullptr;
    QLabel* fileName_ = nullptr;
    TextFieldWidget* paste_ = nullptr;
    std::vector<QLabel*> counts_;
    ButtonWidget* copy_ = nullptr;
    ButtonWidget* import_ = nullptr;
    ButtonWidget* export_ = nullptr;
};

}  // namespace tolvo
