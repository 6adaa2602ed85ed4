#pragma once

#include <QString>
#include <string>

#include "model/request_data.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {

// The name proposed for a request about to be placed in a collection: the method and the last
// path segment or host of its URL, or a shortened URL, or "<method> Request" for an empty URL.
std::string suggestedRequestName(const RequestData& draft);

// The small notices of the save flow: an icon and a title, one paragraph, one OK button.
class SaveNoticeDialog : public ContentDialog {
public:
    enum class Kind { warning, error };
    SaveNoticeDialog(Kind kind, const QString& title, const QString& body, QWidget* parent);

    // Returns when the notice has been closed.
    static void present(QWidget* parent, Kind kind, const QString& title, const QString& body);

    static QString cannotSaveTitle() { return QStringLiteral("Cannot Save"); }
    static QString viewerTitle() { return QStringLiteral("Viewer Access"); }
    static QString errorTitle() { return QStringLiteral("Save Error"); }
};

}  // namespace tolvo
