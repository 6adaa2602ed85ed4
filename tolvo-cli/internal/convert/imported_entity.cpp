/*
 * Turns one import record into a line of JSON text. The record's data is first searched for
 * numbers that JSON cannot hold, and only then is the caller's string touched, so a failed call
 * leaves it as it was. The writer adds fields in call order, which is therefore their order in the
 * line.
 */
#include "internal/convert/imported_entity.h"

#include <cmath>

#include "internal/output/json_text.h"

namespace tolvo::cli::convert {

namespace {

// Searches depth first and stops at the first NaN or infinity; integers, text and empty containers
// end in nullopt.
std::optional<std::string> firstNonFinite(const nlohmann::json& value) {
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
        return std::nullopt;
    }
    if (value.is_structured()) {
        for (const auto& child : value) {
            if (auto bad = firstNonFinite(child)) return bad;
        }
    }
    return std::nullopt;
}

class LineWriter {
public:
    // Assigning "{" drops whatever the string held. keyOf depends on it: a length of 1 means no
    // field has been written yet, so no comma is due.
    explicit LineWriter(std::string& out) : out_(out) { out_ = "{"; }

    void text(const char* key, const std::string& value) {
        if (value.empty()) return;
        keyOf(key);
        appendJsonString(out_, value);
    }
    void integer(const char* key, std::int64_t value) {
        if (value == 0) return;
        keyOf(key);
        out_ += std::to_string(value);
    }
    void value(const char* key, const nlohmann::json& v) {
        keyOf(key);
        appendJsonText(out_, v);
    }
    void finish() { out_ += "}\n"; }

private:
    void keyOf(const char* key) {
        if (out_.size() > 1) out_ += ',';
        appendJsonString(out_, key);
        out_ += ':';
    }
    std::string& out_;
};

}  // namespace

std::optional<std::string> entityLine(const ImportedEntity& e, std::string& line) {
    if (auto bad = firstNonFinite(e.Data)) return "unsupported value: " + *bad;
    LineWriter w(line);
    w.text("type", e.Type);
    // Goes through value() and not integer(), so an ID of 0 is still written while an absent one
    // is left out.
    if (e.ID) w.value("id", *e.ID);
    w.text("name", e.Name);
    w.text("entityType", e.EntityType);
    w.text("filePath", e.FilePath);
    w.text("message", e.Message);
    w.text("severity", e.Severity);
    w.text("category", e.Category);
    w.text("entityName", e.EntityName);
    if (e.Data.is_object() && !e.Data.empty()) w.value("data", e.Data);
    w.integer("collections", e.Collections);
    w.integer("folders", e.Folders);
    w.integer("requests", e.Requests);
    w.integer("environments", e.Environments);
    w.integer("runnerPresets", e.RunnerPresets);
    w.integer("warningCount", e.WarningCount);
    w.integer("errorCount", e.ErrorCount);
    if (!e.HashMapData.is_null()) w.value("hashMapData", e.HashMapData);
    w.finish();
    return std::nullopt;
}

}  // namespace tolvo::cli::convert
