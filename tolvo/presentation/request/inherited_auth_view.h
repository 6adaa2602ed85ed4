#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

#include "core/auth/auth_resolver.h"
#include "core/events/event_buses.h"
#include "presentation/theme/themed.h"

namespace tolvo {

class TextLabel;

// Shown in place of an auth editor when a node inherits its auth: which scheme it inherits and
// from which collection or folder, or that nothing is inherited. It asks the resolver again
// (on a worker) whenever any collection or folder auth is stored; it edits nothing.
class InheritedAuthView : public Themed<QWidget> {
public:
    InheritedAuthView(std::int64_t nodeId, std::shared_ptr<AuthResolver> resolver, CollectionEventBus* events,
                      QWidget* parent = nullptr);
    ~InheritedAuthView() override;

    void setNodeId(std::int64_t nodeId);
    TextLabel* headline() const { return headline_; }
    TextLabel* source() const { return source_; }

protected:
    void onThemeChanged() override;

private:
    void resolve();
    void show(const ResolvedAuthSource& source);

    std::int64_t nodeId_;
    std::shared_ptr<AuthResolver> resolver_;
    Subscription subscription_;
    TextLabel* title_;
    TextLabel* line_;
    TextLabel* headline_;
    TextLabel* source_;
    TextLabel* foot_;
    int asked_ = 0;  // answers to older questions are dropped
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
