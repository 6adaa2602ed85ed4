#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/cookies/cookie_import_export_model.h"
#include "presentation/widgets/layout_controls.h"

class QWidget;

namespace tolvo {

// The open and save dialogs of the cookie import and export. Never fails towards the caller:
// a failed dialog is logged and answers like a cancelled one.
class FilePickerService {
public:
    explicit FilePickerService(QWidget* parent = nullptr) : parent_(parent) {}
    virtual ~FilePickerService() = default;

    // One file with the extension json, txt, csv or cookies; empty when cancelled.
    virtual std::vector<PickedFile> pickImportFile();
    // The chosen full path, or nothing when cancelled.
    virtual std::optional<QString> saveExportFile(CookieExportFormat format, const QString& suggestedName);

private:
    QWidget* parent_;
};

}  // namespace tolvo
