#pragma once

#include <QComboBox>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/test_result.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

// The test outcomes of a run under a title: a summary line and one row per test.
class TestResultsView : public Themed<QWidget> {
public:
    TestResultsView(std::vector<TestResult> results, TestSummary summary, QString title, QWidget* parent = nullptr);
    QString summaryText() const;
    int rowCount() const { return static_cast<int>(results_.size()); }

private:
    std::vector<TestResult> results_;
    TestSummary summary_;
};

// The console lines of a run under a title, with a level filter and a copy of the log.
class ConsoleOutputView : public Themed<QWidget> {
public:
    ConsoleOutputView(std::vector<ConsoleEntry> entries, QString title, QWidget* parent = nullptr);
    // "All" or one level's name.
    void setFilter(const QString& level);
    int shownCount() const;
    QString logText() const;
    QComboBox* filter() const { return filter_; }
    GlyphButton* copyButton() const { return copy_; }

private:
    void render();

    std::vector<ConsoleEntry> entries_;
    QComboBox* filter_;
    GlyphButton* copy_;
    QWidget* list_;
};

}  // namespace tolvo
