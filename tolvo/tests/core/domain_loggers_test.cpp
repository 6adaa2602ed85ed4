/*
 * Checks the exact record that each domain logger call produces, since the category, component,
 * function name, level and metadata keys are fixed inside the loggers. Each test builds a table of
 * calls with their expected text and hands it to check(), which runs them one by one against the
 * recording sink. Metadata is compared as text, so the order of its keys is part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/logging/auth_logger.h"
#include "core/logging/collection_logger.h"
#include "core/logging/cookie_logger.h"
#include "core/logging/encryption_logger.h"
#include "core/logging/environment_logger.h"
#include "core/logging/notification_logger.h"
#include "core/logging/request_logger.h"
#include "core/logging/sync_logger.h"
#include "core/logging/tab_logger.h"
#include "testing_log_destination.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

struct Case {
    // Wrapped in a lambda so that the logger runs inside check(), after the sink has been cleared,
    // and not while the table is being built.
    std::function<void()> call;
    std::string expected;  // category|component|function|level|message|metadata
};

class DomainLoggersTest : public RecordingDestinationTest {
protected:
    // Clearing before each call means a record can only come from the case at hand. A wrong number
    // of records ends check() at once, because calls[0] might not exist, and the remaining cases
    // are skipped; a wrong text is reported and the loop goes on.
    void check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            sink->calls.clear();
            c.call();
            ASSERT_EQ(sink->calls.size(), 1u) << c.expected;
            EXPECT_EQ(sink->calls[0].describe(), c.expected);
        }
    }
};

TEST_F(DomainLoggersTest, AuthLoggerEvents) {
    const auto& a = AuthLogger::shared();
    // Optional parts differ by method: logApiError leaves out an absent message and details, while
    // logLoginSuccess writes workspace_id even when none was given. The function field need not be
    // the method's name: logSignUpSuccess reports signUp, and the two cancel calls share a message
    // and differ only in cancelOAuth and cancelFlow.
    check({
        {[&] { a.logApiError("timeout"); }, R"(security|Auth|handleDioError|error|Auth API error|{"type":"timeout"})"},
        {[&] { a.logApiError("bad", "Wrong", "x"); },
         R"(security|Auth|handleDioError|error|Auth API error|{"type":"bad","message":"Wrong","details":"x"})"},
        {[&] { a.logLoginSuccess("42"); },
         R"(security|Auth|logLoginSuccess|info|Login successful|{"user_id":"42","workspace_id":""})"},
        {[&] { a.logSignUpSuccess(); },
         R"(security|Auth|signUp|info|Sign up successful|{"verification_required":false})"},
        {[&] { a.logOAuthCancelled(); }, "security|Auth|cancelOAuth|info|OAuth flow cancelled|-"},
        {[&] { a.logOAuthFlowCancelled(); }, "security|Auth|cancelFlow|info|OAuth flow cancelled|-"},
        {[&] {
             // An entry from the caller wins over the argument of the same name: app_started is
             // replaced by override. The key state keeps its place in front, and mode follows it.
             a.logAuthStateChange("app_started", LogMetadata{{"state", "override"}, {"mode", "local"}});
         },
         R"(security|Auth|logAuthStateChange|info|Auth state changed|{"state":"override","mode":"local"})"},
        {[&] { a.logTokenReadError("refresh token", LogError("locked")); },
         R"(security|Auth|getToken|warn|Failed to read refresh token|{"error":"locked"})"},
        {[&] { a.logPasswordChangeError("weak", LogError("rejected")); },
         R"(security|Auth|changePassword|error|Password change failed|{"error_type":"weak","error":"rejected"})"},
        {[&] { a.logDeepLinkCallbackMissing("magic link"); },
         "security|Auth|handleDeepLink|warn|No magic link callback registered|-"},
    });
}

TEST_F(DomainLoggersTest, CollectionAndTabLoggerEvents) {
    const auto& c = CollectionLogger::shared();
    const auto& t = TabLogger::shared();
    // A workspace change without a previous workspace leaves from_workspace_id out instead of
    // writing null. When a stack text is given, it is joined to the error after a line break,
    // which shows as \n in the JSON text. A selection action without details has the empty map
    // "{}", not "-".
    check({
        {[&] {
             // The ids are written as one string, "[1, 2]", not as a JSON array, with their number
             // beside them. An empty list is still logged, with count 0.
             c.logNodeDeleted({1, 2});
         },
         R"(data|Collection|logNodeDeleted|debug|Deleted nodes|{"node_ids":"[1, 2]","count":2})"},
        {[&] { c.logNodeDeleted({}); },
         R"(data|Collection|logNodeDeleted|debug|Deleted nodes|{"node_ids":"[]","count":0})"},
        {[&] { c.logSelectionBlocAction("Creating folder"); },
         "data|Collection|CollectionSelectionBloc|debug|Creating folder|{}"},
        {[&] { c.logSelectionBlocError("createFolder", LogError("boom"), "#0 main"); },
         R"(data|Collection|CollectionSelectionBloc|error|Selection dialog operation failed|{"operation":"createFolder","error":"boom\n#0 main"})"},
        {[&] { c.logBlocError("_onRenameNode", LogError("x")); },
         R"(data|Collection|_onRenameNode|error|BLoC handler error|{"error":"x"})"},
        {[&] { t.logWorkspaceChange(std::nullopt, 7); },
         R"(ui|Tab|logWorkspaceChange|info|Workspace switching|{"to_workspace_id":7})"},
        {[&] { t.logWorkspaceChange(6, 7); },
         R"(ui|Tab|logWorkspaceChange|info|Workspace switching|{"from_workspace_id":6,"to_workspace_id":7})"},
        {[&] { t.logTabClose(3); }, R"(ui|Tab|logTabClose|debug|Tab close requested|{"tab_id":3})"},
    });
}

TEST_F(DomainLoggersTest, EnvironmentAndSyncLoggerEvents) {
    const auto& e = EnvironmentLogger::shared();
    const auto& s = SyncLogger::shared();
    // Durations are cut down to whole milliseconds, not rounded: 1999 microseconds gives 1. The
    // flag of logEnvironmentUpserted selects the action text, inserted for true and updated for
    // false, under the same message.
    check({
        {[&] { e.logActiveEnvironmentSet(5); },
         R"(config|Environment|logActiveEnvironmentSet|info|Active environment set|{"workspace_id":5})"},
        {[&] { e.logEnvironmentUpserted(9, true); },
         R"(config|Environment|logEnvironmentUpserted|debug|Environment upserted|{"environment_id":9,"action":"inserted"})"},
        {[&] { e.logEnvironmentUpserted(9, false); },
         R"(config|Environment|logEnvironmentUpserted|debug|Environment upserted|{"environment_id":9,"action":"updated"})"},
        {[&] { e.logSyncCompleted("ok", std::chrono::microseconds(1999)); },
         R"(config|Environment|logSyncCompleted|info|Sync completed|{"summary":"ok","duration_ms":1})"},
        {[&] { e.logOfflineOperation("create", "variable", 4); },
         R"(config|Environment|logOfflineOperation|debug|Offline operation|{"operation":"create","entity":"variable","entity_id":4})"},
        {[&] { s.logBlocWarning("slow"); }, "operations|Sync|syncBloc|warn|slow|-"},
        {[&] { s.logCircuitBreakerWarning("open", LogError("5 failures")); },
         R"(operations|Sync|circuitBreaker|warn|open|{"error":"5 failures"})"},
        {[&] {
             // The caller's entries come first and the error is added after them. A missing error
             // is written here as the text "null", whereas logBlocWarning without one has no
             // metadata at all.
             s.logRetryDebug("retrying", std::nullopt, LogMetadata{{"attempt", 2}});
         },
         R"(operations|Sync|retryManager|debug|retrying|{"attempt":2,"error":"null"})"},
        {[&] { s.logSyncComplete(3); },
         R"(operations|Sync|logSyncComplete|info|Sync completed|{"workspace_id":3,"pushed":0,"pulled":0,"duration_ms":0})"},
    });
}

TEST_F(DomainLoggersTest, CookieEncryptionNotificationAndRequestLoggerEvents) {
    const auto& k = CookieLogger::shared();
    const auto& n = EncryptionLogger::shared();
    // The last argument of logKeyRecovery changes both level and message, error for false and info
    // for true, while the metadata stays the same. Cookie metadata uses camel case keys such as
    // workspaceId, unlike the workspace_id of the encryption records. The notification logger
    // takes its function field from the caller, here _onLoad.
    check({
        {[&] { k.logFetch(); }, "network|Cookie|fetchCookies|info|Cookie fetch|{}"},
        {[&] { k.logFetch(2, 10); }, R"(network|Cookie|fetchCookies|info|Cookie fetch|{"workspaceId":2,"count":10})"},
        {[&] {
             // The caller passes only the running tasks; the logger puts a status in front of
             // them, "warning" in this case.
             k.logHealthCheck(LogMetadata{{"tasksStillRunning", 2}});
         },
         R"(network|Cookie|logHealthCheck|info|Cookie health check|{"status":"warning","tasksStillRunning":2})"},
        {[&] { n.logKeyRecovery("workspace", 8, false); },
         R"(encryption|EncryptionHealth|logKeyRecovery|error|Key recovery failed|{"key_type":"workspace","workspace_id":8})"},
        {[&] { n.logKeyRecovery("workspace", 8, true); },
         R"(encryption|EncryptionHealth|logKeyRecovery|info|Key recovery successful|{"key_type":"workspace","workspace_id":8})"},
        {[&] { n.logDecryptionFailure(LogError("bad tag")); },
         R"(encryption|EncryptionHealth|logDecryptionFailure|error|Decryption failed|{"error":"bad tag"})"},
        {[&] { NotificationLogger::shared().logWarning("stale", "_onLoad"); }, "ui|Notification|_onLoad|warn|stale|-"},
        {[&] { RequestLogger::shared().logNetworkError("DNS", LogError("no host")); },
         R"(network|Request|logNetworkError|error|Network error|{"detail":"DNS","error":"no host"})"},
    });
}

}  // namespace
}  // namespace tolvo
