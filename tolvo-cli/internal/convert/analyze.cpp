/*
 * Turns import data into one JSON report of what a conversion would find in it, storing nothing.
 * AnalyzeWithOptions settles the format, reads the data through readAs, then walks each
 * collection's items recursively while a shared Tally gathers counts of auth, body, transport and
 * script use. Only after the walk are those counts turned into JSON, since the sections need final
 * totals. Detection, format and parse failures leave early through invalid, which fills the same
 * core sections with zeros and nulls so that readers find the keys either way.
 */
#include "internal/convert/analyze.h"

#include <algorithm>

#include "internal/convert/format_detector.h"
#include "internal/convert/parser_registry.h"
#include "internal/convert/postman_parser.h"
#include "internal/convert/text_util.h"
#include "internal/convert/tolvo_parser.h"
#include "internal/convert/transport_changes.h"
#include "internal/output/json_text.h"

namespace tolvo::cli::convert {

namespace {

// Counts by key, in the order keys were first seen.
class Counter {
public:
    // A linear search over a vector keeps first-seen order, which a sorted or hashed map would
    // lose; the cost grows with the number of distinct keys, not with the number of requests.
    // Adding "none", "raw|json", "none" gives none 2, then raw|json 1.
    void add(const std::string& key) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (it == entries_.end()) {
            entries_.emplace_back(key, 1);
        } else {
            ++it->second;
        }
    }
    const std::vector<std::pair<std::string, int>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, int>> entries_;
};

// One Tally is passed by reference through the whole walk, so its numbers run across nested
// folders and across collections.
struct Tally {
    Counter auth, body;
    Counter transport;  // what the requests' own settings change, by the requests that change it
    int total = 0, pre = 0, post = 0;
    Json details = Json::array();

