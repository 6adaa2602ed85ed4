#pragma once

#include "services/cookies/cookie_export_service.h"
#include "services/cookies/cookie_import_service.h"
#include "services/cookies/cookie_statistics_service.h"

#include <QObject>

#include <memory>
#include <variant>

namespace tolvo {

struct LoadCookieStatistics {
    std::int64_t workspaceId = 0;
};
struct ImportCookiesFromFile {
    std::string filePath;
    std::int64_t workspaceId = 0;
    CookieImportFormat format = CookieImportFormat::autoDetect;
};
struct ImportCookiesFromText {
    std::string content;
    std::int64_t workspaceId = 0;
    CookieImportFormat format = CookieImportFormat::autoDetect;
};
struct ExportCookiesToFile {
    std::string filePath;
    std::int64_t workspaceId = 0;
    CookieExportFormat format = CookieExportFormat::json;
};
struct ExportCookiesToClipboard {
    std::int64_t workspaceId = 0;
    CookieExportFormat format = CookieExportFormat::json;
};
using CookieDialogEvent = std::variant<LoadCookieStatistics, ImportCookiesFromFile, ImportCookiesFromText,
                                       ExportCookiesToFile, ExportCookiesToClipboard>;

struct CookieDialogInitial {};
struct CookieStatisticsLoading {};
struct CookieStatisticsLoaded {
    QuickStats stats;
};
struct CookieImportInProgress {
    std::string message;
};
struct CookieImportCompleted {
    CookieImportResult result;
};
struct CookieExportInProgress {
    std::string message;
};
struct CookieExportCompleted {
    CookieExportResult result;
    bool toClipboard = false;
};
struct CookieDialogError {
    std::string message;
    std::string details;
};
using CookieDialogState =
    std::variant<CookieDialogInitial, CookieStatisticsLoading, CookieStatisticsLoaded, CookieImportInProgress,
                 CookieImportCompleted, CookieExportInProgress, CookieExportCompleted, CookieDialogError>;

// Where exported text goes for "copy to clipboard"; called on the UI thread, may throw.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;
    virtual void setText(const std::string& text) = 0;
};

// The application clipboard (needs a QGuiApplication).
class SystemClipboardWriter : public ClipboardWriter {
public:
    void setText(const std::string& text) override;
};

// Runs the statistics, import and export of the cookie import and export dialog.
class CookieDialogBloc : public QObject {
    Q_OBJECT
public:
    CookieDialogBloc(std::shared_ptr<ICookieRepository> repository, std::shared_ptr<ClipboardWriter> clipboard,
                     QObject* parent = nullptr);

    void add(CookieDialogEvent event);
    const CookieDialogState& state() const { return state_; }

signals:
    void stateChanged(const tolvo::CookieDialogState& state);

private:
    void setState(CookieDialogState state);
    void onStatistics(const LoadCookieStatistics& e);
    void onImport(std::function<CookieImportResult()> run, std::string progress);
    void onExportToFile(const ExportCookiesToFile& e);
    void onExportToClipboard(const ExportCookiesToClipboard& e);

    std::shared_ptr<CookieImportService> importer_;
    std::shared_ptr<CookieExportService> exporter_;
    std::shared_ptr<CookieStatisticsService> statistics_;
    std::shared_ptr<ClipboardWriter> clipboard_;
    CookieDialogState state_;
};

}  // namespace tolvo
