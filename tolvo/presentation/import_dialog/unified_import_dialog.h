#pragma once

// The one dialog through which outside material comes into the open workspace: files on its
// "File Import" tab (analysed by tolvo-cli analyze, then converted and written), and a pasted
// cURL command on its "cURL Import" tab (parsed by tolvo-cli parse-curl).

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "model/request_data.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "services/import/file_import.h"

namespace tolvo {

class ChoiceStrip;

enum class ImportTabType { file, curl };

struct ImportCollectionChoice {
    static constexpr std::int64_t kStandalone = -1;
    std::int64_t id = kStandalone;
    QString name;
    bool operator==(const ImportCollectionChoice&) const = default;
};

using CollectionChoicesListener = std::function<void(std::vector<ImportCollectionChoice>)>;

struct ImportDialogServices {
    FileImportServices import;
    TimerFactory* timers = nullptr;
    // Owner, manager or editor of the workspace.
    bool canEdit = false;
    // The workspace's collections in the tree's order, and their list again each time the tree
    // reloads while the dialog is open (none: the list stays as given).
    std::vector<ImportCollectionChoice> collections;
    std::function<Subscription(CollectionChoicesListener)> watchCollections;
    OpenFilesDialog openFiles;                          // none: the platform's (also for cURL files)
    std::function<std::optional<QString>()> clipboard;  // none: the system clipboard
    // After at least one imported file: sync, tree refresh, environment sync.
    std::function<Future<void>(bool collections, bool environments)> afterImport;
    std::function<void(const InfoBarNotice&)> notify;
    // Makes the environment the workspace's active one when it has none; true when it did.
    std::function<bool(std::int64_t environmentId)> activateIfNoneActive;
    // "Overwrite existing items?"; none: the kit's action dialog.
    std::function<bool(const QString& message)> confirmOverwrite;
    // Stores a cURL command's request in a collection: `onCreated` hears the new node's id,
    // `onFailed` why it was not stored.
    std::function<void(const QString& name, std::int64_t collectionId, const RequestData& request,
                       std::function<void(std::int64_t nodeId)> onCreated,
                       std::function<void(const std::string& message)> onFailed)>
        addCurlRequest;
    // Opens the imported request's tab: the stored node, or without one a new unsaved request.
    std::function<void(const QString& name, std::optional<std::int64_t> nodeId, const RequestData& request)>
        openRequestTab;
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
    QString progressMessage() const { return progressMessage_; }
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
    void setCurlTarget(std::int64_t collectionId);
    std::int64_t curlTarget() const { return target_; }
    bool isImportingCurl() const { return curlImporting_; }
    std::optional<QString> curlImportError() const { return curlError_; }
    const std::vector<ImportCollectionChoice>& collectionChoices() const { return services_.collections; }

    static QString prettyFormatName(const std::string& formatDetected);
    static QString entitiesSummary(const EntityCounts& counts);
    // What the file's requests change in how they connect, before anything is stored.
    static QString transportSummary(const std::vector<TransportChange>& changes);
    static QString conflictSummary(const ConflictResult& conflicts);
    static QString proposedRequestName(const RequestData& request);

private:
    void rebuild();
    void focusReplacement();
    bool awaitingFocus_ = false;
    QPointer<QWidget> focusAside_;
    QWidget* fileTab();
    QWidget* curlTab();
    QWidget* fileCard(int index);
    void rebuildActions();
    void analyze();
    void validateCurl();
    bool confirmOverwriteIfNeeded();
    void after(std::chrono::milliseconds pause, std::function<void()> next);
    void showEntitiesRead(int taken);
    void finishImport(const FileImportOutcome& outcome);
    void concludeImport(const FileImportOutcome& outcome);
    void endImport();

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
    QString fileMessage_;   // "Importing <name>..." of the file being imported
    int fileEntities_ = 0;  // what its analysis counted
    std::chrono::steady_clock::time_point lastCount_{};
    std::unique_ptr<Timer> pause_;
    PreparedImport prepared_;  // the import's first steps, begun at the press
    int shownWidth_ = 0;       // of the progress bar's fill, where its next move starts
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
    std::optional<QString> curlError_;  // a cURL file that did not read, or an import that failed
    QString requestName_;
    std::int64_t target_ = ImportCollectionChoice::kStandalone;
    std::unique_ptr<Timer> debounce_;
    std::unique_ptr<Timer> focusName_;
    Subscription collectionsWatch_;

    ChoiceStrip* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* actions_ = nullptr;
    TextFieldWidget* curlField_ = nullptr;
    TextFieldWidget* curlNameField_ = nullptr;
};

}  // namespace tolvo
