#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/jsc/engine.h"

namespace tolvo::cli::lumo {

// The script console: every line is kept and, with a writer, echoed to it.
class ConsoleCapture {
public:
    explicit ConsoleCapture(std::ostream* writer) : writer_(writer) {}

    // Sets the global "console" (log, warn, error, info, debug).
    void Register(jsc::Engine& engine);
    // The function behind console.log and lumo.log.
    JSObjectRef logFunction(jsc::Engine& engine, const std::string& levelWord);

    const std::vector<std::string>& GetEntries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    void write(std::string line);

    std::ostream* writer_;
    std::vector<std::string> entries_;
};

}  // namespace tolvo::cli::lumo
