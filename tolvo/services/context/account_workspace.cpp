/*
 * Builds account workspaces from a stored database row or from the fixed values of local mode,
 * with times as ISO text.
 */
#include "services/context/account_workspace.h"

#include <QDateTime>

namespace tolvo {

std::string isoLocalTime(std::int64_t secondsSinceEpoch) {
    // Whole seconds always end in ".000", and Qt writes no offset for local time, so the text does
    // not tell its zone.
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(Qt::ISODateWithMs).toStdString();
}

// The user id, owning organization's name and encryption status are not set here and stay empty.
AccountWorkspace AccountWorkspace::fromStoredRow(const db::Workspace& row) {
    AccountWorkspace w;
    w.id = row.id;
    w.name = row.name;
    w.description = row.description;
    w.orgId = row.orgId;
    w.workspaceType = row.workspaceType;
    w.myRole = row.role;
    w.themeColor = row.themeColor;
    w.memberCount = 0;
    w.conflictResolutionMode = std::string("merge");
    w.createdAt = isoLocalTime(row.createdAt.secondsSinceEpoch());
    w.updatedAt = isoLocalTime(row.updatedAt.secondsSinceEpoch());
    w.syncMode = std::string("cloud");
    return w;
}

AccountWorkspace AccountWorkspace::localWorkspace(const std::string& nowIso) {
    AccountWorkspace w;
    // A fixed id, so every call describes the same workspace.
    w.id = 1;
    w.name = "My Workspace";
    w.description = std::string("Default workspace");
    w.workspaceType = std::string("non-shared");
    w.myRole = std::string("owner");
    w.memberCount = 1;
    w.createdAt = nowIso;
    w.updatedAt = nowIso;
    w.syncMode = std::string("cloud");
    return w;
}

}  // namespace tolvo
