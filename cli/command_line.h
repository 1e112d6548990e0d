// Parsing of one command's arguments: positional words and the options the
// command declares ("--level 3", "--level=3", "-o FILE", "--quiet"). Anything
// else is a usage error (exit code 2).
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessarine::cli {

// A mistake in the command line; the message is shown with the usage hint.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOptionRule {
    std::string Name;      // "--level" or "-o"
    bool TakesValue = false;
    bool Repeatable = false;
    std::string Value;     // what the value is, for the help: "N", "FILE"
    std::string Help;      // one sentence for the command's --help
};

// Option rules with their help, for a command's table:
// Flag("--quiet", "...") and Valued("--level", "N", "...").
TOptionRule Flag(std::string name, std::string help);
TOptionRule Valued(std::string name, std::string value, std::string help, bool repeatable = false);

class TCommandLine {
public:
    // Throws EUsageError for an undeclared option or a missing value.
    TCommandLine(const std::vector<std::string>& args, const std::vector<TOptionRule>& options);

    const std::vector<std::string>& Positional() const { return Positional_; }
    bool Has(const std::string& option) const { return Values_.count(option) != 0; }
    // The last value given for `option`, or none.
    std::optional<std::string> Value(const std::string& option) const;
    std::vector<std::string> Values(const std::string& option) const;
    // The value as a whole number in [min, max]; EUsageError when it is not.
    std::optional<long> Number(const std::string& option, long min, long max) const;

private:
    std::vector<std::string> Positional_;
    std::map<std::string, std::vector<std::string>> Values_;
};

}  // namespace tessarine::cli
