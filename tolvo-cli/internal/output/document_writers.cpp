/*
 * Writes run results as JSON, either as one document with the results and the summary or as one
 * line for each Write call; both ways end in writeAll, which answers a stream failure as text.
 */
#include <ostream>

#include "common/json/ordered_json.h"
#include "internal/output/json_text.h"
#include "internal/output/report_writers.h"
#include "internal/output/run_event_json.h"

namespace tolvo::cli {
namespace {

WriteError writeAll(std::ostream& w, const std::string& text) {
    w.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the check, so that a failure held back by buffering shows up here.
    w.flush();
    if (!w) return std::string("write failed");
    return std::nullopt;
}

}  // namespace

WriteError JSONWriter::WriteResults(std::ostream& w, const std::vector<runner::RequestResult>& results,
                                    const runner::Summary& summary) const {
    tolvo::common::OrderedJson doc;
    // Set up front so that a run without results gives [] and not null.
    doc["results"] = tolvo::common::OrderedJson::array();
    for (const auto& r : results) doc["results"].push_back(toJson(r));
    doc["summary"] = toJson(summary);
    return writeAll(w, jsonDocument(doc));
}

WriteError NDJSONWriter::Write(const runner::RequestResult& result) {
    return writeAll(w_, resultLine(result));
}

WriteError NDJSONWriter::Write(const runner::Summary& summary) {
    return writeAll(w_, jsonLine(toJson(summary)));
}

}  // namespace tolvo::cli
