// The MCP server's screens: the confirmation an agent's action asks for, and the AI activity.
#include <QCoreApplication>
#include <QMouseEvent>
#include <memory>

#include "core/timer.h"
#include "gallery.h"
#include "presentation/mcp/mcp_audit_log_view.h"
#include "presentation/mcp/mcp_confirm_dialog.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::gallery {
namespace {

// A paused timer source: the countdown stays where the sheet wants it.
class StillTimers : public TimerFactory {
public:
    std::unique_ptr<Timer> createTimer(TimerMode, std::function<void()>) override {
        struct Idle : Timer {
            void start(std::chrono::milliseconds) override {}
            void stop() override {}
            bool isActive() const override { return false; }
        };
        return std::make_unique<Idle>();
    }
};

QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

Sheet confirmSheet() {
    return {QStringLiteral("mcp_confirm_dialog"), [](QWidget*& grab) {
                static StillTimers timers;
                QWidget* window = backdrop(760, 560);
                auto* dialog = new McpConfirmDialog(
                    mcp::McpConfirmationRequest{.description =
                                                    "An AI assistant wants to send the saved request \"List orders\" "
                                                    "(GET {{host}}/orders) and read its response.",
                                                .title = "Send request",
                                                .toolName = "send_request",
                                                .timeoutSeconds = 60},
                    timers, window);
                dialog->show();
                pump(30);
                grab = dialog;
                return window;
            }};
}

// An audit table with a morning of agent activity on one collection.
struct GalleryAuditLog {
    testing::WorkspaceFixture fixture;
    std::shared_ptr<WorkspaceDatabase> db = fixture.open();
    std::shared_ptr<McpAuditRepository> repository =
        std::make_shared<McpAuditRepository>(fixedWorkspaceDatabase(db), &Clock::system());

    GalleryAuditLog() {
        testing::addWorkspace(*db, 1);
        add(1765875600, "resource_read", std::nullopt, "tolvo://collections/10", true, 4);
        add(1765875660, "tool_call", "list_requests", std::nullopt, true, 12);
        add(1765875720, "tool_call", "get_request", std::nullopt, true, 7);
        add(1765875780, "tool_call", "send_request", std::nullopt, true, 318);
        add(1765875840, "tool_call", "update_request", std::nullopt, false, 60012, "User denied the action.");
        add(1765875900, "resource_read", std::nullopt, "tolvo://history/12", true, 5);
    }
    void add(std::int64_t second, const char* kind, std::optional<std::string> tool, std::optional<std::string> uri,
             bool success, std::int64_t ms, std::optional<std::string> error = std::nullopt) {
        const bool sent = tool && *tool == "send_request";
        auto row =
            db::McpAuditLogsCompanion::insert(db::DateTime::fromSeconds(second), kind,
                                              std::string(kind) == "tool_call" ? "tools/call" : "resources/read");
        row.workspaceId = std::optional<std::int64_t>(1);
        row.collectionId = std::optional<std::int64_t>(10);
        row.toolName = std::move(tool);
        row.resourceUri = std::move(uri);
        row.success = success;
        row.errorMessage = std::move(error);
        row.durationMs = std::optional<std::int64_t>(ms);
        if (sent) {
            row.statusCode = std::optional<std::int64_t>(200);
            row.requestId = std::optional<std::string>("7");
            row.detailsJson = std::optional<std::string>(R"({"arguments":{"id":"List orders"}})");
        }
        db->mcpAuditLogs().insert(row);
    }
};

// `open`: the id of the row whose details show.
Sheet auditSheet(QString name, bool empty, std::optional<std::int64_t> open = std::nullopt) {
    return {std::move(name), [empty, open](QWidget*&) {
                static GalleryAuditLog log;
                auto* bloc = new McpAuditLogBloc(log.repository);
                static FakeClock clock(Clock::TimePoint(std::chrono::seconds(1765876200)));
                auto* view = new McpAuditLogView(*bloc, clock);
                bloc->setParent(view);
                view->resize(520, 560);
                view->setAutoFillBackground(true);
                bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = empty ? 99 : 10});
                view->show();
                runEventLoopUntil([bloc] { return bloc->idle(); }, 5000);
                pump(50);
                if (open) {
                    if (auto* row = view->row(*open)) {
                        const QPointF at(10, 10);
                        QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton,
                                            Qt::NoButton, Qt::NoModifier);
                        QCoreApplication::sendEvent(row, &release);
                    }
                    pump(50);
                }
                return view;
            }};
}

std::vector<Sheet> mcpSheets() {
    return {confirmSheet(), auditSheet(QStringLiteral("mcp_audit_log"), false),
            auditSheet(QStringLiteral("mcp_audit_log_empty"), true),
            auditSheet(QStringLiteral("mcp_audit_log_detail"), false, 4)};
}

}  // namespace

TOLVO_GALLERY_SHEETS(mcpSheets);

}  // namespace tolvo::gallery
