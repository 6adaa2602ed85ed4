#include "presentation/dialogs/cookie_import_export_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/bloc/bloc.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {
namespace {

constexpr std::chrono::seconds kSuccessTime(3);

struct ImportChoice {
    const char* caption;
    CookieImportFormat format;
};
constexpr ImportChoice kImportChoices[] = {{"Auto", CookieImportFormat::autoDetect},
                                           {"JSON", CookieImportFormat::json},
                                           {"Netscape", CookieImportFormat::netscape}};
constexpr CookieExportFormat kExportChoices[] = {CookieExportFormat::json, CookieExportFormat::netscape};

ChoiceStripLook segmentLook() {
    return ChoiceStripLook{};
}

ChoiceStripLook tabLook() {
    ChoiceStripLook look;
    look.height = 32;
    look.backgroundDark = 0xFF2D2D2D;
    look.backgroundLight = 0xFFFFFFFF;
    look.backgroundOpacity = 0.3;
    look.border = std::pair<quint32, quint32>{0xFF505050, 0xFFE1DFDD};
    look.equalParts = true;
    look.weight = 600;
    look.bodyText = true;
    return look;
}

// The statistics strip's backdrop.
class StatsStrip : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool dark = isDarkTheme();
        paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2,
                 withOpacity(pick(dark, 0xFF2D2D2D, 0xFFFFFFFF), 0.3), pick(dark, 0xFF505050, 0xFFE1DFDD), 1);
    }
};

struct StatItem {
    const char* label;
    quint32 dark, light;
};
constexpr StatItem kStatItems[] = {{"Total", 0xFF4FC3F7, 0xFF0078D4},
                                   {"Expired", 0xFFE8A317, 0xFFD4920A},
                                   {"Secure", 0xFF54B054, 0xFF0F7B0F},
                                   {"Disabled", 0xFFFF6B6B, 0xFFD13438}};

int countOf(const QuickStats& stats, int index) {
    const int counts[] = {stats.total, stats.expired, stats.secure, stats.disabled};
    return counts[index];
}

}  // namespace

CookieImportExportDialog::CookieImportExportDialog(std::int64_t workspaceId, const CookieDialogServices& services,
                                                   QWidget* parent)
    : ContentDialog(QStringLiteral("Import/Export Cookies"), parent), workspaceId_(workspaceId), services_(services) {
    setObjectName(QStringLiteral("cookieImportExportDialog"));
    setBarrierDismissible(false);
    panel()->setMaximumSize(400, 500);
    bloc_ = new CookieDialogBloc(services_.repository,
                                 services_.clipboard ? services_.clipboard : std::make_shared<SystemClipboardWriter>(),
                                 this);
    filePicker_ = services_.filePicker ? services_.filePicker(this) : std::make_shared<FilePickerService>(this);

    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFixedHeight(320);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(12);
    tabs_ = new ChoiceStrip(
        {QStringLiteral("Import"), QStringLiteral("Export")}, 0, [this](int i) { selectTab(i); }, tabLook(), area);
    tabs_->setObjectName(QStringLiteral("cookieImportExportTabs"));
    tabs_->setAccessibleName(QStringLiteral("Import or export"));
    layout->addWidget(tabs_);
    pages_ = new QStackedWidget(area);
    pages_->addWidget(buildImportTab(pages_));
    pages_->addWidget(buildExportTab(pages_));
    layout->addWidget(pages_);
    layout->addStretch(1);
    scroll->setWidget(area);
    area->setAutoFillBackground(false);
    setContent(scroll);

    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                              [this] { closeWith(false); });
    cancel->setObjectName(QStringLiteral("cookieImportExportCancel"));
    addAction(cancel);
    import_ = makeButton(QStringLiteral("Import"), ButtonVariant::primary, ButtonSize::medium, {}, glyph::kImport);
    import_->setObjectName(QStringLiteral("cookieImportRun"));
    export_ = makeButton(QStringLiteral("Export"), ButtonVariant::primary, ButtonSize::medium, {}, glyph::kExport);
    export_->setObjectName(QStringLiteral("cookieExportRun"));
    addAction(import_);
    addAction(export_);

    connect(bloc_, &BlocBase::changed, this, [this] { onState(bloc_->state()); });
    bloc_->add(LoadCookieStatistics{workspaceId_});
    refresh();
}

CookieImportExportDialog::~CookieImportExportDialog() {
    finished_ = true;
}

void CookieImportExportDialog::show(QWidget* context, std::int64_t workspaceId, const CookieDialogServices& services) {
    ModalDialog<CookieImportExportDialog> dialog(workspaceId, services, context);
    dialog.exec();
}

