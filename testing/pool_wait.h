#pragma once

// Header-only: include it from Qt test programs that link tolvo_core.
#include <QThreadPool>

#include "core/event_loop.h"

namespace tolvo::testing {

// Waits until the global thread pool has no work left, delivering what that work posts back to
// the event loop meanwhile. A fixture calls it before it destroys what its background work may
// still reach (databases, clocks, servers).
inline void waitForPoolWork() {
    auto* pool = QThreadPool::globalInstance();
    while (!pool->waitForDone(10)) drainEvents(1);
}

}  // namespace tolvo::testing
