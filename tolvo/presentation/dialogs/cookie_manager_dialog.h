#pragma once

#include <QMenu>
#include <QScrollArea>

#include "presentation/dialogs/choice_strip.h"
#include "presentation/dialogs/cookie_dialog_services.h"
#include "presentation/dialogs/cookie_manager_view.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

class CookieDomainSection;
class ProgressRing;
struct CookieRowActions;

// The cookie manager: the jar of one workspace grouped by domain, with search, details, and
// the add, paste, edit, duplicate, delete, clear-all and import/export actions. Every change
// goes to the app-wide cookie list state holder; the dialog keeps only its view state.
class SimpleCookieManagerDialog : public ContentDialog {
public:
    SimpleCookieManagerDialog(std::int64_t workspaceId, CookieDialogServices services, QWidget* parent);
    ~SimpleCookieManagerDialog() override;
    // Opens the manager modally; returns when it has closed.
    using ContentDialog::show;  // the widget's own show, beside the modal one
    static void show(QWidget* context, std::int64_t workspaceId, CookieDialogServices services);

    const CookieManagerView& view() const { return view_; }
    bool isLoadingShown() const;
    ChoiceStrip* searchMode() const { return searchMode_; }
    TextFieldWidget* searchBox() const { return search_; }
    QWidget* clearSearchButton() const { return clearSearch_; }
    std::vector<CookieDomainSection*> sections() const;
    QWidget* emptyView() const { return empty_; }
    ButtonWidget* clearAllButton() const { return clearAll_; }
    ButtonWidget* importExportButton() const { return importExport_; }
    ButtonWidget* addButton() const { return add_; }
    QMenu* addMenu() const { return addMenu_; }

    // The actions behind the buttons and menus.
    void addThroughForm();
    void pasteRawCookie();
    void editCookie(const HttpCookieModel& cookie);
    void duplicateCookie(const HttpCookieModel& cookie);
    void deleteCookie(const HttpCookieModel& cookie);
    void clearAll();
    void openImportExport();

protected:
    void onThemeChanged() override;

private:
    QWidget* buildBody();
    QWidget* buildSearchBar(QWidget* parent);
    QWidget* buildActionRow(QWidget* parent);
    CookieRowActions rowActions();
    void onState(const CookieManagementState& state);
    void setSearchText(const QString& text);
    void setSearchByDomain(bool byDomain);
    void rebuildList();
    QWidget* buildEmptyView(QWidget* parent);
    void refreshActions();
    void send(CookieManagementEvent event);
    void reload();
    bool isOpen() const;

    std::int64_t workspaceId_;
    CookieDialogServices services_;
    CookieManagerView view_;
    bool canClearAll_ = false;
    bool closed_ = false;
    QWidget* content_ = nullptr;  // search bar and list
    ProgressRing* loading_ = nullptr;
    ChoiceStrip* searchMode_ = nullptr;
    TextFieldWidget* search_ = nullptr;
    QWidget* clearSearch_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* listBody_ = nullptr;
    QWidget* empty_ = nullptr;
    ButtonWidget* clearAll_ = nullptr;
    ButtonWidget* importExport_ = nullptr;
    ButtonWidget* add_ = nullptr;
    QMenu* addMenu_ = nullptr;
};

}  // namespace tolvo
