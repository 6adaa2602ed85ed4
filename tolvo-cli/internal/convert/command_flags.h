#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvo::cli::convert {

// The flag set of one command: flags take one or two leading dashes and a
// value after "=" or as the next argument; switches take no separate value
// but accept "=true"/"=false". Flags may stand before, between or after the
// positional arguments; everything after "--" is positional.
//
// Every command names what it reads (a file, a directory, standard input, and in what form):
// `input` is printed under "Input:" in its help.
class FlagSet {
public:
    FlagSet(std::string command, std::string input) : command_(std::move(command)), input_(std::move(input)) {}

    void text(const std::string& name, std::string defaultValue, std::string help);
    void boolean(const std::string& name, bool defaultValue, std::string help);
    // A text flag whose value must be one of `accepted`: any other is a bad flag that names them.
    void choice(const std::string& name, std::string defaultValue, std::vector<std::string> accepted, std::string help);
    // A flag that may be given several times; its values are kept in order.
    void repeated(const std::string& name, std::string help);
    // What the command takes and does, printed under "Usage of <command>:" before the flags.
    void describe(std::string synopsis) { synopsis_ = std::move(synopsis); }

    // Nothing when the command goes on; otherwise the exit code: 0 after
    // "-h" or "-help" (flag list printed), 2 after a bad flag (message and
    // flag list printed to `err`).
    std::optional<int> parse(const std::vector<std::string>& args, std::ostream& err);

    const std::string& value(const std::string& name) const { return flags_.at(name).value; }
    bool isOn(const std::string& name) const { return flags_.at(name).value == "true"; }
    bool wasSet(const std::string& name) const { return flags_.at(name).set; }
    const std::vector<std::string>& values(const std::string& name) const { return flags_.at(name).values; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    // "Usage of <command>:", the synopsis, the input and the flags.
    std::string flagList() const;
    // The flags alone, one entry each.
    std::string flagLines() const;
    const std::string& input() const { return input_; }

private:
    struct Flag {
        bool isSwitch = false;
        std::string value{};
        std::string defaultValue{};
        std::string help{};
        bool set = false;
        bool isList = false;
        std::vector<std::string> values{};
        std::vector<std::string> accepted{};  // empty: any value
    };
    std::optional<std::string> parseOne(const std::vector<std::string>& args, std::size_t& i);

    std::string command_;
    std::string input_;
    std::string synopsis_;
    std::map<std::string, Flag> flags_;
    std::vector<std::string> arguments_;
};

}  // namespace tolvo::cli::convert
