#pragma once

#include "services/cookies/cookie_export_service.h"
#include "services/cookies/cookie_import_service.h"
#include "services/cookies/cookie_statistics_service.h"

#include "presentation/bloc/bloc.h"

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

struct CookieDialogInitial {
    bool operator==(const CookieDialogInitial&) const = default;
};
struct CookieStatisticsLoading {
    bool operator==(const CookieStatisticsLoading&) const = default;
};
struct CookieStatisticsLoaded {
    QuickStats stats;
    bool operator==(const CookieStatisticsLoaded&) const = default;
};
struct CookieImportInProgress {
    std::string message;
    bool operator==(const CookieImportInProgress&) const = default;
};
struct CookieImportCompleted {
    CookieImportResult result;
    bool operator==(const CookieImportCompleted&) const = default;
};
struct CookieExportInProgress {
    std::string message;
    bool operator==(const CookieExportInProgress&) const = default;
};
struct CookieExportCompleted {
    CookieExportResult result;
    bool toClipboard = false;
    bool operator==(const CookieExportCompleted&) const = default;
};
struct CookieDialogError {
    std::string message;
    std::string details;
    bool operator==(const CookieDialogError&) const = default;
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
class CookieDialogBloc : public Bloc<CookieDialogBloc, CookieDialogEvent, CookieDialogState> {
public:
    CookieDialogBloc(std::shared_ptr<ICookieRepository> repository, std::shared_ptr<ClipboardWriter> clipboard,
                     QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadCookieStatistics& e);
    void on(const ImportCookiesFromFile& e);
    void on(const ImportCookiesFromText& e);
    void on(const ExportCookiesToFile& e);
    void on(const ExportCookiesToClipboard& e);
    void runImport(std::function<CookieImportResult()> run, std::string progress);

    std::shared_ptr<CookieImportService> importer_;
    std::shared_ptr<CookieExportService> exporter_;
    std::shared_ptr<CookieStatisticsService> statistics_;
    std::shared_ptr<ClipboardWriter> clipboard_;
};

}  // namespace tolvo
