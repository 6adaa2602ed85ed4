/*
 * Gates a settings save behind modal prompts and shows plain failures in a prompt of the same
 * build. Both entry points go through showMessages, which fills a dialog, blocks in exec() until
 * it closes and turns the stored answer into a bool. Errors are looked at before warnings, so a
 * record with both shows only its errors, and the warnings come up once the errors are gone.
 */
#include "presentation/widgets/settings/settings_save_check.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/validation/settings_validator.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

// The button is a child of the dialog its handler captures by reference, so the reference stays
// good for as long as the button can be pressed. Spaces are dropped from the label to form the
// object name: "OK" gives "promptButtonOK".
ButtonWidget* promptButton(ContentDialog& dialog, const QString& text, ButtonVariant variant, bool answer) {
    auto* b = new ButtonWidget(
        {.text = text, .onPressed = [&dialog, answer] { dialog.closeWith(answer); }, .variant = variant}, &dialog);
    b->setObjectName(QStringLiteral("promptButton") + QString(text).remove(QLatin1Char(' ')));
    b->setAccessibleName(text);
    return b;
}

// A prompt listing messages, each behind its glyph; true only for the positive button.
bool showMessages(QWidget* parent, const QString& title, const QString& intro, const std::vector<std::string>& lines,
                  char32_t icon, SettingsStatus status, const QString& outro, const QString& negative,
                  const QString& positive) {
    ModalDialog<ContentDialog> prompt(title, parent);
    ContentDialog& dialog = *prompt;
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    auto* introLabel = new QLabel(intro, content);
    introLabel->setObjectName(QStringLiteral("promptIntro"));
    v->addWidget(introLabel);
    for (const auto& line : lines) {
        auto* row = new QHBoxLayout;
        auto* g = new GlyphView(icon, 14, content);
        g->setColor(settingsStatusColor(status, dialog.isDarkTheme()));
        row->addWidget(g, 0, Qt::AlignTop);
        auto* text = new QLabel(QString::fromStdString(line), content);
        text->setObjectName(QStringLiteral("promptLine"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        v->addLayout(row);
    }
    // An empty outro or negative label leaves that part out, which is how one function serves both
    // the one-button and the two-button prompt.
    if (!outro.isEmpty()) v->addWidget(new QLabel(outro, content));
    content->setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                               .arg(dialog.isDarkTheme() ? QStringLiteral("#FFFFFF") : QStringLiteral("#1A1A1A")));
    dialog.setContent(content);
    if (!negative.isEmpty()) dialog.addAction(promptButton(dialog, negative, ButtonVariant::secondary, false));
    dialog.addAction(promptButton(dialog, positive, ButtonVariant::primary, true));
    prompt.exec();
    // The wrapper is tested before it is dereferenced, as exec() runs other events while it waits.
    // Only an answer equal to true counts; the negative button closes with false.
    return prompt && prompt->answer() == true;
}

}  // namespace

bool confirmSettingsSave(QWidget* parent, const RequestSettingsModel& settings) {
    const auto result = SettingsValidator::validateSettings(settings);
    if (!result.errors.empty()) {
        // The answer is ignored here: however this prompt is closed, the save stops.
        showMessages(parent, QStringLiteral("Validation Errors"), QStringLiteral("Please fix the following errors:"),
                     result.errors, 0xE783, SettingsStatus::error, {}, {}, QStringLiteral("OK"));
        return false;
    }
    if (result.warnings.empty()) return true;
    return showMessages(parent, QStringLiteral("Warnings"), QStringLiteral("The following warnings were found:"),
                        result.warnings, glyph::kWarning, SettingsStatus::warning,
                        QStringLiteral("Do you want to continue?"), QStringLiteral("Cancel"),
                        QStringLiteral("Continue"));
}

void showSettingsError(QWidget* parent, const QString& message) {
    // With an empty list no glyph rows are added, so the message stands alone as the intro text.
    showMessages(parent, QStringLiteral("Error"), message, {}, glyph::kWarning, SettingsStatus::error, {}, {},
                 QStringLiteral("OK"));
}

}  // namespace tolvo
