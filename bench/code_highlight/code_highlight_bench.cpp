// The body editor's colouring of a JSON object of 200,000 members written on one line (a minified
// body) against the same members one to a line, in turns in one run: the goal is "ratio" (the
// one line's processor time over the lines') within 3. The colouring once cost the square of a
// line's length, so a minified body of a few megabytes held the UI loop for minutes.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <ctime>
#include <vector>

#include "presentation/widgets/code_editor/language_grammars.h"

namespace {

constexpr int kMembers = 200'000;

QString members(const QString& separator) {
    QString text = QStringLiteral("{");
    for (int i = 0; i < kMembers; ++i)
        text += (i ? QStringLiteral(",") + separator : separator) + QStringLiteral("\"f%1\": \"v%1\"").arg(i);
    return text + separator + QStringLiteral("}\n");
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Colours `text` line by line as the editor does, carrying the state from line to line.
double colour(const QString& text) {
    tolvo::Highlighter highlighter(tolvo::langLumoJson());
    std::vector<tolvo::Highlighter::Token> tokens;
    const double start = cpuSeconds();
    int state = tolvo::Highlighter::kInitialState;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        end = end < 0 ? text.size() : end + 1;
        tokens.clear();
        state = highlighter.highlightLine(state, QStringView(text).mid(from, end - from), tokens);
        benchmark::DoNotOptimize(tokens.data());
        from = end;
    }
    return cpuSeconds() - start;
}

void BM_OneLineAgainstOneMemberALine(benchmark::State& state) {
    const QString oneLine = members({});
    const QString lines = members(QStringLiteral("\n"));
    std::vector<double> ratios;
    for (auto _ : state) {
        const double line = colour(oneLine);
        const double many = colour(lines);
        ratios.push_back(line / many);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["bytes"] = static_cast<double>(oneLine.size());
}
BENCHMARK(BM_OneLineAgainstOneMemberALine)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
