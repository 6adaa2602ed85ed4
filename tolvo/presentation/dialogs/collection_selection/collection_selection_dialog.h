#pragma once

#include <QLineEdit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/broadcast_channel.h"
#include "model/tree_display_records.h"
#include "presentation/dialogs/collection_selection/bloc/collection_selection_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/pointer_control.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;

// One collection, folder or request of the save dialog's list.
class SelectionRow : public PointerControl {
public:
    SelectionRow(const CollectionItemModel& item, std::function<void()> onEnter, QWidget* parent);
    const CollectionItemModel& item() const { return item_; }
    bool isTarget() const { return item_.type != NodeType::request; }

protected:
    void tapped(QMouseEvent*) override;
    bool activated() override;
    void paintEvent(QPaintEvent*) override;

private:
    CollectionItemModel item_;
    std::function<void()> onEnter_;
};

// "Save Request": the name of an unsaved request and the collection or folder it goes into,
// reached by walking down the tree; collections and folders can be made on the way. The place
// chosen lives here; the state holder loads the tree and makes the new items.
class CollectionSelectionDialog : public ContentDialog {
public:
    CollectionSelectionDialog(CollectionSelectionBlocDependencies deps, std::int64_t workspaceId,
                              const QString& initialRequestName, QWidget* parent);
    ~CollectionSelectionDialog() override;

    // The place and name chosen; none when the dialog was closed otherwise.
    static std::optional<CollectionSelectionResult> choose(QWidget* parent, CollectionSelectionBlocDependencies deps,
                                                           std::int64_t workspaceId, const QString& initialRequestName);

    CollectionSelectionBloc& bloc() { return *bloc_; }
    std::optional<CollectionSelectionResult> result() const { return result_; }

    // What the dialog shows.
    bool isValid() const;
    QString breadcrumbPath() const;
    std::vector<SelectionRow*> rows() const;
    SelectionRow* row(const QString& name) const;
    QLineEdit* nameField() const { return name_; }
    QLineEdit* createField() const { return createField_; }
    // The index of the create row among the list's rows (requests after it), or -1.
    int createRowIndex() const;
    ButtonWidget* saveButton() const { return save_; }
    ButtonWidget* newButton() const { return new_; }
    QWidget* breadcrumbEntry(int index) const;  // -1: "Collections"

    // The user's steps.
    void navigateInto(const CollectionItemModel& item);
    void navigateToLevel(int index);  // -1: the top level

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void onState(const CollectionSelectionState& state);
    void refreshNavigationStack();
    void updateCurrentItems();
    void startCreate(const std::string& type);
    void submitCreate();
    void cancelCreate();
    void handleSave();
    void render();
    void renderBreadcrumb();
    void renderList();
    void renderFooter();
    QWidget* createRow(QWidget* parent);

    std::unique_ptr<CollectionSelectionBloc> bloc_;
    Subscription subscription_;
    std::int64_t workspaceId_;
    std::vector<CollectionItemModel> allNodes_;
    std::vector<CollectionItemModel> navigationStack_;
    std::vector<CollectionItemModel> currentItems_;
    bool isCreating_ = false;
    bool closing_ = false;  // the create field's focus loss while closing creates nothing
    // False once the destructor has begun: a create field still focused while the dialog's base
    // hides it must not call back into the members already gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string createType_;
    std::optional<CollectionSelectionResult> result_;

    QLineEdit* name_ = nullptr;
    QWidget* breadcrumb_ = nullptr;
    QHBoxLayout* crumbs_ = nullptr;
    QWidget* listBox_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLineEdit* createField_ = nullptr;
    ButtonWidget* new_ = nullptr;
    ButtonWidget* save_ = nullptr;
};

}  // namespace tolvo
