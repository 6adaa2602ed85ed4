#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::cli::cmd {

// The run variables given by repeated --var key=value flags.
class VarFlags {
public:
    // Takes one flag value; the later of two values for one name wins. The
    // error text when the value has no "=".
    std::optional<std::string> Set(const std::string& text);
    // "map[a:1 b:2]"
    std::string String() const;
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace tolvo::cli::cmd
