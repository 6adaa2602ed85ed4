#include "presentation/cookies/cookie_dialog_bloc.h"

#include "presentation/cookies/bloc_work.h"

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
    : QObject(parent),
      importer_(std::make_shared<CookieImportService>(repository)),
      exporter_(std::make_shared<CookieExportService>(repository)),
      statistics_(std::make_shared<CookieStatisticsService>(repository)),
      clipboard_(std::move(clipboard)) {}

void CookieDialogBloc::setState(CookieDialogState state) {
    state_ = std::move(state);
    emit stateChanged(state_);
}

void CookieDialogBloc::add(CookieDialogEvent event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, LoadCookieStatistics>) onStatistics(e);
            if constexpr (std::is_same_v<E, ImportCookiesFromFile>)
                onImport(
                    [importer = importer_, e] { return importer->importFromFile(e.filePath, e.format, e.workspaceId); },
                    "Reading file...");
            if constexpr (std::is_same_v<E, ImportCookiesFromText>)
                onImport([importer = importer_,
                          e] { return importer->importFromContent(e.content, e.format, e.workspaceId); },
                         "Parsing cookies...");
            if constexpr (std::is_same_v<E, ExportCookiesToFile>) onExportToFile(e);
            if constexpr (std::is_same_v<E, ExportCookiesToClipboard>) onExportToClipboard(e);
        },
        event);
}

void CookieDialogBloc::onStatistics(const LoadCookieStatistics& e) {
    setState(CookieStatisticsLoading{});
    runBlocWork<QuickStats>(
        this, [stats = statistics_, ws = e.workspaceId] { return stats->getQuickStats(ws); },
        [this](std::optional<QuickStats> stats, std::exception_ptr failure) {
            if (failure) return setState(CookieDialogError{"Failed to load statistics", errorDetail(failure)});
            setState(CookieStatisticsLoaded{*stats});
        });
}

void CookieDialogBloc::onImport(std::function<CookieImportResult()> run, std::string progress) {
    setState(CookieImportInProgress{std::move(progress)});
    runBlocWork<CookieImportResult>(
        this, std::move(run), [this](std::optional<CookieImportResult> result, std::exception_ptr failure) {
            if (failure) return setState(CookieDialogError{"Import error", errorDetail(failure)});
            if (!result->errors.empty()) {
                return setState(CookieDialogError{"Import failed", joinTexts(result->errors, "\n")});
            }
            setState(CookieImportCompleted{std::move(*result)});
        });
}

void CookieDialogBloc::onExportToFile(const ExportCookiesToFile& e) {
    setState(CookieExportInProgress{"Exporting to file..."});
    runBlocWork<CookieExportResult>(
        this, [exporter = exporter_, e] { return exporter->exportToFile(e.filePath, e.format, e.workspaceId); },
        [this](std::optional<CookieExportResult> result, std::exception_ptr failure) {
            if (failure) return setState(CookieDialogError{"Export error", errorDetail(failure)});
            if (!result->success) return setState(CookieDialogError{"Export failed", result->error.value_or("")});
            setState(CookieExportCompleted{std::move(*result), false});
        });
}

void CookieDialogBloc::onExportToClipboard(const ExportCookiesToClipboard& e) {
    setState(CookieExportInProgress{"Copying to clipboard..."});
    runBlocWork<CookieExportResult>(
        this, [exporter = exporter_, e] { return exporter->exportCookies(e.format, e.workspaceId); },
        [this](std::optional<CookieExportResult> result, std::exception_ptr failure) {
            if (failure) return setState(CookieDialogError{"Copy to clipboard failed", errorDetail(failure)});
            if (!result->success || !result->content)
                return setState(CookieDialogError{"Export failed", result->error.value_or("No content to export")});
            try {
                clipboard_->setText(*result->content);
            } catch (...) {
                return setState(CookieDialogError{"Copy to clipboard failed", errorDetail(std::current_exception())});
            }
            setState(CookieExportCompleted{std::move(*result), true});
        });
}

}  // namespace tolvo
