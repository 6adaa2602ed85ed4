#pragma once

// How a script's test ends, where both programs judge it alike.
namespace tolvo::common {

// The error of a test whose function gave a promise that had not settled once the script and
// the jobs it queued had run: an async test is judged by its promise, and one that never
// settles has not passed.
inline constexpr const char* kUnsettledTestError = "the test's promise did not settle";

}  // namespace tolvo::common
