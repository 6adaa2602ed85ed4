#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "presentation/theme/themed.h"

namespace tolvo {

class CollectionRepository;
class ToggleSwitch;

// The "AI Sharing" card of a collection's overview: its switch decides whether the collection is
// exposed to AI clients through the MCP tools. The card reads the stored flag once when it is made
// and stores each change of the switch; `notify` shows the outcome (text, whether it is an error).
class ShareWithAiCard : public Themed<QWidget> {
public:
    enum class Load { pending, loaded, failed };

    ShareWithAiCard(std::int64_t collectionId, bool canEdit, std::shared_ptr<CollectionRepository> repository,
                    std::function<void(const QString& text, bool error)> notify, QWidget* parent = nullptr);

    Load load() const { return load_; }
    std::optional<bool> shared() const { return shared_; }
    bool saving() const { return saving_; }
    // The switch, once the flag is loaded.
    ToggleSwitch* toggle() const;

protected:
    void onThemeChanged() override { render(); }

private:
    void render();
    void onToggle(bool value);

    std::int64_t collectionId_;
    bool canEdit_;
    std::shared_ptr<CollectionRepository> repository_;
    std::function<void(const QString&, bool)> notify_;
    Load load_ = Load::pending;
    std::optional<bool> shared_;
    bool saving_ = false;
    QWidget* body_ = nullptr;
    QPointer<ToggleSwitch> toggle_;
};

}  // namespace tolvo
