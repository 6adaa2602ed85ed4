#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "core/broadcast_channel.h"
#include "features/scripts/data/models/ordered_text_map.h"
#include "presentation/common/bloc/request_url_option_model.h"

namespace tolvo {

// The environment list's state as the variable-aware inputs follow it: whether the list is
// loaded, and the active environment's id.
struct ActiveEnvironment {
    bool loaded = false;
    std::optional<std::int64_t> id;
    bool operator==(const ActiveEnvironment&) const = default;
};

// What the inputs read of the environments' state holder.
class ActiveEnvironmentSource {
public:
    virtual ~ActiveEnvironmentSource() = default;
    virtual ActiveEnvironment activeEnvironment() const = 0;
    // Called with every new state from now on.
    [[nodiscard]] virtual Subscription listenActiveEnvironment(
        std::function<void(const ActiveEnvironment&)> listener) = 0;
};

// The request tab's variables of its collection, folders and the request itself.
class HierarchyVariablesSource {
public:
    virtual ~HierarchyVariablesSource() = default;
    virtual VariableOptions hierarchyVariables() const = 0;
    [[nodiscard]] virtual Subscription listenHierarchyVariables(std::function<void()> listener) = 0;
};

// The values scripts kept for the session in the current workspace, which every send lays over
// the stored variables of the same name.
class SessionVariablesSource {
public:
    virtual ~SessionVariablesSource() = default;
    virtual OrderedTextMap sessionVariables() const = 0;
    // Called on the UI loop after the values changed.
    [[nodiscard]] virtual Subscription listenSessionVariables(std::function<void()> listener) = 0;
};

// A value that tells its listeners when it is set (for hosts that hold the state themselves).
template <class T>
class ListenableValue {
public:
    const T& value() const { return value_; }
    void set(T value) {
        value_ = std::move(value);
        const auto snapshot = *listeners_;
        for (const auto& [id, listener] : snapshot)
            if (listeners_->count(id)) listener(value_);
    }
    [[nodiscard]] Subscription listen(std::function<void(const T&)> listener) {
        const int id = next_++;
        listeners_->emplace(id, std::move(listener));
        std::weak_ptr<std::map<int, std::function<void(const T&)>>> weak = listeners_;
        return Subscription([weak, id] {
            if (auto l = weak.lock()) l->erase(id);
        });
    }

private:
    T value_{};
    std::shared_ptr<std::map<int, std::function<void(const T&)>>> listeners_ =
        std::make_shared<std::map<int, std::function<void(const T&)>>>();
    int next_ = 0;
};

class ActiveEnvironmentValue : public ActiveEnvironmentSource, public ListenableValue<ActiveEnvironment> {
public:
    ActiveEnvironment activeEnvironment() const override { return value(); }
    Subscription listenActiveEnvironment(std::function<void(const ActiveEnvironment&)> listener) override {
        return listen(std::move(listener));
    }
};

class HierarchyVariablesValue : public HierarchyVariablesSource, public ListenableValue<VariableOptions> {
public:
    VariableOptions hierarchyVariables() const override { return value(); }
    Subscription listenHierarchyVariables(std::function<void()> listener) override {
        return listen([listener = std::move(listener)](const VariableOptions&) { listener(); });
    }
};

}  // namespace tolvo
