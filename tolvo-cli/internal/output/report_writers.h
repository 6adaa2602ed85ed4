#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "internal/runner/run_records.h"

// The report forms of a run: coloured terminal lines and "[tolvo]" progress
// lines (standard error), and the JSON, NDJSON and JUnit documents (standard
// output). Writers only format and write.
namespace tolvo::cli {

using WriteError = std::optional<std::string>;  // the stream's failure, if any

std::string colorizeMethod(std::string method);
std::string colorizeStatus(int statusCode);
// The standard reason phrase of a status code, or "Unknown".
std::string statusReason(int statusCode);

class TerminalWriter {
public:
    explicit TerminalWriter(std::ostream& w) : w_(w) {}
    void WriteResult(const runner::RequestResult& result);
    void WriteSummary(const runner::Summary& summary);

private:
    std::ostream& w_;
};

class ProgressWriter {
public:
    explicit ProgressWriter(std::ostream& w) : w_(w) {}
    void WriteRequestProgress(int position, int total, const runner::RequestResult& result);
    void WriteSummary(const runner::Summary& summary);

private:
    std::ostream& w_;
};

class JSONWriter {
public:
    WriteError WriteResults(std::ostream& w, const std::vector<runner::RequestResult>& results,
                            const runner::Summary& summary) const;
};

class JUnitWriter {
public:
    WriteError WriteResults(std::ostream& w, const std::vector<runner::RequestResult>& results,
                            const runner::Summary& summary) const;
};

class NDJSONWriter {
public:
    explicit NDJSONWriter(std::ostream& w) : w_(w) {}
    WriteError Write(const runner::RequestResult& result);
    WriteError Write(const runner::Summary& summary);

private:
    std::ostream& w_;
};

}  // namespace tolvo::cli
