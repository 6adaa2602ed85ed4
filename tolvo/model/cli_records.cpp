/*
 * Decodes what tolvo-cli prints into records, for the convert, analyze and export data. Convert
 * output is read line by line with tryDecodeLine, analyze output as one document with fromStdout;
 * both trim the text, parse it and hand the object to a fromJson. The small rule helpers set how
 * strict each field is: some throw RecordReadError on a wrong kind, others fall back to an empty
 * value or 0. Missing and null are treated alike, because the lookups go through presentValue.
 */
#include "model/cli_records.h"

#include <cmath>

namespace tolvo {
namespace {

// Used in error messages only. The numeric kinds share one name, and kinds without a case of their
// own, such as binary, are called "value".
std::string kindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            return "object";
        case Json::value_t::array:
            return "list";
        case Json::value_t::string:
            return "text";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::null:
            return "null";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "number";
        default:
            return "value";
    }
}

// The pointer leads into the given object, so it must not outlive it.
const Json* presentValue(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Must not return: the callers go on to read the value as the expected kind. A text in "requests"
// gives the message "requests" must be a number, got text, with the key in quotes.
[[noreturn]] void wrongKind(std::string_view key, std::string_view expected, const Json& got) {
    throw RecordReadError("\"" + std::string(key) + "\" must be " + std::string(expected) + ", got " + kindName(got));
}

std::int64_t truncated(const Json& number) {
    if (number.is_number_integer()) return number.get<std::int64_t>();
    if (number.is_number_unsigned()) return static_cast<std::int64_t>(number.get<std::uint64_t>());
    // Drops the fraction without rounding: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(std::trunc(number.get<double>()));
}

// A text value, "" when missing or null; another kind fails.
std::string textRule(const Json& object, std::string_view key) {
    const Json* v = presentValue(object, key);
    if (!v) return {};
    if (!v->is_string()) wrongKind(key, "text", *v);
    return v->get<std::string>();
}

// A number truncated toward zero, 0 when missing or null; another kind fails.
int countRule(const Json& object, std::string_view key) {
    const Json* v = presentValue(object, key);
    if (!v) return 0;
    if (!v->is_number()) wrongKind(key, "a number", *v);
    return static_cast<int>(truncated(*v));
}

// The summary counts never fail: anything but a number reads as 0.
int lenientInt(const Json& object, std::string_view key) {
    const Json* v = presentValue(object, key);
    return v && v->is_number() ? static_cast<int>(truncated(*v)) : 0;
}

// The text elements of a list in order; anything else gives an empty list.
std::vector<std::string> textList(const Json* value) {
    std::vector<std::string> out;
    if (!value || !value->is_array()) return out;
    for (const Json& e : *value)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// A missing list means no calls and a value of another kind throws, but an element that is not an
// object is skipped silently. So decode may take for granted that it gets an object.
template <class Decode>
void objectList(const Json& object, std::string_view key, Decode decode) {
    const Json* v = presentValue(object, key);
    if (!v) return;
    if (!v->is_array()) wrongKind(key, "a list", *v);
    for (const Json& e : *v)
        if (e.is_object()) decode(e);
}

// A missing object is decoded as an empty one, so the defaults come from the decoder's own field
// rules: without "entities" all four counts are set to 0. The decoder must not keep a reference to
// its argument, since the empty object lives for that call alone.
template <class Decode>
void objectRule(const Json& object, std::string_view key, Decode decode) {
    const Json* v = presentValue(object, key);
    if (!v) {
        decode(Json::object());
        return;
    }
    if (!v->is_object()) wrongKind(key, "an object", *v);
    decode(*v);
}

// Any JSON value as text: a text as it is, anything else in its JSON form.
std::string anyAsText(const Json* value) {
    if (!value) return {};
    if (value->is_string()) return value->get<std::string>();
    return json_read::dump(*value);
}

// The results are dropped on purpose; the calls matter for the exception they throw on a wrong
// kind.
void decodeScriptDetail(const Json& o) {
    textRule(o, "entity");
    textRule(o, "scriptType");
    countRule(o, "lines");
}

// The report's usage sections are not kept, but a value of the wrong kind in them still
// means the report is not what this application understands.
void checkUsageSections(const Json& object) {
    // With {"count": "3"} in an element the whole report fails, while {"count": null} or no count
    // at all passes.
    objectList(object, "authTypes", [](const Json& o) {
        textRule(o, "type");
        countRule(o, "count");
    });
    objectList(object, "bodyTypes", [](const Json& o) {
        textRule(o, "type");
        textRule(o, "contentType");
        countRule(o, "count");
    });
    objectRule(object, "scripts", [](const Json& o) {
        countRule(o, "total");
        countRule(o, "preRequest");
        countRule(o, "postResponse");
        objectList(o, "details", decodeScriptDetail);
    });
    objectRule(object, "variables", [](const Json& o) { countRule(o, "total"); });
    objectList(object, "environments", [](const Json& o) {
        textRule(o, "name");
        countRule(o, "variableCount");
        countRule(o, "secretCount");
    });
}

}  // namespace

// Three outcomes: a blank line gives nullopt and can be skipped, an object gives a record, and any
// other JSON value throws.
std::optional<ImportedEntity> ImportedEntity::tryDecodeLine(std::string_view line) {
    auto begin = line.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return std::nullopt;
    auto end = line.find_last_not_of(" \t\r\n");
    // Both positions are inclusive, hence the + 1: in "  {}" followed by a line break, begin is 2
    // and end is 3, so two characters are parsed.
    Json value = json_read::parse(line.substr(begin, end - begin + 1));
    if (!value.is_object())
        throw RecordReadError("tolvo-cli convert: expected JSON object on stdout line, got " + kindName(value));
    return fromJson(value);
}

// One record type serves every kind of line, so fields that a line does not use stay empty or 0.
// The value of type is not checked here; a caller must be ready for one it does not know.
ImportedEntity ImportedEntity::fromJson(const Json& object) {
    ImportedEntity e;
    e.type = textRule(object, "type");
    // More lenient than the text fields: an id that is not a number leaves e.id without a value
    // and does not throw.
    if (const Json* id = presentValue(object, "id"); id && id->is_number()) e.id = truncated(*id);
    e.name = textRule(object, "name");
    e.entityType = textRule(object, "entityType");
    e.filePath = textRule(object, "filePath");
    e.message = textRule(object, "message");
    e.severity = textRule(object, "severity");
    e.category = textRule(object, "category");
    e.entityName = textRule(object, "entityName");
    // Only the outer kind is checked; the contents are copied as they are, and their reader has to
    // check them.
    if (const Json* data = presentValue(object, "data")) {
        if (!data->is_object()) wrongKind("data", "an object", *data);
        e.data = *data;
    }
    // From here on a wrong kind reads as 0, unlike in EntityCounts, where the same keys throw.
    e.collections = lenientInt(object, "collections");
    e.folders = lenientInt(object, "folders");
    e.requests = lenientInt(object, "requests");
    e.environments = lenientInt(object, "environments");
    e.runnerPresets = lenientInt(object, "runnerPresets");
    e.warningCount = lenientInt(object, "warningCount");
    e.errorCount = lenientInt(object, "errorCount");
    return e;
}

std::string ImportedEntity::toString() const {
    return "ImportedEntity(" + type + ", id=" + (id ? std::to_string(*id) : "null") + ", name=\"" + name + "\")";
}

// Strict counterpart of the summary counts above: a count sent as text fails the whole analysis.
EntityCounts EntityCounts::fromJson(const Json& object) {
    return {
        .collections = countRule(object, "collections"),
        .folders = countRule(object, "folders"),
        .requests = countRule(object, "requests"),
        .environments = countRule(object, "environments"),
    };
}

ConflictResult ConflictResult::fromJson(const Json& object) {
    return {
        .collections = textList(presentValue(object, "collections")),
        .environments = textList(presentValue(object, "environments")),
    };
}

// type and entity are not kept, but reading them still rejects a value of the wrong kind.
AnalyzeWarning AnalyzeWarning::fromJson(const Json& object) {
    textRule(object, "type");
    textRule(object, "entity");
    return {.message = textRule(object, "message")};
}

TransportChange TransportChange::fromJson(const Json& object) {
    return {.change = textRule(object, "change"), .requests = countRule(object, "requests")};
}

// Blank output is an error here and not a skipped line, because the command is expected to print
// one report. A missing report must not look like an empty one.
AnalyzeResult AnalyzeResult::fromStdout(std::string_view out) {
    auto begin = out.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string_view::npos) throw RecordReadError("tolvo-cli analyze: empty stdout");
    auto end = out.find_last_not_of(" \t\r\n\f\v");
    Json value = json_read::parse(out.substr(begin, end - begin + 1));
    if (!value.is_object()) throw RecordReadError("tolvo-cli analyze: expected JSON object, got " + kindName(value));
    return fromJson(value);
}

