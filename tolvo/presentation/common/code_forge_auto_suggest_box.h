#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "presentation/common/suggest_dropdown.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"

namespace tolvo {

// Variable-reference completion for the code editor: while the caret stands in an unfinished
// reference a dropdown of matching items opens next to the caret; the arrow keys, Enter and
// Escape work it while the editor has the focus, Ctrl+Space opens it on demand, and a pick
// writes "{{", the name and "}}" into the text.
class CodeForgeAutoSuggestBox : public QObject {
public:
    struct Props {
        SuggestListSource source{};
        std::function<QString(int item)> nameOf{};
        std::function<void(int item)> onSelected{};  // after the name was inserted
        ChangeFlag* visibility = nullptr;
    };

    CodeForgeAutoSuggestBox(SuggestServices services, CodeForgeEditor& editor, Props props);
    ~CodeForgeAutoSuggestBox() override;

    bool isOpen() const { return dropdown_ != nullptr; }
    SuggestDropdown* dropdown() const { return dropdown_; }
    void itemsChanged();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> queryAtCaret() const;
    void onEditorChanged();
    void open();
    void place();
    void pick(int item);

    SuggestServices services_;
    CodeForgeEditor& editor_;
    // The box goes with the editor, after the editor's own part is gone: what it watches and
    // whom it tells are held apart, and each is only touched while it stands.
    QPointer<QWidget> control_;
    Props props_;
    QPointer<ChangeFlag> visibility_;
    QPointer<SuggestDropdown> dropdown_;
    std::uint64_t lastModification_ = 0;
    bool keyboardPick_ = false;
};

}  // namespace tolvo
