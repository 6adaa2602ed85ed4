/*
 * A container widget that owns the variable state of one node and announces each new state through
 * optionsChanged(). The constructor and setNode() post loads to the bloc, and widgets inside find
 * the container by walking up their parents with of().
 */
#include "presentation/common/variable_scope_provider.h"

#include <QVBoxLayout>

namespace tolvo {

VariableScopeProvider::VariableScopeProvider(VariableScopeDependencies dependencies, std::int64_t nodeId,
                                             const QString& nodeType, QWidget* child, QWidget* parent)
    : QWidget(parent), bloc_(dependencies), nodeId_(nodeId), nodeType_(nodeType) {
    setObjectName(QStringLiteral("variableScopeProvider"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    // Listening starts before the first load is posted, so that its result is announced too.
    subscription_ = bloc_.listen([this](const VariableScopeState&) { emit optionsChanged(); });
    bloc_.add(LoadVariableScope{nodeId_, nodeType_});
}

VariableScopeProvider::~VariableScopeProvider() = default;

void VariableScopeProvider::setNode(std::int64_t nodeId, const QString& nodeType) {
    if (nodeId == nodeId_ && nodeType == nodeType_) return;
    nodeId_ = nodeId;
    nodeType_ = nodeType;
    bloc_.add(LoadVariableScope{nodeId_, nodeType_});
}

VariableScopeProvider* VariableScopeProvider::of(const QWidget* widget) {
    // The walk starts at the parent, so a provider passed in never finds itself; a null widget
    // gives none.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* provider = qobject_cast<VariableScopeProvider*>(w)) return provider;
    return nullptr;
}

}  // namespace tolvo
