#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "model/history_item_model.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QGraphicsOpacityEffect;
class QBoxLayout;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;

// The response history as the welcome screen reads it (the history panel's state holder stands
// behind it).
class RecentHistorySource {
public:
    virtual ~RecentHistorySource() = default;
    // Asks for the history of a workspace.
    virtual void load(std::int64_t workspaceId) = 0;
    // The newest entries, newest first, at most `limit`; none unless the history is loaded.
    virtual std::vector<HistoryItemModel> newest(std::size_t limit) const = 0;
    // `onChange` runs whenever what `newest` answers may have changed.
    [[nodiscard]] virtual Subscription listen(std::function<void()> onChange) = 0;
    // Opens an entry in a history tab.
    virtual void open(std::int64_t workspaceId, const HistoryItemModel& item) = 0;
};

// What the welcome screen works with. The hooks of other screens are optional: without one, its
// control stays disabled (and without a history the recent list stays empty).
struct WelcomeScreenDependencies {
    TabsBloc* tabs = nullptr;
    CurrentWorkspaceBloc* currentWorkspace = nullptr;
    const Clock* clock = nullptr;  // the placeholder source id of a new request
    RecentHistorySource* history = nullptr;
    // Creates a collection named "New Collection" in the workspace; `onCreated` gets its node id.
    std::function<void(std::int64_t workspaceId, std::function<void(std::int64_t nodeId)> onCreated)>
        createCollection{};
    std::function<void(std::int64_t workspaceId)> importCurl{};  // the import dialog on its cURL tab
    std::function<void(std::int64_t workspaceId)> importFile{};  // the import dialog on its file tab
};

// Fills the tab area while no tab is open: the product's name, "Create Collection" and
// "New Request", the five newest history entries, the two import paths and three tips. It keeps
// nothing but its entrance animation; every action needs a loaded workspace.
class WelcomeScreenWidget : public Themed<QWidget> {
public:
    static constexpr std::size_t kRecentItemCount = 5;
    static constexpr int kMaxContentWidth = 800;

    explicit WelcomeScreenWidget(WelcomeScreenDependencies deps, QWidget* parent = nullptr);
    ~WelcomeScreenWidget() override;

    ButtonWidget* createCollectionButton() const { return createCollection_; }
    ButtonWidget* newRequestButton() const { return newRequest_; }
    // Ends the entrance animation at once (pictures of the screen).
    void finishEntrance();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void onThemeChanged() override;

private:
    std::optional<std::int64_t> loadedWorkspaceId() const;
    void build();
    QWidget* buildHero();
    QWidget* buildCard(const QString& objectName, char32_t icon, const QString& title, QWidget* content);
    QWidget* buildRecentItems();
    QWidget* buildImportOptions();
    QWidget* buildQuickTips(QWidget* parent);
    void refreshActions();
    void refreshRecentItems();
    void placeTips();
    void placeCards();
    void createCollection();
    void createRequest();
    void dropFade();

    WelcomeScreenDependencies deps_;
    QWidget* content_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* outer_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation entrance_;
    bool entranceStarted_ = false;
    ButtonWidget* createCollection_ = nullptr;
    ButtonWidget* newRequest_ = nullptr;
    QWidget* recentHost_ = nullptr;
    QBoxLayout* tipsLayout_ = nullptr;
    QBoxLayout* cardsLayout_ = nullptr;
    QWidget* importCard_ = nullptr;
    QWidget* tipsHost_ = nullptr;
    std::vector<QWidget*> tipDividers_{};
    Subscription historySubscription_;
    QMetaObject::Connection workspaceConnection_;
};

}  // namespace tolvo
