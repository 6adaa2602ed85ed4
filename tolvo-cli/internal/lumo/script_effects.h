#pragma once

#include <string_view>

namespace tolvo::cli::lumo {

// True when running the script can leave nothing in its runtime that a later script could see,
// so the next script may run in the same context (otherwise it gets a new one). The script may
// call functions, read values, pass functions, declare variables inside them and `let` and
// `const` at its top (which live in the script's own block), but it assigns to nothing else,
// declares no `var` or function at its top, and names none of the built-ins through which a
// shared object is reached or changed (prototypes, property definitions, `this`, `eval`, `call`, ...).
// The check reads the text only and answers false whenever it is unsure (a regular expression
// or a division, a computed member that is not a literal, a character outside ASCII outside a
// string, an unbalanced bracket).
bool LeavesRuntimeUnchanged(std::string_view script);

}  // namespace tolvo::cli::lumo
