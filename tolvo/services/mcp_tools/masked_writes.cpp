/*
 * Puts stored secrets back where a written value still holds their mask, and gathers what the
 * write changes for the question to the user. The restore methods fill the masks first and compare
 * with the stored data afterwards, so a secret that stays is not reported as changed. Along the
 * way they collect the notes, the names of the values put back and the masks that nothing could
 * fill. putBackOnlyFor works on the names put back, so it has to follow the restore calls.
 * problem() sums up what all of them left behind and is to be asked last, before anything is
 * stored.
 */
#include "services/mcp_tools/masked_writes.h"

#include <algorithm>
#include <map>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "core/mcp/mcp_protocol.h"
#include "core/mcp/security/masked_values.h"

namespace tolvo::mcp {
namespace {

using Json = common::OrderedJson;

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

// Keeps the order in which names are first met, which is the order the user reads them in.
void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Every value below `value` by its path ("user", "items[0].id"); an empty object or list is a value.
void leavesOf(const Json& value, const std::string& path, std::map<std::string, Json>& out) {
    // {"a":{"b":1},"c":[]} gives "a.b" with 1 and "c" with []. Were empty containers skipped,
    // adding or removing one would leave no trace in the comparison. A scalar at the top has no
    // path and gets a label instead.
    if (value.is_object() && !value.empty()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            leavesOf(it.value(), path.empty() ? it.key() : path + "." + it.key(), out);
    } else if (value.is_array() && !value.empty()) {
        for (std::size_t i = 0; i < value.size(); ++i) leavesOf(value[i], path + "[" + std::to_string(i) + "]", out);
    } else {
        out.emplace(path.empty() ? "(the whole value)" : path, value);
    }
}

// Holds names and paths but no values, so a secret that was put back does not reach the notes
// through it.
struct Difference {
    std::vector<std::string> changed, added, removed;
    bool any() const { return !changed.empty() || !added.empty() || !removed.empty(); }
};

// Compares two path maps from leavesOf. If type goes from bearer to basic, token disappears and
// username is new, then type is changed, username added and token removed.
Difference differenceOf(const std::map<std::string, Json>& before, const std::map<std::string, Json>& after) {
    Difference d;
    for (const auto& [path, value] : after) {
        const auto it = before.find(path);
        if (it == before.end()) {
            d.added.push_back(path);
        } else if (it->second != value) {
            d.changed.push_back(path);
        }
    }
    for (const auto& [path, value] : before)
        if (!after.contains(path)) d.removed.push_back(path);
    return d;
}

// A row of a keyed list (headers, params, form fields, variables), as it is compared.
struct KeyedRow {
    std::string key;
    std::string value;
    bool active = true;
};

// Fits any row type with key, value and active members; whatever else a row holds takes no part in
// the comparison.
template <class Row>
std::vector<KeyedRow> keyedRows(const std::vector<Row>& rows) {
    std::vector<KeyedRow> out;
    for (const auto& r : rows) out.push_back({r.key, r.value, r.active});
    return out;
}

bool sameKey(const std::string& a, const std::string& b, bool ignoreCase) {
    return ignoreCase ? common::asciiLower(a) == common::asciiLower(b) : a == b;
}

// Which names change, come or go between two lists; a name written twice counts twice.
Difference rowDifference(const std::vector<KeyedRow>& before, const std::vector<KeyedRow>& after, bool ignoreCase) {
    Difference d;
    // Each stored row can be matched once, which is how repeated names are counted. With "a"=1 and
    // "a"=2 stored and just "a"=2 written, the written row pairs with the first stored one and
    // counts as changed, and the second stored row counts as removed. The order of rows with
    // different names makes no difference.
    std::vector<bool> matched(before.size(), false);
    for (const auto& row : after) {
        bool found = false;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (matched[i] || !sameKey(before[i].key, row.key, ignoreCase)) continue;
            matched[i] = found = true;
            if (before[i].value != row.value || before[i].active != row.active) addOnce(d.changed, row.key);
            break;
        }
        if (!found) addOnce(d.added, row.key);
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!matched[i]) addOnce(d.removed, before[i].key);
    return d;
}

// Puts the stored value back into each written row that holds the mask: the n-th row of a name
// written takes the n-th stored row of that name. Gives the names it could not fill.
template <class Row>
std::vector<std::string> restoreRows(std::vector<Row>& written, const std::vector<Row>& stored, bool ignoreCase,
                                     std::vector<std::string>& kept) {
    std::vector<std::string> missing;
    for (std::size_t w = 0; w < written.size(); ++w) {
        auto& row = written[w];
        // The position among rows of the same name, counting earlier written rows whether or not
        // they hold a mask. Two cookies written with a mask in the second therefore get the second
        // stored cookie, not the first.
        std::size_t index = 0;
        for (std::size_t earlier = 0; earlier < w; ++earlier)
            if (sameKey(written[earlier].key, row.key, ignoreCase)) ++index;
        if (!isMask(row.value)) continue;
        std::vector<const Row*> sameName;
        // Stored rows that are empty or hold the mask themselves offer nothing to put back. If no
        // others remain, the name is reported as missing and the mask stays in the row.
        for (const auto& s : stored)
            if (sameKey(s.key, row.key, ignoreCase) && !isMask(s.value) && !s.value.empty()) sameName.push_back(&s);
        if (sameName.empty()) {
            addOnce(missing, row.key);
            continue;
        }
        // With more written rows of a name than stored ones, the last stored value serves the
        // rest: a third masked row against two stored rows has index 2, cut to 1.
        row.value = sameName[std::min(index, sameName.size() - 1)]->value;
        addOnce(kept, row.key);
    }
    return missing;
}

// The variable rows of a node's JSON text as keyed rows; none when it is not a list.
std::optional<std::vector<KeyedRow>> variableRows(const Json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<KeyedRow> rows;
    // Every element gives a row, even one that is not an object, which becomes an empty row.
    // restoreVariables relies on this to address the list and the rows by the same index.
    for (const auto& row : list) {
        const auto text = [&](const char* key) {
            return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : "";
        };
        // A flag that is absent or not a boolean counts as on, so a row is inactive when "enabled"
        // or "isEnabled" is explicitly false.
        const auto flag = [&](const char* key) {
            return !row.is_object() || !row.contains(key) || !row[key].is_boolean() || row[key].get<bool>();
        };
        rows.push_back({text("key"), text("value"), flag("enabled") && flag("isEnabled")});
    }
    return rows;
}

}  // namespace

