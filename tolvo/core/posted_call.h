#pragma once

// What the last call posted with postToEventLoop ran, for the probes that time the UI loop: a
// long event of a posted call is named by the type of its task (its lambda's type names the
// function it was written in).

#include <typeinfo>

namespace tolvo {

// The type of the task that the last posted call run on this thread ran, or nullptr when none ran
// since the last take; taking it forgets it.
const std::type_info* takeLastPostedCall();

}  // namespace tolvo
