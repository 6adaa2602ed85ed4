#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/records/run_records.h"

namespace tolvo::cli {
class IndexedTexts;
}

// The report forms of a run: coloured terminal lines and "[tolvo]" progress
// lines (standard error), and the JSON, NDJSON and JUnit documents (standard
// output). Writers only format and write.
namespace tolvo::cli {

using WriteError = std::optional<std::string>;  // the stream's failure, if any

std::string colorizeMethod(std::string method, bool colour = true);
std::string colorizeStatus(int statusCode, bool colour = true);
// The standard reason phrase of a status code, or "Unknown".
std::string statusReason(int statusCode);

class TerminalWriter {
public:
    explicit TerminalWriter(std::ostream& w, bool colour = true) : w_(w), colour_(colour) {}
    void WriteResult(const runner::RequestResult& result);
    void WriteSummary(const runner::Summary& summary);

private:
    std::ostream& w_;
    bool colour_;
};

class ProgressWriter {
public:
    explicit ProgressWriter(std::ostream& w) : w_(w) {}
    void WriteRequestProgress(int position, int total, const runner::RequestResult& result);
    void WriteSummary(const runner::Summary& summary);

private:
    std::ostream& w_;
};

// The JSON document of a run. Results may be added as they finish, in any order: each is kept
// aside as its text in the document, placed by the request's index (see IndexedTexts).
// WriteResults writes the results in the order given.
class JSONWriter {
public:
    JSONWriter();
    ~JSONWriter();
    void Add(const runner::RequestResult& result);
    WriteError Write(std::ostream& w, const runner::Summary& summary);

    WriteError WriteResults(std::ostream& w, const std::vector<runner::RequestResult>& results,
                            const runner::Summary& summary) const;

private:
    std::unique_ptr<IndexedTexts> results_;
};

// The JUnit document of a run. Results may be added as they finish, in any order: each is kept
// aside as the XML text of its cases, placed by the request's index (see IndexedTexts).
// WriteResults writes the results in the order given.
class JUnitWriter {
public:
    JUnitWriter();
    ~JUnitWriter();
    void Add(const runner::RequestResult& result);
    WriteError Write(std::ostream& w, const runner::Summary& summary);

    WriteError WriteResults(std::ostream& w, const std::vector<runner::RequestResult>& results,
                            const runner::Summary& summary) const;

private:
    std::string render(const runner::RequestResult& result);  // also counts the cases
    std::unique_ptr<IndexedTexts> cases_;  // each case on a line of its own, a line break before each
    int tests_ = 0;
    int failures_ = 0;
    int errors_ = 0;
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
