#include "presentation/dialogs/file_picker_service.h"

#include <QFileInfo>
#include <exception>

#include "core/logging/app_logger.h"
#include "presentation/widgets/file_choosers.h"
#include "presentation/widgets/layout_controls.h"

namespace tolvo {
namespace {

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("ui", "FilePickerService");
    return log;
}

}  // namespace

std::vector<PickedFile> FilePickerService::pickImportFile() {
    try {
        const QString path = FileChoosers::openFile(parent_, QStringLiteral("cookieImportChooser"),
                                                    QStringLiteral("Select Cookie File to Import"),
                                                    QStringLiteral("Cookie files (*.json *.txt *.csv *.cookies)"));
        if (path.isEmpty()) return {};
        return {PickedFile{path, QFileInfo(path).fileName()}};
    } catch (const std::exception& e) {
        logger().warning("File picker error", {.function = "pickImportFile", .error = LogError(e)});
        return {};
    }
}

std::optional<QString> FilePickerService::saveExportFile(CookieExportFormat format, const QString& suggestedName) {
    try {
        const QString filter =
            format == CookieExportFormat::json ? QStringLiteral("JSON (*.json)") : QStringLiteral("Text (*.txt)");
        const QString path = FileChoosers::saveFile(parent_, QStringLiteral("cookieExportChooser"),
                                                    QStringLiteral("Save Cookie Export"), suggestedName, filter);
        if (path.isEmpty()) return std::nullopt;
        logger().debug("File saved to: " + path.toStdString(), {.function = "saveExportFile"});
        return path;
    } catch (const std::exception& e) {
        logger().warning("Save file error", {.function = "saveExportFile", .error = LogError(e)});
        return std::nullopt;
    }
}

}  // namespace tolvo
