#pragma once

// The one dialog through which outside material comes into the open workspace: files on its
// "File Import" tab (analysed by tolvo-cli analyze, then converted and written), and a pasted
// cURL command on its "cURL Import" tab (parsed by tolvo-cli parse-curl).

#include <QLabel>
#include <QStackedWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/timer.h"
#include "model/request_data.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "services/import/file_import.h"

namespace tolvo {

enum class ImportTabType { file, curl };

struct ImportCollectionChoice {
    std::int64_t id = -1;  // -1: a standalone request
    QString name;
};

struct ImportDialogServices {
    FileImportServices import;
    TimerFactory* timers = nullptr;
    // Owner, manager or editor of the workspace.
    bool canEdit = false;
    std::vector<ImportCollectionChoice> collections;
    OpenFilesDialog openFiles;                          // none: the platform's (also for cURL files)
    std::function<std::optional<QString>()> clipboard;  // none: the system clipboard
    // After at least one imported file: sync, tree refresh, environment sync.
    std::function<Future<void>(bool collections, bool environments)> afterImport;
    std::function<void(const InfoBarNotice&)> notify;
    // "Overwrite existing items?"; none: the kit's action dialog.
    std::function<bool(const QString& message)> confirmOverwrite;
    // Creates the request from a cURL command (in a collection, or standalone with -1).
    std::function<void(const QString& name, std::int64_t collectionId, const RequestData& request)> addCurlRequest;
    std::function<void(const std::string& cookies, const std::string& url)> persistCookies;
};

class UnifiedImportDialog : public ContentDialog {
public:
    UnifiedImportDialog(std::int64_t workspaceId, ImportDialogServices services, ImportTabType initialTab,
                        QWidget* parent);
    ~UnifiedImportDialog() override;
    using ContentDialog::show;
    static void show(QWidget* context, std::int64_t workspaceId, ImportDialogServices services,
                     ImportTabType initialTab = ImportTabType::file);

    ImportTabType currentTab() const { return tab_; }
    void selectTab(ImportTabType tab);
    // As the file area does: replaces the chosen files and analyses them.
    void chooseFiles(const std::vector<PickedFile>& files);
    void addMoreFiles();
    void removeFile(int index);
    void startImport();
    // "Browse File": a command read from a text file.
    void browseCurlFile();
    void clearCurlFile();
    std::optional<QString> curlFileName() const { return curlFile_; }
    const std::vector<ImportFileRef>& selectedFiles() const { return files_; }
    const std::vector<ImportFileInfo>& analyses() const { return infos_; }
    bool isAnalyzing() const { return analyzing_; }
    bool isImporting() const { return importing_; }
    double progress() const { return progress_; }
    std::optional<QString> errorText() const { return error_; }
    QWidget* actionRow() const { return actions_; }

    // cURL tab.
    void setCurlText(const QString& text);
    void pasteFromClipboard();
    void proceedToCurlConfiguration();
    void backToCurlPaste();
    void importCurl();
    bool isValidatingCurl() const { return validating_; }
    bool curlConfiguring() const { return configuring_; }
    const std::vector<QString>& curlErrors() const { return curlErrors_; }
    std::optional<RequestData> parsedCurl() const { return parsed_; }
    QString curlRequestName() const { return requestName_; }
    void setCurlRequestName(const QString& name);
    void setCurlTarget(std::int64_t collectionId) { target_ = collectionId; }

    static QString prettyFormatName(const std::string& formatDetected);
    static QString entitiesSummary(const EntityCounts& counts);
    static QString conflictSummary(const ConflictResult& conflicts);
    static QString proposedRequestName(const RequestData& request);

private:
    void rebuild();
    QWidget* fileTab();
    QWidget* curlTab();
    QWidget* fileCard(int index);
    void rebuildActions();
    void analyze();
    void validateCurl();
    bool confirmOverwriteIfNeeded();
    void finishImport(const FileImportOutcome& outcome);

    std::int64_t workspaceId_;
    ImportDialogServices services_;
    std::unique_ptr<FileImport> import_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ImportTabType tab_;
    std::vector<ImportFileRef> files_;
    std::vector<ImportFileInfo> infos_;
    bool picking_ = false;
    bool analyzing_ = false;
    bool importing_ = false;
    bool syncing_ = false;
    double progress_ = 0;
    QString progressMessage_;
    ImportResourceType currentType_ = ImportResourceType::unknown;
    std::optional<QString> error_;

    QString curlText_;
    std::optional<QString> curlFile_;  // the name of the file the command came from
    bool curlFileLoading_ = false;
    QString lastValidated_;
    std::vector<QString> curlErrors_;
    std::optional<RequestData> parsed_;
    std::string cookies_;
    bool validating_ = false;
    int validationRun_ = 0;
    bool configuring_ = false;
    bool curlImporting_ = false;
    QString requestName_;
    std::int64_t target_ = -1;
    std::unique_ptr<Timer> debounce_;

    QStackedWidget* pages_ = nullptr;
    QWidget* actions_ = nullptr;
    TextFieldWidget* curlField_ = nullptr;
};

}  // namespace tolvo