QWidget* CookieImportExportDialog::buildImportTab(QWidget* parent) {
    const bool dark = isDarkTheme();
    auto* page = new QWidget(parent);
    auto* col = columnOf(page, 0);
    col->addWidget(styledLabel(QStringLiteral("Format"), AppTextStyles::fluentCaption(theme()), page));
    col->addSpacing(4);
    QStringList captions;
    for (const auto& c : kImportChoices) captions << QString::fromUtf8(c.caption);
    importStrip_ = new ChoiceStrip(
        captions, 0,
        [this](int i) {
            importFormat_ = kImportChoices[i].format;
            importStrip_->setSelected(i);
        },
        segmentLook(), page);
    importStrip_->setObjectName(QStringLiteral("cookieImportFormat"));
    importStrip_->setAccessibleName(QStringLiteral("Import format"));
    col->addWidget(importStrip_, 0, Qt::AlignLeft);
    col->addSpacing(12);

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    chooseFile_ = makeButton(
        QStringLiteral("Choose File"), ButtonVariant::secondary, ButtonSize::small, [this] { chooseFile(); },
        std::nullopt, page);
    chooseFile_->setObjectName(QStringLiteral("cookieChooseFile"));
    fileRow->addWidget(chooseFile_);
    fileName_ = styledLabel(QStringLiteral("No file selected"),
                            AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), page);
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileRow->addWidget(fileName_, 1);
    col->addLayout(fileRow);
    col->addSpacing(8);

    auto* orRow = new QHBoxLayout;
    orRow->setSpacing(12);
    const QColor line = pick(dark, 0xFF505050, 0xFFE1DFDD);
    orRow->addWidget(new DividerWidget(line, page), 1);
    orRow->addWidget(styledLabel(QStringLiteral("OR"), AppTextStyles::fluentCaption(theme()), page));
    orRow->addWidget(new DividerWidget(line, page), 1);
    col->addLayout(orRow);
    col->addSpacing(8);

    col->addWidget(styledLabel(QStringLiteral("Paste Cookie Data"), AppTextStyles::fluentCaption(theme()), page));
    col->addSpacing(4);
    TextFieldProps props;
    props.maxLines = 6;
    props.style = AppTextStyles::codeText(theme());
    props.placeholder = QStringLiteral("Paste cookie data here...");
    props.onChanged = [this](const QString&) { refresh(); };
    paste_ = new TextFieldWidget(std::move(props), page);
    paste_->setObjectName(QStringLiteral("cookiePasteField"));
    paste_->textEdit()->setObjectName(QStringLiteral("cookiePaste"));
    paste_->textEdit()->setAccessibleName(QStringLiteral("Paste Cookie Data"));
    paste_->setFixedHeight(120);
    col->addWidget(paste_);
    col->addStretch(1);
    return page;
}

QWidget* CookieImportExportDialog::buildExportTab(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* col = columnOf(page, 0);
    auto* strip = new StatsStrip(page);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 8, 8, 8);
    for (int i = 0; i < 4; ++i) {
        auto* item = new QWidget(strip);
        auto* itemColumn = columnOf(item, 2);
        auto* count = styledLabel(QStringLiteral("0"), AppTextStyles::fluentTitle(theme()).withWeight(600), item);
        count->setAlignment(Qt::AlignCenter);
        counts_.push_back(count);
        itemColumn->addWidget(count);
        auto* label = styledLabel(QString::fromUtf8(kStatItems[i].label), AppTextStyles::fluentCaption(theme()), item);
        label->setAlignment(Qt::AlignCenter);
        itemColumn->addWidget(label);
        row->addWidget(item, 1);
    }
    col->addWidget(strip);
    col->addSpacing(12);
    col->addWidget(styledLabel(QStringLiteral("Format"), AppTextStyles::fluentCaption(theme()), page));
    col->addSpacing(4);
    exportStrip_ = new ChoiceStrip(
        {QStringLiteral("JSON"), QStringLiteral("Netscape")}, 0,
        [this](int i) {
            exportFormat_ = kExportChoices[i];
            exportStrip_->setSelected(i);
        },
        segmentLook(), page);
    exportStrip_->setObjectName(QStringLiteral("cookieExportFormat"));
    exportStrip_->setAccessibleName(QStringLiteral("Export format"));
    col->addWidget(exportStrip_, 0, Qt::AlignLeft);
    col->addSpacing(12);
    copy_ = makeButton(QStringLiteral("Copy to Clipboard"), ButtonVariant::secondary, ButtonSize::small, {},
                       glyph::kCopy, page);
    copy_->setObjectName(QStringLiteral("cookieCopyToClipboard"));
    col->addWidget(copy_, 0, Qt::AlignLeft);
    col->addStretch(1);
    return page;
}

void CookieImportExportDialog::selectTab(int index) {
    tab_ = index;
    tabs_->setSelected(index);
    pages_->setCurrentIndex(index);
    refresh();
}

bool CookieImportExportDialog::canImport() const {
    return !importing_ && (filePath_ || !paste_->text().trimmed().isEmpty());
}

