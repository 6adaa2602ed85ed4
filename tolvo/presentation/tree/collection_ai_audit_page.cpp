/*
 * Fills the page once, in the constructor, with either a placeholder or a live audit log,
 * depending on whether both a workspace id and a repository were given. In the live case the page
 * owns a state holder, the view is built on it, and a load event sent last asks for the entries.
 * Nothing here switches between the two later, so a change of workspace needs a new page.
 */
#include "presentation/tree/collection_ai_audit_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "presentation/mcp/mcp_audit_log_bloc.h"
#include "presentation/mcp/mcp_audit_log_view.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

// Shown instead of the timeline while no workspace is loaded; it offers nothing to do.
QWidget* buildNoWorkspaceView(const EnhancedThemeManager& theme, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("aiAuditNoWorkspace"));
    auto* column = new QVBoxLayout(view);
    // This stretch and the equal one at the end keep the block centred vertically at any height.
    column->addStretch(1);
    auto* icon = new GlyphView(glyph::kLibrary, 48, view);
    icon->setColor(AppTextStyles::secondaryText(theme).color);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    const QString titleText = QStringLiteral("No workspace selected");
    auto* title = new TextLabel(titleText, view);
    title->setObjectName(QStringLiteral("aiAuditNoWorkspaceTitle"));
    title->setAccessibleName(titleText);
    title->setStyle(AppTextStyles::fluentSubtitle(theme));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    const QString lineText = QStringLiteral("Open a workspace to see AI audit activity for this collection.");
    auto* line = new QLabel(lineText, view);
    line->setObjectName(QStringLiteral("aiAuditNoWorkspaceText"));
    line->setAccessibleName(lineText);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setMaximumWidth(360);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, AppTextStyles::secondaryText(theme).color);
    line->setPalette(palette);
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

}  // namespace

CollectionAiAuditPage::CollectionAiAuditPage(std::int64_t collectionId, std::optional<std::int64_t> workspaceId,
                                             std::shared_ptr<McpAuditRepository> audit, const Clock& clock,
                                             QWidget* parent)
    : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("collectionAiAuditPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (!workspaceId || !audit) {
        placeholder_ = buildNoWorkspaceView(theme(), this);
        column->addWidget(placeholder_);
        // On this path `bloc_` and `log_` stay null, so `log()` returns null; on the other path
        // `noWorkspaceView()` does.
        return;
    }
    bloc_ = std::make_unique<McpAuditLogBloc>(std::move(audit));
    log_ = new McpAuditLogView(*bloc_, clock, this);
    column->addWidget(log_);
    // Sent once the view exists, so that the view is in place before loading is asked for.
    bloc_->add(LoadMcpAuditLog{.workspaceId = *workspaceId, .collectionId = collectionId});
}

// The view goes before the holder it listens to.
CollectionAiAuditPage::~CollectionAiAuditPage() {
    // Members are destroyed right after this body, but child widgets only later, in the base
    // destructor, so without this line the view would outlive `bloc_`. Deleting it also takes it
    // off the page's list of children, and a null `log_` is harmless.
    delete log_;
}

}  // namespace tolvo