    // Counts a script that is present and not empty, as total == pre + post. Folders and
    // collections pass a null requestName: their scripts enter the totals but add no details
    // entry, so details can be shorter than total. Lines are the line feeds plus one, so "a\nb"
    // gives 2.
    void script(const std::optional<IntermediateScript>& s, bool preRequest, const std::string* requestName) {
        if (!s || s->Source.empty()) return;
        ++total;
        ++(preRequest ? pre : post);
        if (!requestName) return;
        details.push_back({{"entity", *requestName},
                           {"scriptType", preRequest ? "pre_request" : "post_response"},
                           {"lines", std::count(s->Source.begin(), s->Source.end(), '\n') + 1}});
    }
};

// Builds the counting key for a body. Raw and json modes share the "raw|" prefix followed by the
// language, with json standing in for an empty one, so raw text in xml becomes "raw|xml". The bar
// is split off again when the report is written, so both places must agree on it.
std::string bodyKey(const std::optional<IntermediateBody>& body) {
    if (!body || body->Mode.empty() || body->Mode == "none") return "none";
    if (body->Mode == "raw" || body->Mode == "json") {
        const std::string language = body->language();
        return "raw|" + (language.empty() ? std::string("json") : language);
    }
    return body->Mode;
}

// Folders contribute only their scripts and their children; auth, body and transport settings are
// counted per request. A request without its own auth is counted as "inherit", so the auth counts
// still cover every request.
void analyzeItems(const std::vector<IntermediateItem>& items, Tally& t) {
    for (const auto& item : items) {
        if (item.isFolder()) {
            analyzeItems(item.Items, t);
            t.script(item.PreScript, true, nullptr);
            t.script(item.PostScript, false, nullptr);
            continue;
        }
        t.auth.add(item.Auth ? item.Auth->Type : "inherit");
        t.body.add(bodyKey(item.Body));
        for (const auto& change : transportChanges(item.Settings)) t.transport.add(change);
        t.script(item.PreScript, true, &item.Name);
        t.script(item.PostScript, false, &item.Name);
    }
}

// Appends each {{name}} once, trimmed, in order of first appearance. The names list is shared
// between calls, so duplicates are dropped across the whole collection: "{{ a }}/{{b}}/{{a}}"
// yields a, b.
void extractVarRefs(const std::string& text, std::vector<std::string>& names) {
    std::size_t at = 0;
    while ((at = text.find("{{", at)) != std::string::npos) {
        // The search starts at the opening braces, which cannot match "}}", so close is at least
        // at + 2 and the length below cannot wrap around. An opening without a close ends the
        // scan, and "{{}}" gives an empty name that is skipped.
        const auto close = text.find("}}", at);
        if (close == std::string::npos) return;
        const std::string name = trim(text.substr(at + 2, close - at - 2));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        at = close + 2;
    }
}

// Looks at the raw URL, the raw body and the header values of requests, at any folder depth.
// Header names, scripts and auth settings are not searched.
void findVarsInItems(const std::vector<IntermediateItem>& items, std::vector<std::string>& names) {
    for (const auto& item : items) {
        if (item.isFolder()) {
            findVarsInItems(item.Items, names);
            continue;
        }
        if (item.URL) extractVarRefs(item.URL->Raw, names);
        if (item.Body) extractVarRefs(item.Body->Raw, names);
        for (const auto& h : item.Headers) extractVarRefs(h.Value, names);
    }
}

Json emptyCounts(int environments) {
    return Json{{"collections", 0}, {"folders", 0}, {"requests", 0}, {"environments", environments}};
}

Json baseDocument(const std::string& format, bool valid) {
    return Json{{"type", "analyze"}, {"formatDetected", format}, {"valid", valid}};
}

// The error goes into both the struct and the document, since the printed report is made from the
// document alone.
AnalyzeResult invalid(const std::string& format, const std::string& error) {
    AnalyzeResult r{format, false, {error}, baseDocument(format, false)};
    r.document["validationErrors"] = Json::array({error});
    r.document["entities"] = emptyCounts(0);
    r.document["authTypes"] = nullptr;
    r.document["bodyTypes"] = nullptr;
    r.document["scripts"] = {{"total", 0}, {"preRequest", 0}, {"postResponse", 0}};
    r.document["variables"] = {{"total", 0}};
    return r;
}

// Environment formats have their own parsers and read the raw data; other names are looked up with
// parserFor. The supported flag tells an unknown format from a failed parse, as both come back as
// a failed Result. A document already read by the detection is handed on to save a second JSON
// read.
Result<ParseResult> readAs(const std::string& format, std::string_view data, const std::optional<Json>& document,
                           bool& supported) {
    supported = true;
    if (format == "postman_env") return PostmanParser().ParseEnvironment(data);
    if (format == "tolvo_env") return TolvoEnvParser().Parse(data);
    const auto parser = parserFor(format);
    if (!parser) {
        supported = false;
        return fail("");
    }
    return document ? parser->ParseDocument(data, *document) : parser->Parse(data);
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> findReferencedVariables(const IntermediateCollection& collection) {
    std::vector<std::string> names;
    findVarsInItems(collection.Items, names);
    return names;
}

AnalyzeResult AnalyzeWithOptions(std::string_view data, const std::string& from,
                                 const std::vector<std::string>& existingCollections,
                                 const std::vector<std::string>& existingEnvironments) {
    std::string format = from;
    std::optional<Json> document;  // the input read as JSON by the detection, read once
    // With an explicit format no detection runs, so document stays empty and readAs parses from
    // the raw data.
    if (format.empty() || format == "auto") {
        auto detected = FormatDetector().Detect(data, document);
        if (!detected) return invalid("", "Format detection failed: " + detected.error());
        format = *detected;
    }
    bool supported = true;
    auto parsed = readAs(format, data, document, supported);
    document.reset();
    // This check must come before the one on parsed: for an unknown format the failure carries an
    // empty message, which would otherwise become the reported error.
    if (!supported) return invalid(format, "Unsupported format: " + format);
    if (!parsed) return invalid(format, parsed.error());
    const ParseResult& p = *parsed;

    AnalyzeResult r{format, true, {}, baseDocument(format, true)};
    Json& d = r.document;
    Tally t;
    int variableTotal = 0;
    Json keys = Json::array(), referenced = Json::array();
    // These pointers refer into parsed, which must stay alive and unchanged until the conflict
    // check near the end.
    std::vector<const IntermediateCollection*> collections;
    if (p.Collection) {
        collections.push_back(&*p.Collection);
        for (const auto& extra : p.ExtraCollections) {
            if (extra) collections.push_back(&*extra);
        }
        ItemCounts counts;
        for (const auto* c : collections) {
            const auto n = c->CountItems();
            counts.Folders += n.Folders;
            counts.Requests += n.Requests;
            // A collection's own auth counts as one more entry beside its requests. With bearer on
            // the collection and three requests that set nothing, the report shows bearer 1 and
            // inherit 3.
            if (c->Auth) t.auth.add(c->Auth->Type);
            analyzeItems(c->Items, t);
        }
        t.script(p.Collection->PreScript, true, nullptr);
        t.script(p.Collection->PostScript, false, nullptr);
        for (const auto& v : p.Collection->Variables) {
            ++variableTotal;
            keys.push_back(v.Key);
        }
        for (const auto& name : findReferencedVariables(*p.Collection)) referenced.push_back(name);
        d["entities"] = {{"collections", 1 + static_cast<int>(p.ExtraCollections.size())},
                         {"folders", counts.Folders},
                         {"requests", counts.Requests},
                         {"environments", p.Environments.size()}};
    } else {
        // Without a collection the variable total is the sum over environments, so two of them
        // with 3 and 2 variables give 5, and no keys are listed.
        for (const auto& e : p.Environments) variableTotal += static_cast<int>(e.Variables.size());
        d["entities"] = emptyCounts(static_cast<int>(p.Environments.size()));
    }
    Json auth = Json::array(), bodies = Json::array();
    for (const auto& [key, count] : t.auth.entries()) {
        // The tally holds the parser's type names; aws and apikey are renamed only here, and other
        // names pass through unchanged.
        auth.push_back({{"type", key == "aws" ? "awsSigV4" : key == "apikey" ? "apiKey" : key}, {"count", count}});
    }
    for (const auto& [key, count] : t.body.entries()) {
        // Splits at the first bar: "raw|xml" becomes type raw with contentType xml. A key without
        // a bar, such as "none", is taken whole, because substr accepts npos as the length, and
        // gets no contentType.
        const auto bar = key.find('|');
        Json entry = {{"type", key.substr(0, bar)}};
        if (bar != std::string::npos) entry["contentType"] = key.substr(bar + 1);
        entry["count"] = count;
        bodies.push_back(std::move(entry));
    }
    // An import stores these with the requests: the list names them before anything is stored.
    Json transport = Json::array();
    for (const auto& [change, count] : t.transport.entries())
        transport.push_back({{"change", change}, {"requests", count}});
    // Optional sections are left out when empty, whereas authTypes and bodyTypes stay present as
    // null. Code that reads the report has to handle both forms.
    if (!transport.empty()) d["transportChanges"] = std::move(transport);
    d["authTypes"] = auth.empty() ? Json(nullptr) : auth;
    d["bodyTypes"] = bodies.empty() ? Json(nullptr) : bodies;
    d["scripts"] = {{"total", t.total}, {"preRequest", t.pre}, {"postResponse", t.post}};
    if (!t.details.empty()) d["scripts"]["details"] = t.details;
    d["variables"] = {{"total", variableTotal}};
    if (!keys.empty()) d["variables"]["keys"] = keys;
    if (!referenced.empty()) d["variables"]["referenced"] = referenced;
    if (!p.Environments.empty()) {
        Json envs = Json::array();
        for (const auto& e : p.Environments) {
            const auto secrets =
                std::count_if(e.Variables.begin(), e.Variables.end(), [](const auto& v) { return v.Secret; });
            envs.push_back({{"name", e.Name}, {"variableCount", e.Variables.size()}, {"secretCount", secrets}});
        }
        d["environments"] = std::move(envs);
    }
    if (!p.Warnings.empty()) {
        Json warnings = Json::array();
        for (const auto& w : p.Warnings) {
            Json entry = {{"type", w.Type}, {"message", w.Message}};
            if (!w.Entity.empty()) entry["entity"] = w.Entity;
            warnings.push_back(std::move(entry));
        }
        d["warnings"] = std::move(warnings);
    }
    // The conflicts section appears only if the caller supplied at least one existing name. It
    // then holds both lists, even when empty, so "checked, no clash" differs from "not checked".
    // Names must match exactly, including case.
    if (!existingCollections.empty() || !existingEnvironments.empty()) {
        Json clashes = {{"collections", Json::array()}, {"environments", Json::array()}};
        for (const auto* c : collections) {
            if (listed(existingCollections, c->Name)) clashes["collections"].push_back(c->Name);
        }
        for (const auto& e : p.Environments) {
            if (listed(existingEnvironments, e.Name)) clashes["environments"].push_back(e.Name);
        }
        d["conflicts"] = std::move(clashes);
    }
    return r;
}

std::optional<std::string> WriteAnalyzeResult(const AnalyzeResult& result, std::ostream& out) {
    // The stream's state is tested after the write, so a stream that had already failed before the
    // call is reported as a write error too.
    out << jsonDocument(result.document);
    if (!out) return "write error";
    return std::nullopt;
}

}  // namespace tolvo::cli::convert