// Builds one line such as "Headers: changes Accept; keeps the stored value of Authorization." and
// adds nothing when no clause results. The lists are taken by value because kept names are struck
// from `changed` here.
void MaskedWrite::note(const std::string& field, std::vector<std::string> changed, std::vector<std::string> added,
                       std::vector<std::string> removed, std::vector<std::string> kept) {
    std::vector<std::string> clauses;
    // A name whose secret stays as stored did not change, whatever the text compared says.
    std::erase_if(changed, [&](const std::string& n) { return std::find(kept.begin(), kept.end(), n) != kept.end(); });
    if (!changed.empty()) clauses.push_back("changes " + listed(changed));
    if (!added.empty()) clauses.push_back("adds " + listed(added));
    if (!removed.empty()) clauses.push_back("removes " + listed(removed));
    if (!kept.empty()) clauses.push_back("keeps the stored value of " + listed(kept));
    // Remembered with the field name, because putBackOnlyFor later lists the secrets of all fields
    // in one message.
    for (const auto& name : kept) addOnce(kept_, field + " " + name);
    if (clauses.empty()) return;
    std::string line = field + ": ";
    for (std::size_t i = 0; i < clauses.size(); ++i) line += (i ? "; " : "") + clauses[i];
    notes_.push_back(line + ".");
}

