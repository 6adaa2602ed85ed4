#pragma once

#include <QWidget>
#include <memory>

#include "presentation/common/bloc/variable_scope_bloc.h"

namespace tolvo {

// Wraps a screen region (the authentication pages of collections and folders) and offers the
// variables visible at its node to every variable suggest box inside it.
class VariableScopeProvider : public QWidget {
    Q_OBJECT
public:
    VariableScopeProvider(VariableScopeDependencies dependencies, std::int64_t nodeId, const QString& nodeType,
                          QWidget* child, QWidget* parent = nullptr);
    ~VariableScopeProvider() override;

    // Another node: the list is loaded again.
    void setNode(std::int64_t nodeId, const QString& nodeType);
    const VariableOptions& options() const { return bloc_.state().options; }
    VariableScopeBloc& bloc() { return bloc_; }

    // The nearest provider above `widget`, or none.
    static VariableScopeProvider* of(const QWidget* widget);

signals:
    void optionsChanged();

private:
    VariableScopeBloc bloc_;
    Subscription subscription_;
    std::int64_t nodeId_;
    QString nodeType_;
};

}  // namespace tolvo
