#pragma once

#include "data/table.h"

namespace tolvo::db {

// The cookie jar of each workspace.
struct Cooky {
    std::int64_t id = 0;
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    bool secure = false;
    bool httpOnly = false;
    std::optional<std::string> sameSite;
    std::optional<DateTime> expires;
    std::optional<std::int64_t> maxAge;
    bool sessionCookie = false;
    bool enabled = false;
    std::optional<std::string> comment;
    std::int64_t workspaceId = 0;
    std::string source;
    std::int64_t version = 0;
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> lastSyncedAt;
    std::optional<std::string> lastSyncedSnapshot;
    std::optional<DateTime> deletedAt;
    DateTime createdAt;
    DateTime updatedAt;

    bool operator==(const Cooky&) const = default;
};

struct CookiesCompanion {
    Value<std::int64_t> id;
    Value<std::string> name;
    Value<std::string> value;
    Value<std::string> domain;
    Value<std::string> path;
    Value<bool> secure;
    Value<bool> httpOnly;
    Value<std::optional<std::string>> sameSite;
    Value<std::optional<DateTime>> expires;
    Value<std::optional<std::int64_t>> maxAge;
    Value<bool> sessionCookie;
    Value<bool> enabled;
    Value<std::optional<std::string>> comment;
    Value<std::int64_t> workspaceId;
    Value<std::string> source;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<std::string>> lastSyncedSnapshot;
    Value<std::optional<DateTime>> deletedAt;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;

    bool operator==(const CookiesCompanion&) const = default;
};

struct CookiesTable : TableBase<CookiesTable, Cooky, CookiesCompanion> {
    static constexpr std::string_view name = "cookies";
    static constexpr std::string_view rowName = "Cooky";
    static constexpr std::string_view companionName = "CookiesCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() {
        return {{"name", "domain", "path", "workspace_id"}};
    }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &Cooky::id, &CookiesCompanion::id),
            column("name", "name", &Cooky::name, &CookiesCompanion::name),
            column("value", "value", &Cooky::value, &CookiesCompanion::value),
            column("domain", "domain", &Cooky::domain, &CookiesCompanion::domain),
            column("path", "path", &Cooky::path, &CookiesCompanion::path, withDefault(textDefault("/"))),
            column("secure", "secure", &Cooky::secure, &CookiesCompanion::secure, withDefault(boolDefault(false))),
            column("http_only", "httpOnly", &Cooky::httpOnly, &CookiesCompanion::httpOnly,
                   withDefault(boolDefault(false))),
            column("same_site", "sameSite", &Cooky::sameSite, &CookiesCompanion::sameSite),
            column("expires", "expires", &Cooky::expires, &CookiesCompanion::expires),
            column("max_age", "maxAge", &Cooky::maxAge, &CookiesCompanion::maxAge),
            column("session_cookie", "sessionCookie", &Cooky::sessionCookie, &CookiesCompanion::sessionCookie,
                   withDefault(boolDefault(false))),
            column("enabled", "enabled", &Cooky::enabled, &CookiesCompanion::enabled, withDefault(boolDefault(true))),
            column("comment", "comment", &Cooky::comment, &CookiesCompanion::comment),
            column("workspace_id", "workspaceId", &Cooky::workspaceId, &CookiesCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("source", "source", &Cooky::source, &CookiesCompanion::source, withDefault(textDefault("manual"))),
            column("version", "version", &Cooky::version, &CookiesCompanion::version, withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &Cooky::syncStatus, &CookiesCompanion::syncStatus,
                   withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &Cooky::pendingSyncOperation,
                   &CookiesCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("last_synced_at", "lastSyncedAt", &Cooky::lastSyncedAt, &CookiesCompanion::lastSyncedAt),
            column("last_synced_snapshot", "lastSyncedSnapshot", &Cooky::lastSyncedSnapshot,
                   &CookiesCompanion::lastSyncedSnapshot),
            column("deleted_at", "deletedAt", &Cooky::deletedAt, &CookiesCompanion::deletedAt),
            column("created_at", "createdAt", &Cooky::createdAt, &CookiesCompanion::createdAt),
            column("updated_at", "updatedAt", &Cooky::updatedAt, &CookiesCompanion::updatedAt));
        return all;
    }
};

}  // namespace tolvo::db
