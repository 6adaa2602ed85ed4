#include <ostream>

#include "common/json/ordered_json.h"
#include "internal/output/indexed_texts.h"
#include "internal/output/json_text.h"
#include "internal/output/report_writers.h"
#include "internal/output/run_event_json.h"

namespace tolvo::cli {
namespace {

WriteError writeAll(std::ostream& w, std::string_view text) {
    w.write(text.data(), static_cast<std::streamsize>(text.size()));
    w.flush();
    if (!w) return std::string("write failed");
    return std::nullopt;
}

// A value of the document as the document's writer writes it at `depth` (two spaces a level):
// written alone, each of its lines moved in. No text of JSON holds a line break of its own.
std::string atDepth(const tolvo::common::OrderedJson& value, int depth) {
    const std::string alone = jsonText(value, {.indent = 2});
    const std::string margin(static_cast<std::size_t>(depth) * 2, ' ');
    std::string out;
    out.reserve(alone.size() + margin.size() * 8);
    for (const char c : alone) {
        out += c;
        if (c == '\n') out += margin;
    }
    return out;
}

constexpr int kResultDepth = 2;  // the document > "results" > a result

}  // namespace

JSONWriter::JSONWriter() : results_(std::make_unique<IndexedTexts>()) {}
JSONWriter::~JSONWriter() = default;

void JSONWriter::Add(const runner::RequestResult& result) {
    results_->add(result.Index, atDepth(toJson(result), kResultDepth));
}

// The document {"results": [...], "summary": {...}} as jsonDocument() writes it, the results read
// back one at a time.
WriteError JSONWriter::Write(std::ostream& w, const runner::Summary& summary) {
    if (auto failed = writeAll(w, results_->empty() ? "{\n  \"results\": []" : "{\n  \"results\": [")) return failed;
    bool first = true;
    if (auto failed = results_->forEach([&](std::string_view text) {
            std::string piece(first ? "\n    " : ",\n    ");
            first = false;
            piece += text;
            return writeAll(w, piece);
        }))
        return failed;
    std::string tail = results_->empty() ? "" : "\n  ]";
    tail += ",\n  \"summary\": " + atDepth(toJson(summary), 1) + "\n}\n";
    return writeAll(w, tail);
}

WriteError JSONWriter::WriteResults(std::ostream& w, const std::vector<runner::RequestResult>& results,
                                    const runner::Summary& summary) const {
    JSONWriter document;
    for (std::size_t i = 0; i < results.size(); ++i)
        document.results_->add(static_cast<int>(i), atDepth(toJson(results[i]), kResultDepth));
    return document.Write(w, summary);
}

WriteError NDJSONWriter::Write(const runner::RequestResult& result) {
    return writeAll(w_, resultLine(result));
}

WriteError NDJSONWriter::Write(const runner::Summary& summary) {
    return writeAll(w_, jsonLine(toJson(summary)));
}

}  // namespace tolvo::cli
