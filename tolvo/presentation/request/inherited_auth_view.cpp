/*
 * Shows which auth a node inherits, in five stacked lines of text. Two of them, the headline and
 * the source, change with the answer of the resolver, which is asked in the background at
 * construction, when the node changes and on every NodeAuthChanged event. Answers come back to the
 * widget through a future and are shown only if they belong to the latest question.
 */
#include "presentation/request/inherited_auth_view.h"

#include <QVBoxLayout>

#include "core/future.h"
#include "presentation/request/auth_editors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

TextLabel* line(QWidget* parent, const QString& name) {
    auto* label = new TextLabel(QString(), parent);
    label->setObjectName(name);
    return label;
}

// An empty text hides its line, so it takes no room in the column.
void setLine(TextLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

}  // namespace

InheritedAuthView::InheritedAuthView(std::int64_t nodeId, std::shared_ptr<AuthResolver> resolver,
                                     CollectionEventBus* events, QWidget* parent)
    : Themed<QWidget>(parent), nodeId_(nodeId), resolver_(std::move(resolver)) {
    // The stylesheet below selects by this name, which keeps the border off the labels inside; a
    // plain QWidget subclass paints such a border only with WA_StyledBackground set.
    setObjectName(QStringLiteral("inheritedAuthView"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#inheritedAuthView { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    title_ = line(this, QStringLiteral("inheritedAuthTitle"));
    line_ = line(this, QStringLiteral("inheritedAuthLine"));
    headline_ = line(this, QStringLiteral("inheritedAuthHeadline"));
    source_ = line(this, QStringLiteral("inheritedAuthSource"));
    foot_ = line(this, QStringLiteral("inheritedAuthFoot"));
    for (auto* label : {title_, line_, headline_, source_, foot_}) column->addWidget(label);
    setLine(title_, QStringLiteral("Inherit from Parent"));
    setLine(line_, QStringLiteral("Authentication settings are inherited from the parent collection or folder"));
    setLine(headline_, QStringLiteral("Resolving inherited authentication…"));
    setLine(source_, QString());
    setLine(foot_, QStringLiteral("To use different authentication, select another Auth Type above"));
    // Styles the labels, so it has to come after all five exist.
    onThemeChanged();
    // Without a bus the view still works, but asks again only when setNodeId gives it another
    // node.
    if (events) subscription_ = events->listenTo<NodeAuthChanged>([this](const NodeAuthChanged&) { resolve(); });
    resolve();
}

InheritedAuthView::~InheritedAuthView() = default;

void InheritedAuthView::setNodeId(std::int64_t nodeId) {
    if (nodeId == nodeId_) return;
    nodeId_ = nodeId;
    resolve();
}

void InheritedAuthView::resolve() {
    if (!resolver_) return show(ResolvedAuthSource::none());
    // Each question gets the next number. If the node changes while question 1 is running,
    // question 2 is asked, and answer 1 is dropped even when it arrives last.
    const int question = ++asked_;
    // The worker holds its own reference to the resolver and a copy of the id, so it does not
    // touch the widget.
    runInBackground([resolver = resolver_, id = nodeId_] {
        return resolver->resolveAuthSource(id);
    }).then(this, [this, question, alive = std::weak_ptr<bool>(alive_)](const ResolvedAuthSource& source) {
        if (alive.expired() || question != asked_) return;
        show(source);
    });
}

void InheritedAuthView::show(const ResolvedAuthSource& source) {
    // A source without a type, or one whose auth is itself none or inherit, counts as nothing
    // inherited.
    if (!source.sourceType || source.auth.type == AuthType::none || source.auth.type == AuthType::inheritFromParent) {
        setLine(headline_, QStringLiteral("No Authentication Inherited"));
        setLine(source_, QStringLiteral("Parent collection or folder has no auth configured"));
        return;
    }
    setLine(headline_, QStringLiteral("Inheriting ") + authLabel(source.auth.type));
    // Gives for example "from Folder: Users"; any source type other than a collection reads as a
    // folder, and a missing name leaves the end empty.
    setLine(source_,
            QStringLiteral("from ") +
                (*source.sourceType == NodeType::collection ? QStringLiteral("Collection") : QStringLiteral("Folder")) +
                QStringLiteral(": ") + QString::fromStdString(source.sourceName.value_or("")));
}

void InheritedAuthView::onThemeChanged() {
    title_->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    line_->setStyle(AppTextStyles::secondaryText(theme()));
    headline_->setStyle(AppTextStyles::fluentBodyStrong(theme(), theme().accentColor().normal));
    source_->setStyle(AppTextStyles::fluentBody(theme()));
    foot_->setStyle(AppTextStyles::secondaryText(theme()));
}

}  // namespace tolvo
