/*
 * Shows one collection's share flag as a card and stores changes to it. The constructor builds a
 * fixed heading and an empty body, draws the body in its pending form, then starts a background
 * read of the node. Whatever happens next, be it the read's result, a click, a save's result or a
 * theme change, updates the fields where needed and calls render(), which rebuilds the body from
 * load_, shared_ and saving_. A click shows the new value before it is stored, and a failed save
 * puts the old one back.
 */
#include "presentation/tree/share_with_ai_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/future.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "repository/collections/collection_repository.h"

namespace tolvo {

namespace {

constexpr char32_t kRobotGlyph = 0xE99A;

// An exception_ptr can't be inspected directly, so it is rethrown here to reach what(). A null
// pointer or something not derived from std::exception falls through to the general sentence.
QString errorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
    }
    return QStringLiteral("An unexpected error occurred. Please try again.");
}

// The label belongs to the given parent, and an empty name leaves its object name unset.
TextLabel* text(const QString& value, const TextStyle& style, QWidget* parent, const QString& name = {}) {
    auto* label = new TextLabel(value, parent);
    label->setStyle(style);
    label->setAccessibleName(value);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

}  // namespace

ShareWithAiCard::ShareWithAiCard(std::int64_t collectionId, bool canEdit,
                                 std::shared_ptr<CollectionRepository> repository,
                                 std::function<void(const QString&, bool)> notify, QWidget* parent)
    : Themed<QWidget>(parent),
      collectionId_(collectionId),
      canEdit_(canEdit),
      repository_(std::move(repository)),
      notify_(std::move(notify)) {
    setObjectName(QStringLiteral("shareAi_") + QString::number(collectionId));
    setAccessibleName(QStringLiteral("AI Sharing"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new GlyphView(kRobotGlyph, 16, this);
    icon->setColor(theme().accentColor().normal);
    head->addWidget(icon);
    head->addWidget(text(QStringLiteral("AI Sharing"), AppTextStyles::fluentBodyStrong(theme()), this), 1);
    column->addLayout(head);
    body_ = new QWidget(this);
    new QVBoxLayout(body_);
    body_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body_);
    render();

    // The work captures its own copies of the repository pointer and the id, so it reads no field
    // of the card while it runs.
    runInBackground([repository = repository_, id = collectionId_] { return repository->getNodeById(id); })
        .then(this,
              [this](const std::optional<db::Node>& row) {
                  // A node that isn't found counts as a failure, just like an exception: shared_
                  // stays empty and no switch is made.
                  load_ = row ? Load::loaded : Load::failed;
                  if (row) shared_ = row->isSharedWithAI;
                  render();
              })
        .onError(this, [this](std::exception_ptr) {
            load_ = Load::failed;
            render();
        });
}

ToggleSwitch* ShareWithAiCard::toggle() const {
    return toggle_.data();
}

void ShareWithAiCard::render() {
    // body_ is null until the constructor has made it, and a theme change can also lead here.
    if (!body_) return;
    // Old rows are hidden at once but deleted later from the event loop, so the old and new rows
    // don't show together. Direct children are enough, since whatever is nested in a row goes with
    // it.
    for (auto* child : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // The old switch still exists until its deferred deletion, so the QPointer wouldn't clear
    // itself yet. Without this, toggle() could return a switch that is on its way out.
    toggle_ = nullptr;
    auto* row = new QWidget(body_);
    body_->layout()->addWidget(row);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Read again at each rebuild, which is how the body's colours follow a theme change.
    const bool dark = isDarkTheme();
    const QColor muted = dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C);
    switch (load_) {
        case Load::pending: {
            line->addWidget(text(QStringLiteral("Loading share setting\u2026"),
                                 AppTextStyles::fluentBody(theme(), muted), row, QStringLiteral("shareAiLoading")));
            line->addWidget(new ProgressRing(16, row));
            line->addStretch(1);
            break;
        }
        case Load::failed: {
            const QColor error = dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
            line->addWidget(text(QStringLiteral("Unable to load share setting."),
                                 AppTextStyles::fluentBody(theme(), error), row, QStringLiteral("shareAiFailed")),
                            1);
            break;
        }
        case Load::loaded: {
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* titleRow = new QHBoxLayout;
            titleRow->setSpacing(6);
            titleRow->addWidget(text(QStringLiteral("Share with AI"), AppTextStyles::fluentBody(theme()), row));
            auto* info = new GlyphView(glyph::kInfo, 12, row);
            info->setObjectName(QStringLiteral("shareAiInfo"));
            info->setColor(muted);
            info->setToolTip(QStringLiteral(
                "Private by default. Turn on only for collections you're comfortable letting an AI read."));
            titleRow->addWidget(info);
            titleRow->addStretch(1);
            texts->addLayout(titleRow);
            auto* caption = new QLabel(QStringLiteral("Expose this collection to Claude Code and other MCP clients. "
                                                      "Only shared collections appear in AI tool results."),
                                       row);
            caption->setObjectName(QStringLiteral("shareAiCaption"));
            caption->setAccessibleName(caption->text());
            caption->setWordWrap(true);
            caption->setFont(AppTextStyles::fluentCaption(theme()).font(font()));
            auto palette = caption->palette();
            palette.setColor(QPalette::WindowText, muted);
            caption->setPalette(palette);
            texts->addWidget(caption);
            line->addLayout(texts, 1);
            if (saving_) line->addWidget(new ProgressRing(16, row));
            auto* toggle = new ToggleSwitch(row);
            toggle->setObjectName(QStringLiteral("shareAiSwitch"));
            toggle->setAccessibleName(QStringLiteral("Share with AI"));
            toggle->setChecked(shared_.value_or(false));
            toggle->setEnabled(canEdit_ && !saving_);
            // clicked comes from the user's action and not from setChecked, so restoring the flag
            // during a rebuild stores nothing.
            connect(toggle, &QAbstractButton::clicked, this, [this](bool checked) { onToggle(checked); });
            line->addWidget(toggle, 0, Qt::AlignVCenter);
            // Made after the controls below the card: Tab takes it where it stands, before them.
            placeFocusChainAfter(this, toggle);
            toggle_ = toggle;
            break;
        }
    }
}

void ShareWithAiCard::onToggle(bool value) {
    // The old switch stays enabled until the queued rebuild runs, so a second click in between is
    // stopped here. This keeps one save in progress at a time.
    if (saving_ || !canEdit_) return;
    // Kept for a failed save: with the flag off, a click sets shared_ to true and previous to
    // false, and an error returns shared_ to false.
    const bool previous = shared_.value_or(false);
    shared_ = value;
    saving_ = true;
    // The switch's click is still being handled: the row is rebuilt after it.
    QMetaObject::invokeMethod(
        this, [this] { render(); }, Qt::QueuedConnection);
    runInBackground([repository = repository_, id = collectionId_, value] { repository->updateShareWithAI(id, value); })
        .then(this,
              [this, value] {
                  // shared_ already holds the stored value, so only saving_ changes. It must be
                  // cleared before render(), or the new row would keep its progress ring and a
                  // disabled switch.
                  saving_ = false;
                  render();
                  if (notify_)
                      notify_(value ? QStringLiteral("Collection exposed to MCP tools")
                                    : QStringLiteral("Collection hidden from MCP tools"),
                              false);
              })
        .onError(this, [this, previous](std::exception_ptr error) {
            // Both fields are restored before the rebuild, so the switch returns to its earlier
            // position and can be used again.
            shared_ = previous;
            saving_ = false;
            render();
            if (notify_) notify_(QStringLiteral("Failed to update share setting: ") + errorText(error), true);
        });
}

}  // namespace tolvo
