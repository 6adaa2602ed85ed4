#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/bloc/account_lists/workspace_list_bloc.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/context_selector/picker_parts.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QAbstractButton;
class QFrame;
class QHBoxLayout;

namespace tolvo {

class ContextSegment;
class EnvironmentPickerPopover;
class GlyphView;

// The texts the selector shows for its state holders.
namespace context_text {
// Longer than `maxLength`: its first `maxLength` - 3 characters and "...".
QString truncate(const QString& text, int maxLength = 20);
QString organizationName(const CurrentOrganizationState& state, bool localMode);
QString workspaceLabel(const CurrentWorkspaceState& state);
QString environmentName(const EnvironmentBloc& environments);
}  // namespace context_text

struct ContextSelectorDependencies {
    CurrentWorkspaceBloc* workspace = nullptr;        // required
    EnvironmentBloc* environments = nullptr;          // required
    CurrentOrganizationBloc* organization = nullptr;  // none: the personal space
    AuthBloc* auth = nullptr;                         // none: local mode
    // The lists behind the organization and workspace pickers, opened below their segment; none:
    // the segment only shows its level. In local mode the segments open the selector's own fixed
    // flyouts instead.
    OrganizationListBloc* organizationList = nullptr;
    WorkspaceListBloc* workspaceList = nullptr;
    const Clock* clock = nullptr;  // required with the lists: their ages
    // What the pickers open; "Create Organization" of the local-mode flyout too.
    ContextPickerActions actions{};
};

// The title bar's breadcrumb of organization, workspace and active environment. The environment
// opens its picker in a flyout below it; below a window width of 1000 the levels collapse into
// one button. It also has the environments of the current workspace loaded.
class HierarchicalContextSelector : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int kCompactBelow = 1000;
    // The views of the compact flyout.
    enum class CompactView { main, organization, workspace, environment };

    explicit HierarchicalContextSelector(ContextSelectorDependencies deps, QWidget* parent = nullptr);
    ~HierarchicalContextSelector() override;

    // Opens the environment picker of the selector on screen; does nothing without one.
    static void openEnvironmentSelector();

    bool isCompact() const { return compact_; }
    QAbstractButton* segment(const QString& key) const;  // "org_segment", "workspace_segment", ...
    QFrame* openFlyout() const;
    EnvironmentPickerPopover* environmentPicker() const;
    ContextListPicker* contextPicker() const;  // the organization or workspace picker, if open
    // The compact flyout's current view, and its widget while the flyout is open
    // ("compact_main", "compact_org", "compact_workspace" or "compact_env").
    CompactView compactView() const { return compactView_; }
    QWidget* compactViewWidget() const { return compactViewWidget_.data(); }
    void closeFlyouts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void onThemeChanged() override;

private:
    // The three levels as the state holders name them.
    struct LevelTexts {
        QString organization;
        char32_t organizationIcon = 0;
        QString workspace;
        QString environment;
    };
    LevelTexts levelTexts() const;
    void render();
    void renderBar();
    // The bar's controls for the current layout, made when the layout changes; their texts and
    // colours are set in place by fillBar, so that a segment holding the keys or a press keeps it.
    void buildBar();
    void fillBar();
    // The segment the open flyout belongs to.
    QWidget* anchorSegment() const;
    void followWidth();
    bool localMode() const;
    void loadEnvironmentsIfNeeded();
    void openEnvironmentFlyout(QWidget* anchor);
    void openLocalFlyout(QWidget* anchor, bool organization);
    void openOrganizationPicker(QWidget* anchor);
    void openWorkspacePicker(QWidget* anchor);
    // The pickers, closing whatever flyout holds them; none without their state holders.
    QWidget* makeOrganizationPicker(bool showHeader);
    QWidget* makeWorkspacePicker(bool showHeader);
    QWidget* makeEnvironmentPicker();
    QFrame* showFlyout(QWidget* anchor, QWidget* content);
    void placeFlyout(QWidget* anchor);
    // Tab past a flyout's last stop (Shift+Tab past its first): the flyout closes and the focus
    // goes on from its segment.
    void leaveFlyout(bool next);
    // Left or Right in a segment's flyout: the flyout of the segment beside it opens.
    void stepFlyout(int step);
    QWidget* buildLocalFlyout(bool organization, bool showHeader);
    // The compact flyout: a main menu of the three levels and one view per level.
    void showCompactFlyout(QWidget* anchor, CompactView view);
    void setCompactView(CompactView view, bool animated = true);
    QWidget* buildCompactView(CompactView view);
    QWidget* buildCompactMainMenu();
    // The open main menu's items show the levels as they are now, in the same controls.
    void fillCompactMainMenu();
    QWidget* buildCompactLevelView(CompactView view);

    ContextSelectorDependencies deps_;
    bool compact_ = false;
    bool environmentsRequested_ = false;
    QPointer<QFrame> flyout_;
    QPointer<QWidget> flyoutAnchor_;
    QString anchorKey_;
    QPointer<QWidget> compactCard_;
    QPointer<QWidget> compactViewWidget_;
    CompactView compactView_ = CompactView::main;
    QHBoxLayout* row_ = nullptr;
    QWidget* bar_ = nullptr;
    // The controls of the bar, which owns them; the compact layout has only compactSegment_.
    bool barCompact_ = false;
    ContextSegment* orgSegment_ = nullptr;
    ContextSegment* workspaceSegment_ = nullptr;
    ContextSegment* environmentSegment_ = nullptr;
    ContextSegment* compactSegment_ = nullptr;
    QList<GlyphView*> chevrons_;
    QPointer<QWidget> watchedWindow_;
};

}  // namespace tolvo
