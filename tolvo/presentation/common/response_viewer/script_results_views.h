#pragma once

#include <set>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/test_result.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

// The test outcomes of a run: a header with the pass count, one row per test in the order they
// ran, and a failed test's message under its row while the row is opened. Which rows are open
// is kept by position for the view's life, also across new results.
class TestResultsView : public Themed<QWidget> {
public:
    TestResultsView(std::vector<TestResult> results, TestSummary summary, QString title, QWidget* parent = nullptr);
    void setResults(std::vector<TestResult> results, TestSummary summary);
    // "3/4 passed"; empty when no test ran (no badge is shown then).
    QString summaryText() const;
    bool summaryIsSuccess() const { return summary_.failed == 0 && summary_.total > 0; }
    int rowCount() const { return static_cast<int>(results_.size()); }
    QWidget* row(int index) const;
    // The message under row `index` while it is open, else null.
    QWidget* expandedMessage(int index) const;
    void toggle(int index);
    // "12ms"; empty under one millisecond.
    static QString durationText(const TestResult& result);

private:
    void render();

    std::vector<TestResult> results_;
    TestSummary summary_;
    QString title_;
    std::set<int> expanded_;
    QWidget* body_ = nullptr;
};

}  // namespace tolvo
