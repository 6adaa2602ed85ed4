/*
 * Declares command flags, parses arguments against them and prints the usage text. Flags must be
 * declared before parse runs, because parseOne looks each name up and rejects unknown ones. parse
 * walks the arguments, hands flags to parseOne and collects the rest as positional arguments; its
 * result is an exit code when the command should stop, or nothing when it may go on.
 */
#include "internal/convert/command_flags.h"

#include <algorithm>

#include "internal/output/quote_text.h"

namespace tolvo::cli::convert {

namespace {

// Thrown by parseOne and caught in parse, so that help exits with 0 while the problems returned as
// text exit with 2.
struct HelpRequested {};

// Reduces the accepted spellings to "true" or "false", so a switch's stored value has just two
// forms. Others, such as "yes" or "tRUE", give nothing.
std::optional<std::string> parseBool(const std::string& text) {
    if (text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" || text == "True") return "true";
    if (text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE" || text == "False")
        return "false";
    return std::nullopt;
}

}  // namespace

void FlagSet::text(const std::string& name, std::string defaultValue, std::string help) {
    flags_[name] = Flag{false, defaultValue, defaultValue, std::move(help), false};
}

void FlagSet::boolean(const std::string& name, bool defaultValue, std::string help) {
    const std::string v = defaultValue ? "true" : "false";
    flags_[name] = Flag{true, v, v, std::move(help), false};
}

// A text flag with a list of accepted values. The default is not checked against that list; only
// values given on the command line are.
void FlagSet::choice(const std::string& name, std::string defaultValue, std::vector<std::string> accepted,
                     std::string help) {
    text(name, std::move(defaultValue), std::move(help));
    flags_[name].accepted = std::move(accepted);
}

void FlagSet::repeated(const std::string& name, std::string help) {
    Flag flag;
    flag.help = std::move(help);
    flag.isList = true;
    flags_[name] = std::move(flag);
}

std::string FlagSet::flagList() const {
    std::string out = "Usage of " + command_ + ":\n";
    if (!synopsis_.empty()) out += synopsis_ + "\n";
    out += "Input: " + input_ + "\n";
    return out + flagLines();
}

std::string FlagSet::flagLines() const {
    std::string out;
    for (const auto& [name, flag] : flags_) {
        out += "  -" + name;
        if (flag.isList)
            out += " value";
        else if (!flag.isSwitch)
            out += " string";
        out += "\n    \t" + flag.help;
        // A switch shows its default only when it is true, other flags only when it is not empty.
        if (flag.isSwitch ? flag.defaultValue == "true" : !flag.defaultValue.empty()) {
            out += " (default " + (flag.isSwitch ? flag.defaultValue : tolvo::cli::quoted(flag.defaultValue)) + ")";
        }
        out += "\n";
    }
    return out;
}

// Handles the flag at args[i] and returns a problem text, or nothing on success. It advances i
// when it takes the next argument as the value. The caller must pass an argument of at least two
// characters, as args[i][1] is read unchecked.
std::optional<std::string> FlagSet::parseOne(const std::vector<std::string>& args, std::size_t& i) {
    std::string name = args[i].substr(args[i][1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return "bad flag syntax: " + args[i];
    std::optional<std::string> inlineValue;
    // Only the first equals sign splits, so "--from=a=b" sets from to "a=b".
    if (const auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
    }
    const auto it = flags_.find(name);
    if (it == flags_.end()) {
        // Help is tried after the lookup, so a command that declares its own h or help flag takes
        // precedence.
        if (name == "h" || name == "help") throw HelpRequested{};
        return "flag provided but not defined: -" + name;
    }
    Flag& flag = it->second;
    if (flag.isSwitch) {
        // A switch never takes the next argument; turning one off needs the "=false" form. A bare
        // switch parses as "true", so a failure here means inlineValue is set and can be
        // dereferenced.
        const auto v = parseBool(inlineValue.value_or("true"));
        if (!v) return "invalid boolean value " + tolvo::cli::quoted(*inlineValue) + " for -" + name + ": parse error";
        flag.value = *v;
    } else if (inlineValue) {
        flag.value = *inlineValue;
    } else {
        // The next argument is taken as it stands, even if it starts with a dash or is "--".
        if (i + 1 >= args.size()) return "flag needs an argument: -" + name;
        flag.value = args[++i];
    }
    if (!flag.accepted.empty() &&
        std::find(flag.accepted.begin(), flag.accepted.end(), flag.value) == flag.accepted.end()) {
        std::string list;
        for (const auto& v : flag.accepted) list += (list.empty() ? "" : ", ") + v;
        return "invalid value " + tolvo::cli::quoted(flag.value) + " for flag -" + name + ": accepted values are " +
               list;
    }
    // A repeated flag gathers each use in values, while value holds just the latest.
    if (flag.isList) flag.values.push_back(flag.value);
    flag.set = true;
    return std::nullopt;
}

std::optional<int> FlagSet::parse(const std::vector<std::string>& args, std::ostream& err) {
    arguments_.clear();
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Everything after "--" is positional, which lets a file name start with a dash.
            if (a == "--") {
                arguments_.insert(arguments_.end(), args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
                break;
            }
            // A flag counts wherever it stands: "convert FILE --to tolvo" means what the usage shows.
            if (a.size() < 2 || a[0] != '-') {
                arguments_.push_back(a);
                continue;
            }
            if (auto problem = parseOne(args, i)) {
                err << *problem << "\n" << flagList();
                return 2;
            }
        }
    } catch (const HelpRequested&) {
        err << flagList();
        return 0;
    }
    return std::nullopt;
}

}  // namespace tolvo::cli::convert
