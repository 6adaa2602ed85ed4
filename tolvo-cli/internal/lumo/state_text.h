#pragma once

#include "common/json/ordered_json.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/records/api_records.h"

// Reading back what a script left in its state (`__state`, as the prelude's taken() writes it
// with JSON.stringify).
namespace tolvo::cli::lumo {

using StateJson = tolvo::common::OrderedJson;

// What the program takes from a script's state, each in its text form: the variables it unset,
// set and kept by scope ("environment", "collection", "folder", "request"), a post-response
// script's tests, and a pre-request script's changes to the request as their JSON values. A name
// given twice in an object counts once, in its first place with its last value.
struct TakenState {
    std::vector<std::string> unset;
    TextPairs modified;
    std::map<std::string, TextPairs> kept;
    std::optional<std::vector<TestResult>> tests;  // when the state had a list of them
    std::optional<StateJson> request, bodyConfig, auth, parents;
    bool operator==(const TakenState&) const = default;
};

// What the program takes from the text of a state; none when it is no JSON object. Check the
// text's depth first (common::isJsonTooDeep). A reader made for what JSON.stringify writes takes
// it straight from the text; what that reader does not expect goes to the JSON library's event
// parser, which takes any text.
std::optional<TakenState> readTakenState(std::string_view text, bool post);

// The ways readTakenState goes (for the tests): straight from the text, and the JSON library's
// event parser building the members that are taken (the console lines, the error and the other
// kind of script's parts are passed over), which takenFromTree then reads.
std::optional<TakenState> readTakenStateDirectly(std::string_view text, bool post);
std::optional<StateJson> readStateMembersByEvents(std::string_view text, bool post);
TakenState takenFromTree(const StateJson& state, bool post);

}  // namespace tolvo::cli::lumo
