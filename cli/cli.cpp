#include "cli/cli.h"

#include <exception>
#include <ostream>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace tessarine::cli {

const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
    };
    return commands;
}

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: tessarine-cli COMMAND [OPTIONS]\n"
           "\n"
           "Copies web sites to the local disk as Tessarine project files (.tsw).\n"
           "\n"
           "Commands:\n";
    for (const TCommand& command : Commands()) {
        out << "  " << command.Name << ' ' << command.Synopsis << "\n      " << command.Summary << '\n';
    }
    out << "\n"
           "  --help       show this text\n"
           "  --version    show the program version\n";
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        PrintUsage(err);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(out);
        return 0;
    }
    if (args[0] == "--version") {
        out << "tessarine-cli " << TESSARINE_VERSION << '\n';
        return 0;
    }
    for (const TCommand& command : Commands()) {
        if (args[0] != command.Name) continue;
        TCliContext context{out, err};
        try {
            return command.Run(std::vector<std::string>(args.begin() + 1, args.end()), context);
        } catch (const EUsageError& e) {
            err << "tessarine-cli " << command.Name << ": " << e.what() << "\nUsage: tessarine-cli " << command.Name
                << ' ' << command.Synopsis << '\n';
            return 2;
        } catch (const std::exception& e) {
            err << "tessarine-cli " << command.Name << ": " << e.what() << '\n';
            return 1;
        }
    }
    err << "tessarine-cli: unknown command '" << args[0] << "' (see tessarine-cli --help)\n";
    return 2;
}

}  // namespace tessarine::cli