AnalyzeResult AnalyzeResult::fromJson(const Json& object) {
    AnalyzeResult r;
    r.formatDetected = textRule(object, "formatDetected");
    // When the key is missing or null, r.valid keeps the default from its declaration.
    if (const Json* valid = presentValue(object, "valid")) {
        if (!valid->is_boolean()) wrongKind("valid", "true or false", *valid);
        r.valid = valid->get<bool>();
    }
    // Lenient: a value that is not a list, or elements that are not text, are passed over without
    // an error.
    r.validationErrors = textList(presentValue(object, "validationErrors"));
    objectRule(object, "entities", [&](const Json& o) { r.entities = EntityCounts::fromJson(o); });
    objectList(object, "warnings", [&](const Json& o) { r.warnings.push_back(AnalyzeWarning::fromJson(o)); });
    // Also lenient, unlike "entities": a value that is not an object leaves r.conflicts as it was,
    // so a caller sees no conflict result and no error.
    if (const Json* c = presentValue(object, "conflicts"); c && c->is_object())
        r.conflicts = ConflictResult::fromJson(*c);
    objectList(object, "transportChanges",
               [&](const Json& o) { r.transportChanges.push_back(TransportChange::fromJson(o)); });
    // Stores nothing in r, but may still throw, and then the record filled so far is discarded.
    checkUsageSections(object);
    return r;
}

CliExportDependency CliExportDependency::fromJson(const Json& object) {
    CliExportDependency d;
    d.key = anyAsText(presentValue(object, "key"));
    if (const Json* used = presentValue(object, "usedIn")) {
        if (!used->is_array()) wrongKind("usedIn", "a list", *used);
        // The elements do not go through presentValue, so a null in the list is kept as the text
        // "null" and a number 5 as "5". The result has as many entries as the list.
        for (const Json& e : *used) d.usedIn.push_back(anyAsText(&e));
    }
    anyAsText(presentValue(object, "source"));
    return d;
}

// Both fields accept any JSON kind, so this decoder does not reject a wrong kind; a missing or
// null value gives "".
CliExportAutoGenerated CliExportAutoGenerated::fromJson(const Json& object) {
    return {.key = anyAsText(presentValue(object, "key")), .setBy = anyAsText(presentValue(object, "setBy"))};
}

CliExportValidationIssue CliExportValidationIssue::fromJson(const Json& object) {
    for (std::string_view key : {"file", "issue", "severity"}) anyAsText(presentValue(object, key));
    return {};
}

}  // namespace tolvo
