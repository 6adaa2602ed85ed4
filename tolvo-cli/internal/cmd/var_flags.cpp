/*
 * Collects --var pairs in a map sorted by name, which also fixes the order String prints them in.
 */
#include "internal/cmd/var_flags.h"

#include "internal/output/quote_text.h"

namespace tolvo::cli::cmd {

std::optional<std::string> VarFlags::Set(const std::string& text) {
    // Splits at the first "=", so "token=a=b" stores "a=b" under "token", and "token=" stores an
    // empty value.
    const auto eq = text.find('=');
    if (eq == std::string::npos) return "invalid --var format " + tolvo::cli::quoted(text) + ", expected key=value";
    values_[text.substr(0, eq)] = text.substr(eq + 1);
    return std::nullopt;
}

std::string VarFlags::String() const {
    std::string out = "map[";
    bool first = true;
    for (const auto& [k, v] : values_) {
        if (!first) out += " ";
        out += k + ":" + v;
        first = false;
    }
    return out + "]";
}

}  // namespace tolvo::cli::cmd
