#include "presentation/cookies/cookie_dialog_bloc.h"

#include "repository/cookies/cookie_text.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace tolvo {

void SystemClipboardWriter::setText(const std::string& text) {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw std::runtime_error("The clipboard is not available");
    clipboard->setText(QString::fromStdString(text));
}

CookieDialogBloc::CookieDialogBloc(std::shared_ptr<ICookieRepository> repository,
                                   std::shared_ptr<ClipboardWriter> clipboard, QObject* parent)
    : Bloc(CookieDialogInitial{}, parent),
      importer_(std::make_shared<CookieImportService>(repository)),
      exporter_(std::make_shared<CookieExportService>(repository)),
      statistics_(std::make_shared<CookieStatisticsService>(repository)),
      clipboard_(std::move(clipboard)) {}

void CookieDialogBloc::on(const ImportCookiesFromFile& e) {
    runImport([importer = importer_, e] { return importer->importFromFile(e.filePath, e.format, e.workspaceId); },
              "Reading file...");
}

void CookieDialogBloc::on(const ImportCookiesFromText& e) {
    runImport([importer = importer_, e] { return importer->importFromContent(e.content, e.format, e.workspaceId); },
              "Parsing cookies...");
}

void CookieDialogBloc::on(const LoadCookieStatistics& e) {
    emitState(CookieStatisticsLoading{});
    work([stats = statistics_, ws = e.workspaceId] { return stats->getQuickStats(ws); },
         [this](QuickStats stats) { emitState(CookieStatisticsLoaded{stats}); },
         [this](std::exception_ptr failure) {
             emitState(CookieDialogError{"Failed to load statistics", errorDetail(failure)});
         });
}

void CookieDialogBloc::runImport(std::function<CookieImportResult()> run, std::string progress) {
    emitState(CookieImportInProgress{std::move(progress)});
    work(
        std::move(run),
        [this](CookieImportResult result) {
            if (!result.errors.empty()) {
                return emitState(CookieDialogError{"Import failed", joinTexts(result.errors, "\n")});
            }
            emitState(CookieImportCompleted{std::move(result)});
        },
        [this](std::exception_ptr failure) {
            emitState(CookieDialogError{"Import error", errorDetail(failure)});
        });
}

void CookieDialogBloc::on(const ExportCookiesToFile& e) {
    emitState(CookieExportInProgress{"Exporting to file..."});
    work([exporter = exporter_, e] { return exporter->exportToFile(e.filePath, e.format, e.workspaceId); },
         [this](CookieExportResult result) {
             if (!result.success) return emitState(CookieDialogError{"Export failed", result.error.value_or("")});
             emitState(CookieExportCompleted{std::move(result), false});
         },
         [this](std::exception_ptr failure) {
             emitState(CookieDialogError{"Export error", errorDetail(failure)});
         });
}

void CookieDialogBloc::on(const ExportCookiesToClipboard& e) {
    emitState(CookieExportInProgress{"Copying to clipboard..."});
    work([exporter = exporter_, e] { return exporter->exportCookies(e.format, e.workspaceId); },
         [this](CookieExportResult result) {
             if (!result.success || !result.content)
                 return emitState(CookieDialogError{"Export failed", result.error.value_or("No content to export")});
             try {
                 clipboard_->setText(*result.content);
             } catch (...) {
                 return emitState(CookieDialogError{"Copy to clipboard failed", errorDetail(std::current_exception())});
             }
             emitState(CookieExportCompleted{std::move(result), true});
         },
         [this](std::exception_ptr failure) {
             emitState(CookieDialogError{"Copy to clipboard failed", errorDetail(failure)});
         });
}

}  // namespace tolvo
