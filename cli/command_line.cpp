/*
 * Turns a command's arguments into positional words and a map from option name to the values
 * given, checked against the declared rules. The constructor parses in one pass and throws at the
 * first mistake. The lookups then only read the map; Number checks its text when called, so a
 * malformed number gets past the constructor.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tessarine::cli {

TOptionRule Flag(std::string name, std::string help) {
    return TOptionRule{std::move(name), false, false, {}, std::move(help)};
}

TOptionRule Valued(std::string name, std::string value, std::string help, bool repeatable) {
    return TOptionRule{std::move(name), true, repeatable, std::move(value), std::move(help)};
}

TCommandLine::TCommandLine(const std::vector<std::string>& args, const std::vector<TOptionRule>& options) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            Positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only two-dash names are split, at the first "=": "--user=a=b" gives the value "a=b",
        // while "-o=x" is looked up whole and refused unless a rule has that name.
        if (const size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        auto rule = std::find_if(options.begin(), options.end(), [&](const TOptionRule& o) { return o.Name == name; });
        if (rule == options.end()) throw EUsageError("unknown option '" + name + "'");
        std::string value;
        if (rule->TakesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken even if it starts with a dash, so "--level -1" stores
                // "-1"; stepping i keeps it from being parsed again.
                value = args[++i];
            } else {
                throw EUsageError("option '" + name + "' needs a value");
            }
        } else if (inlineValue) {
            throw EUsageError("option '" + name + "' takes no value");
        }
        // A flag stores an empty string, which makes Has true; a non-repeatable option given twice
        // keeps its last value.
        auto& slot = Values_[name];
        if (!rule->Repeatable) slot.clear();
        slot.push_back(value);
    }
}

std::optional<std::string> TCommandLine::Value(const std::string& option) const {
    auto found = Values_.find(option);
    if (found == Values_.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

std::vector<std::string> TCommandLine::Values(const std::string& option) const {
    auto found = Values_.find(option);
    return found == Values_.end() ? std::vector<std::string>{} : found->second;
}

std::optional<long> TCommandLine::Number(const std::string& option, long min, long max) const {
    const std::optional<std::string> text = Value(option);
    if (!text) return std::nullopt;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise refuse
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || errno != 0 || value < min || value > max) {
        throw EUsageError("option '" + option + "' needs a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not '" + *text + "'");
    }
    return value;
}

}  // namespace tessarine::cli
