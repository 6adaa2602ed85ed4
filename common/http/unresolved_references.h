#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Which variable references of a request have no value, for every program that sends one: the
// desktop application's Send and the runs of tolvo-cli (the app's runner among them) refuse such
// a request alike, before anything leaves, and name every reference the user has to give a value.
namespace tolvo::http_wire {

// A reference is "{{", a name of one or more characters other than "}", then "}}"; the name is
// looked up without the blanks around it.
using HasValue = std::function<bool(std::string_view name)>;

// The names (each once, in the order of the texts) of the references in `texts` that have no
// value. Built-in functions ("{{$guid}}") are no variables and are never named. `texts` are what
// the request sends: its URL, the enabled parameters and headers, the texts its body is made of
// and the fields its authentication uses.
std::vector<std::string> unresolvedReferences(const std::vector<std::string_view>& texts, const HasValue& hasValue);

// Adds the names of `text`'s references to `names` (each once, built-ins aside), whether or not
// they have a value: for a text that a program finds comes out as nothing where it would send it.
void addReferenceNames(std::vector<std::string>& names, std::string_view text);

// The failure's text: "unresolved variable {{token}}" ("unresolved variables {{a}}, {{b}}");
// each program says after it where a value is given, after ": it has no value" (`noValue`)
// where it says so.
std::string unresolvedReferencesText(const std::vector<std::string>& names, bool noValue = false);

}  // namespace tolvo::http_wire