void CookieImportExportDialog::refresh() {
    const bool dark = isDarkTheme();
    ButtonProps imp = import_->props();
    imp.text = importing_ ? QStringLiteral("Importing...") : QStringLiteral("Import");
    imp.onPressed = canImport() ? std::function<void()>([this] { startImport(); }) : std::function<void()>();
    import_->setProps(imp);
    ButtonProps exp = export_->props();
    exp.text = exporting_ ? QStringLiteral("Exporting...") : QStringLiteral("Export");
    exp.onPressed = stats_.total >= 1 ? std::function<void()>([this] { startExport(); }) : std::function<void()>();
    export_->setProps(exp);
    ButtonProps copy = copy_->props();
    copy.onPressed = stats_.total >= 1 ? std::function<void()>([this] { copyToClipboard(); }) : std::function<void()>();
    copy_->setProps(copy);
    import_->setVisible(tab_ == 0);
    export_->setVisible(tab_ == 1);
    for (int i = 0; i < 4; ++i) {
        const int count = countOf(stats_, i);
        counts_[i]->setText(QString::number(count));
        const QColor color =
            count < 1 ? pick(dark, 0xFF9D9D9D, 0xFF5C5C5C) : pick(dark, kStatItems[i].dark, kStatItems[i].light);
        restyleLabel(counts_[i], AppTextStyles::fluentTitle(theme(), color).withWeight(600));
    }
}

void CookieImportExportDialog::chooseFile() {
    const auto files = filePicker_->pickImportFile();
    if (files.empty()) return;
    filePath_ = files.front().path;
    fileName_->setText(files.front().name);
    refresh();
}

void CookieImportExportDialog::startImport() {
    if (!canImport()) return;
    importing_ = true;
    refresh();
    if (filePath_) {
        bloc_->add(ImportCookiesFromFile{filePath_->toStdString(), workspaceId_, importFormat_});
    } else {
        bloc_->add(ImportCookiesFromText{paste_->text().toStdString(), workspaceId_, importFormat_});
    }
}

void CookieImportExportDialog::copyToClipboard() {
    bloc_->add(ExportCookiesToClipboard{workspaceId_, exportFormat_});
}

void CookieImportExportDialog::startExport() {
    exporting_ = true;
    refresh();
    QPointer<CookieImportExportDialog> self(this);
    try {
        const QString name = QString::fromStdString(CookieExportService::generateFileName(exportFormat_));
        const auto path = filePicker_->saveExportFile(exportFormat_, name);
        if (!self) return;
        if (!path) {
            exporting_ = false;
            refresh();
            return;
        }
        // Success is reported when the state holder says the file is written (see onState).
        bloc_->add(ExportCookiesToFile{path->toStdString(), workspaceId_, exportFormat_});
    } catch (...) {
        if (!self || !isVisible()) return;
        exporting_ = false;
        refresh();
        showError(QStringLiteral("Export Failed"), QString::fromStdString(errorDetail(std::current_exception())));
    }
}

void CookieImportExportDialog::onState(const CookieDialogState& state) {
    if (finished_) return;
    if (const auto* loaded = std::get_if<CookieStatisticsLoaded>(&state)) {
        stats_ = loaded->stats;
        refresh();
    } else if (const auto* imported = std::get_if<CookieImportCompleted>(&state)) {
        importing_ = false;
        if (services_.management) services_.management->add(LoadCookies{workspaceId_});
        finishWithSuccess(QStringLiteral("Import Successful"),
                          QStringLiteral("%1 cookies imported").arg(imported->result.importedCookies.size()));
    } else if (const auto* exported = std::get_if<CookieExportCompleted>(&state)) {
        exporting_ = false;
        if (exported->toClipboard) {
            finishWithSuccess(QStringLiteral("Copied"),
                              QStringLiteral("%1 cookies copied to clipboard").arg(exported->result.cookieCount));
        } else {
            finishWithSuccess(QStringLiteral("Export Successful"), QStringLiteral("Cookies exported to file"));
        }
    } else if (const auto* error = std::get_if<CookieDialogError>(&state)) {
        importing_ = exporting_ = false;
        refresh();
        showError(QStringLiteral("Operation Failed"), QString::fromStdString(error->message));
    }
}

void CookieImportExportDialog::finishWithSuccess(const QString& title, const QString& message) {
    finished_ = true;
    closeWith(true);
    displayInfoBar(parentWidget() ? parentWidget() : this,
                   {.title = title + QStringLiteral(" \u2014 ") + message,
                    .severity = InfoBarSeverity::success,
                    .closeGlyph = glyph::kClear},
                   kSuccessTime, *services_.timers);
}

void CookieImportExportDialog::showError(const QString& title, const QString& message) {
    ModalDialog<ContentDialog> dialog(title, this);
    auto* d = dialog.get();
    d->setBarrierDismissible(false);
    d->setContent(styledLabel(message, AppTextStyles::fluentBody(d->theme()), d, true));
    d->addAction(
        makeButton(QStringLiteral("OK"), ButtonVariant::primary, ButtonSize::medium, [d] { d->closeWith(true); }));
    dialog.exec();
}

}  // namespace tolvo
