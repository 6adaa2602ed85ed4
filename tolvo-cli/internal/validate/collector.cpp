/*
 * Gathers validation findings per file and turns them into ordered results, totals and a JSON
 * document. Findings enter through AddError and AddWarning, which set the severity and shorten
 * long texts before storing them. The results live in a map keyed by path, while a separate list
 * of paths keeps the order in which files were first met; both have to change together, as
 * getOrCreate and Rename do.
 */
#include "internal/validate/collector.h"
#include "common/json/ordered_json.h"

#include <algorithm>

namespace tolvo::cli::validate {

Collector NewCollector() {
    return Collector{};
}

namespace {

// A finding names what it is about; it never repeats a huge value whole. The bounds hold for
// every finding, whatever check made it.
constexpr std::size_t kMaxMessageBytes = 4096;
constexpr std::size_t kMaxValueBytes = 256;

void bound(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    // Steps back over UTF-8 continuation bytes so that no character is split. If byte 256
    // continues a character begun at 255, the cut falls at 255. The ellipsis comes on top of the
    // limit.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    text += "…";
}

ValidationError bounded(ValidationError e) {
    bound(e.Message, kMaxMessageBytes);
    bound(e.Value, kMaxValueBytes);
    bound(e.Field, kMaxValueBytes);
    for (auto& s : e.Suggestions) bound(s, kMaxValueBytes);
    return e;
}

}  // namespace

FileResult& Collector::getOrCreate(const std::string& path) {
    auto [it, isNew] = results_.try_emplace(path);
    // The path joins the order once, on first sight, whichever call mentions it first.
    if (isNew) {
        it->second.Path = path;
        order_.push_back(path);
    }
    return it->second;
}

void Collector::AddError(const std::string& path, ValidationError e) {
    // Overwrites whatever severity the caller set, so it agrees with the list the finding goes
    // into.
    e.Severity = "error";
    getOrCreate(path).Errors.push_back(bounded(std::move(e)));
}

void Collector::AddWarning(const std::string& path, ValidationError e) {
    e.Severity = "warning";
    getOrCreate(path).Warnings.push_back(bounded(std::move(e)));
}

void Collector::SetEntityType(const std::string& path, const std::string& type) {
    // Creates the result if need be, so a file without findings is still listed and counted as
    // valid.
    getOrCreate(path).EntityType = type;
}

void Collector::Rename(const std::string& from, const std::string& to) {
    const auto it = results_.find(from);
    if (it == results_.end() || from == to) return;
    // A map key cannot be changed in place, so the result is moved out, its entry erased, and the
    // result stored again under the new path.
    FileResult r = std::move(it->second);
    results_.erase(it);
    r.Path = to;
    results_[to] = std::move(r);
    std::replace(order_.begin(), order_.end(), from, to);
}

const FileResult* Collector::find(const std::string& path) const {
    const auto it = results_.find(path);
    return it == results_.end() ? nullptr : &it->second;
}

std::vector<FileResult> Collector::Results() const {
    std::vector<FileResult> out;
    for (const auto& p : order_) out.push_back(results_.at(p));
    return out;
}

Summary Collector::Summary() const {
    // Inside this member function the plain name means the function, so the type needs "struct".
    struct Summary s;
    for (const auto& [path, r] : results_) {
        ++s.TotalFiles;
        // Warnings do not count here: a file with three warnings and no error is valid.
        if (r.Errors.empty())
            ++s.ValidFiles;
        else
            ++s.ErrorFiles;
        s.TotalErrors += static_cast<int>(r.Errors.size());
        s.TotalWarnings += static_cast<int>(r.Warnings.size());
    }
    return s;
}

ValidateOutput Collector::Output() const {
    return {Results(), Summary()};
}

bool Collector::HasErrors() const {
    return std::any_of(results_.begin(), results_.end(), [](const auto& kv) { return !kv.second.Errors.empty(); });
}

namespace {

tolvo::common::OrderedJson findingJson(const ValidationError& e) {
    tolvo::common::OrderedJson j{
        {"line", e.Line}, {"column", e.Column}, {"severity", e.Severity}, {"code", e.Code}, {"message", e.Message}};
    // The last three keys are left out when empty, so a reader must not expect them in each
    // finding.
    if (!e.Field.empty()) j["field"] = e.Field;
    if (!e.Value.empty()) j["value"] = e.Value;
    if (!e.Suggestions.empty()) j["suggestions"] = e.Suggestions;
    return j;
}

tolvo::common::OrderedJson findingsJson(const std::vector<ValidationError>& list) {
    auto out = tolvo::common::OrderedJson::array();
    for (const auto& e : list) out.push_back(findingJson(e));
    return out;
}

}  // namespace

tolvo::common::OrderedJson toJson(const ValidateOutput& output) {
    auto files = tolvo::common::OrderedJson::array();
    for (const auto& f : output.Files) {
        files.push_back({{"path", f.Path},
                         {"entity_type", f.EntityType},
                         {"errors", findingsJson(f.Errors)},
                         {"warnings", findingsJson(f.Warnings)}});
    }
    const auto& s = output.Summary;
    return {{"files", files},
            {"summary",
             {{"total_files", s.TotalFiles},
              {"valid_files", s.ValidFiles},
              {"error_files", s.ErrorFiles},
              {"total_errors", s.TotalErrors},
              {"total_warnings", s.TotalWarnings}}}};
}

}  // namespace tolvo::cli::validate