void MaskedWrite::unmatched(const std::string& field, const std::vector<std::string>& where) {
    for (const auto& w : where) unmatched_.push_back(field + " " + w);
}

void MaskedWrite::refuseForOtherOrigin(const std::string& storedFor, const std::string& goesTo,
                                       const std::vector<std::string>& kept) {
    // The first refusal stands, so one raised for the URL is not replaced by a later one from
    // putBackOnlyFor.
    if (otherOrigin_) return;
    otherOrigin_ = "Nothing was changed: \"[REDACTED]\" stands for " +
                   std::string(kept.size() == 1 ? "a secret" : "secrets") + " stored for " + storedFor + " (" +
                   listed(kept) + "), and the request now goes to " + goesTo +
                   ". A stored secret is only put back for the server it was stored for: keep the scheme, host "
                   "and port, or write the value itself.";
}

void MaskedWrite::putBackOnlyFor(const std::string& storedFor, const std::string& goesTo) {
    // Without a restored secret, or with an unchanged origin, there is nothing to refuse. On a
    // refusal the values are already filled in, so the caller must drop the record once problem()
    // gives a message.
    if (kept_.empty() || storedFor == goesTo) return;
    refuseForOtherOrigin(storedFor, goesTo, kept_);
}

std::optional<std::string> MaskedWrite::problem() const {
    // A change of origin takes precedence over unfilled masks, since supplying those would not
    // make the write possible.
    if (otherOrigin_) return otherOrigin_;
    if (unmatched_.empty()) return std::nullopt;
    return "Nothing was changed: \"[REDACTED]\" stands for a stored secret, and nothing is stored for " +
           listed(unmatched_) +
           ". Write the real value there, or leave it out; where a secret is stored, \"[REDACTED]\" keeps it.";
}

void MaskedWrite::restoreRequest(RequestData& next, const RequestData& stored,
                                 const std::vector<std::string>& written) {
    const auto wrote = [&](const char* field) {
        return std::find(written.begin(), written.end(), field) != written.end();
    };
    if (wrote("url")) {
        const auto restored = restoreMaskedUrl(next.url, stored.url);
        if (!restored.writtenOrigin.empty() || !restored.storedOrigin.empty()) {
            // The masks of a URL written for another origin are left as they stand: the write
            // cannot be done.
            refuseForOtherOrigin(restored.storedOrigin, restored.writtenOrigin, {"URL"});
        }
        next.url = restored.text;
        unmatched("URL", restored.unmatched);
        note("URL", {}, {}, {}, restored.kept);
    }
    if (wrote("headers")) {
        std::vector<std::string> kept;
        // Rows are restored before they are compared; the other way round, each masked header
        // would count as changed. Header names match without regard to case, unlike params and
        // form fields below.
        unmatched("header", restoreRows(next.headers, stored.headers, true, kept));
        const auto d = rowDifference(keyedRows(stored.headers), keyedRows(next.headers), true);
        note("Headers", d.changed, d.added, d.removed, kept);
    }
    if (wrote("params")) {
        std::vector<std::string> kept;
        unmatched("param", restoreRows(next.params, stored.params, false, kept));
        const auto d = rowDifference(keyedRows(stored.params), keyedRows(next.params), false);
        note("Params", d.changed, d.added, d.removed, kept);
    }
    if (wrote("body")) {
        for (auto [text, was, label] :
             {std::tuple{&next.body.rawContent, &stored.body.rawContent, "Body"},
              std::tuple{&next.body.graphqlVariables, &stored.body.graphqlVariables, "GraphQL variables"}}) {
            // A text equal to the stored one needs neither restoring nor a note, which also covers
            // a write that touches just one of the two texts.
            if (*text == *was) continue;
            auto restored = restoreMaskedJsonText(*text, *was);
            *text = std::move(restored.text);
            unmatched(label, restored.unmatched);
            const auto before = common::parseJson<Json>(*was, false);
            const auto after = common::parseJson<Json>(*text, false);
            // When both texts are JSON the note names the paths that differ: {"a":1,"b":2}
            // becoming {"a":1,"b":3} reads "Body: changes b." Otherwise it can only say that the
            // text changed.
            if (!before.is_discarded() && !after.is_discarded()) {
                std::map<std::string, Json> a, b;
                leavesOf(before, "", a);
                leavesOf(after, "", b);
                const auto d = differenceOf(a, b);
                note(label, d.changed, d.added, d.removed, restored.kept);
            } else if (*text != *was) {
                note(label, {"its text"}, {}, {}, restored.kept);
            }
        }
        std::vector<std::string> kept;
        unmatched("form field", restoreRows(next.body.formData, stored.body.formData, false, kept));
        unmatched("form field", restoreRows(next.body.urlEncoded, stored.body.urlEncoded, false, kept));
        // Both kinds of form rows are merged into one "Form fields" line. They share `kept`, and
        // addOnce keeps a name found in both lists from being told twice.
        auto d = rowDifference(keyedRows(stored.body.formData), keyedRows(next.body.formData), false);
        const auto u = rowDifference(keyedRows(stored.body.urlEncoded), keyedRows(next.body.urlEncoded), false);
        for (const auto* list : {&u.changed})
            for (const auto& n : *list) addOnce(d.changed, n);
        for (const auto& n : u.added) addOnce(d.added, n);
        for (const auto& n : u.removed) addOnce(d.removed, n);
        note("Form fields", d.changed, d.added, d.removed, kept);
    }
    if (wrote("auth")) restoreAuth(next.auth, stored.auth);
}

