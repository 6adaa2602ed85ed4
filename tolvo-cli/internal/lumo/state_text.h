#pragma once

#include "common/json/ordered_json.h"

#include <optional>
#include <string_view>

// Reading back the state a script leaves (`__state`, as JSON.stringify writes it).
namespace tolvo::cli::lumo {

using StateJson = tolvo::common::OrderedJson;

// The members of a script's state that the program takes, as a JSON object: the variables it
// set, unset and kept, and a post-response script's tests or a pre-request script's changes to the
// request; the console lines, the error and the other kind's parts are passed over. None when the
// text is no JSON object. Check the text's depth first (common::isJsonTooDeep).
std::optional<StateJson> readStateMembers(std::string_view text, bool post);

// The two ways readStateMembers goes (for the tests): the JSON library's event parser, which takes
// any text, and a reader made for what JSON.stringify writes, which builds the same members at a
// fraction of the cost and gives none where it meets what it does not expect.
std::optional<StateJson> readStateMembersByEvents(std::string_view text, bool post);
std::optional<StateJson> readStateMembersDirectly(std::string_view text, bool post);

}  // namespace tolvo::cli::lumo
