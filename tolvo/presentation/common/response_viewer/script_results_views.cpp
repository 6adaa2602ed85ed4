#include "presentation/common/response_viewer/script_results_views.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"

namespace tolvo {
namespace {

QWidget* header(const QString& title, const QString& detail, EnhancedThemeManager& theme, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    auto* t = new TextLabel(title, row);
    t->setStyle(AppTextStyles::fluentBodyStrong(theme));
    layout->addWidget(t);
    auto* d = new TextLabel(detail, row);
    d->setObjectName(QStringLiteral("scriptViewDetail"));
    d->setStyle(AppTextStyles::fluentCaption(theme, pick(theme.isDark(), 0xFF9D9D9D, 0xFF6A6A6A)));
    layout->addWidget(d);
    layout->addStretch(1);
    return row;
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    return area;
}

QColor levelColor(ConsoleLevel level, bool dark) {
    switch (level) {
        case ConsoleLevel::error:
            return pick(dark, 0xFFFF6B6B, 0xFFD13438);
        case ConsoleLevel::warn:
            return pick(dark, 0xFFFFB74D, 0xFF9D5D00);
        case ConsoleLevel::info:
            return pick(dark, 0xFF4FC3F7, 0xFF0063B1);
        case ConsoleLevel::debug:
            return pick(dark, 0xFF9D9D9D, 0xFF6A6A6A);
        case ConsoleLevel::log:
            break;
    }
    return pick(dark, 0xFFE0E0E0, 0xFF1A1A1A);
}

}  // namespace

TestResultsView::TestResultsView(std::vector<TestResult> results, TestSummary summary, QString title, QWidget* parent)
    : Themed<QWidget>(parent), results_(std::move(results)), summary_(summary) {
    setObjectName(QStringLiteral("testResultsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(title, summaryText(), theme(), this));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(10, 0, 10, 10);
    rows->setSpacing(4);
    const bool dark = isDarkTheme();
    for (const TestResult& r : results_) {
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto* mark = new GlyphView(r.passed ? glyph::kCompleted : glyph::kErrorBadge, 14, row);
        mark->setColor(r.passed ? pick(dark, 0xFF54B054, 0xFF0F7B0F) : pick(dark, 0xFFFF6B6B, 0xFFD13438));
        line->addWidget(mark);
        auto* name = new TextLabel(QString::fromStdString(r.name), row);
        name->setStyle(AppTextStyles::fluentBody(theme()));
        line->addWidget(name, 1);
        auto* ms = new TextLabel(QString::number(r.durationMs()) + QStringLiteral(" ms"), row);
        ms->setStyle(AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF6A6A6A)));
        line->addWidget(ms);
        rows->addWidget(row);
        if (r.error) {
            auto* error = new QLabel(QString::fromStdString(*r.error), list);
            error->setWordWrap(true);
            error->setContentsMargins(22, 0, 0, 4);
            QPalette pal = error->palette();
            pal.setColor(QPalette::WindowText, pick(dark, 0xFFFF6B6B, 0xFFD13438));
            error->setPalette(pal);
            rows->addWidget(error);
        }
    }
    rows->addStretch(1);
    column->addWidget(scrolling(list, this), 1);
}

QString TestResultsView::summaryText() const {
    return QString::number(summary_.passed) + u'/' + QString::number(summary_.total) + QStringLiteral(" passed");
}

ConsoleOutputView::ConsoleOutputView(std::vector<ConsoleEntry> entries, QString title, QWidget* parent)
    : Themed<QWidget>(parent), entries_(std::move(entries)) {
    setObjectName(QStringLiteral("consoleOutputView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* top = header(title, QString::number(entries_.size()) + QStringLiteral(" entries"), theme(), this);
    filter_ = new QComboBox(top);
    filter_->setObjectName(QStringLiteral("consoleLevelFilter"));
    filter_->setAccessibleName(QStringLiteral("Level"));
    filter_->addItems({QStringLiteral("All"), QStringLiteral("log"), QStringLiteral("info"), QStringLiteral("warn"),
                       QStringLiteral("error"), QStringLiteral("debug")});
    top->layout()->addWidget(filter_);
    copy_ = new GlyphButton(glyph::kCopy, 14, 5, top);
    copy_->setObjectName(QStringLiteral("consoleCopy"));
    copy_->setToolTip(QStringLiteral("Copy log"));
    copy_->setAccessibleName(QStringLiteral("Copy log"));
    copy_->setColor(pick(isDarkTheme(), 0xFFCCCCCC, 0xFF424242));
    top->layout()->addWidget(copy_);
    column->addWidget(top);
    list_ = new QWidget;
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(10, 0, 10, 10);
    rows->setSpacing(2);
    column->addWidget(scrolling(list_, this), 1);
    connect(filter_, &QComboBox::currentTextChanged, this, [this] { render(); });
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        if (QClipboard* c = QApplication::clipboard()) c->setText(logText());
    });
    render();
}

void ConsoleOutputView::setFilter(const QString& level) {
    filter_->setCurrentText(level);
}

int ConsoleOutputView::shownCount() const {
    const QString level = filter_->currentText();
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const ConsoleEntry& e) {
        const auto name = consoleLevelName(e.level);
        return level == QLatin1String("All") ||
               QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) == level;
    }));
}

QString ConsoleOutputView::logText() const {
    QStringList lines;
    for (const ConsoleEntry& e : entries_) lines << QString::fromStdString(e.toString());
    return lines.join(u'\n');
}

void ConsoleOutputView::render() {
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString level = filter_->currentText();
    const bool dark = isDarkTheme();
    for (const ConsoleEntry& e : entries_) {
        const QString name =
            QString::fromLatin1(consoleLevelName(e.level).data(), static_cast<int>(consoleLevelName(e.level).size()));
        if (level != QLatin1String("All") && name != level) continue;
        auto* line = new QLabel(QString::fromStdString(e.toString()), list_);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono(QStringLiteral("Consolas"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(12);
        line->setFont(mono);
        QPalette pal = line->palette();
        pal.setColor(QPalette::WindowText, levelColor(e.level, dark));
        line->setPalette(pal);
        rows->addWidget(line);
    }
    rows->addStretch(1);
}

}  // namespace tolvo