void MaskedWrite::restoreAuth(Auth& written, const Auth& stored) {
    std::vector<std::string> kept;
    std::vector<std::string> missing;
    for (const auto& [name, member] : authCredentialFields()) {
        auto& value = written.*member;
        if (!isMask(value)) continue;
        const auto& was = stored.*member;
        // A stored field that is empty or itself a mask has nothing to give, so the name goes to
        // the unmatched ones and problem() will refuse the write.
        if (was.empty() || isMask(was)) {
            missing.push_back(name);
            continue;
        }
        value = was;
        kept.push_back(name);
    }
    unmatched("auth", missing);
    // Compared after the credentials are back and over the whole map, so a new auth type or a
    // changed setting that is no secret is told as well.
    std::map<std::string, Json> before, after;
    leavesOf(stored.toMap(), "", before);
    leavesOf(written.toMap(), "", after);
    const auto d = differenceOf(before, after);
    note("Auth", d.changed, d.added, d.removed, kept);
}

void MaskedWrite::restoreVariables(std::string& written, const std::string& stored) {
    auto list = common::parseJson<Json>(written, false);
    auto rows = variableRows(list);
    // Text that is not a list is left as it stands, without a note.
    if (!rows) return;
    const auto was = variableRows(common::parseJson<Json>(stored.empty() ? std::string("[]") : stored, false))
                         .value_or(std::vector<KeyedRow>{});
    std::vector<std::string> kept;
    unmatched("variable", restoreRows(*rows, was, false, kept));
    // The filled values go back into the parsed list rather than the list being rebuilt from the
    // rows, so members of a row that KeyedRow does not carry survive.
    for (std::size_t i = 0; i < rows->size(); ++i) {
        auto& row = list[i];
        if (row.is_object() && row.contains("value") && row["value"].is_string() &&
            isMask(row["value"].get<std::string>()))
            row["value"] = (*rows)[i].value;
    }
    // The text is written anew only if a secret was put back; otherwise the agent's own text is
    // kept unchanged.
    if (!kept.empty()) written = wireText(list);
    const auto d = rowDifference(was, *rows, false);
    note("Variables", d.changed, d.added, d.removed, kept);
}

}  // namespace tolvo::mcp
