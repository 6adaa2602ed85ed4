/*
 * Turns workspace records into what the dialogs show: role names, colors, short dates, a creation
 * order and the account-side record. The date and ordering functions share one ISO reader, and a
 * color or date that cannot be read falls back to a default or to the raw text.
 */
#include <QDateTime>
#include <QLocale>
#include <algorithm>

#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"

namespace tolvo {

QString workspaceRoleLabel(WorkspaceRole role) {
    switch (role) {
        case WorkspaceRole::owner:
            return QStringLiteral("Owner");
        case WorkspaceRole::manager:
            return QStringLiteral("Manager");
        case WorkspaceRole::editor:
            return QStringLiteral("Editor");
        case WorkspaceRole::viewer:
            return QStringLiteral("Viewer");
    }
    return QStringLiteral("Viewer");
}

QColor parseWorkspaceColor(const QString& text) {
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    bool ok = false;
    // Prefixing FF makes a six-digit color opaque: #0078D4 becomes FF0078D4. With eight digits the
    // mask below drops the prefix, so 800078D4 keeps its own alpha of 80. An empty text would
    // parse as FF, hence the isEmpty test.
    const quint64 value = (QStringLiteral("FF") + hex).toULongLong(&ok, 16);
    if (!ok || hex.isEmpty()) return QColor(0x00, 0x78, 0xD4);
    const auto bits = static_cast<quint32>(value & 0xFFFFFFFFu);
    return QColor::fromRgba(bits);
}

namespace {

std::optional<QDateTime> readIso(const QString& iso) {
    auto t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(iso, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t;
}

}  // namespace

QString formatWorkspaceDate(const QString& iso) {
    const auto t = readIso(iso);
    // Unreadable text comes back unchanged; 2024-03-05T23:30:00Z gives Mar 5, 2024.
    if (!t) return iso;
    // The date as written, whatever the time zone of this machine.
    return QLocale(QLocale::English).toString(t->date(), QStringLiteral("MMM d, yyyy"));
}

// Copies field by field, so a field added to both records reaches the account side only if it is
// assigned here.
AccountWorkspace accountWorkspaceOf(const Workspace& w) {
    AccountWorkspace a;
    a.id = w.id;
    a.name = w.name;
    a.description = w.description;
    a.orgId = w.orgId;
    a.userId = w.userId;
    a.ownerOrgName = w.ownerOrgName;
    a.workspaceType = w.workspaceType;
    a.myRole = w.myRole;
    a.themeColor = w.themeColor;
    a.memberCount = w.memberCount;
    a.conflictResolutionMode = w.conflictResolutionMode;
    a.createdAt = w.createdAt;
    a.updatedAt = w.updatedAt;
    a.encryptionStatus = w.encryptionStatus;
    a.syncMode = w.syncMode;
    return a;
}

std::vector<Workspace> workspacesInCreationOrder(std::vector<Workspace> workspaces) {
    std::stable_sort(workspaces.begin(), workspaces.end(), [](const Workspace& a, const Workspace& b) {
        const auto ta = readIso(QString::fromStdString(a.createdAt));
        const auto tb = readIso(QString::fromStdString(b.createdAt));
        if (ta && tb) return *ta < *tb;
        return a.name < b.name;
    });
    return workspaces;
}

}  // namespace tolvo
