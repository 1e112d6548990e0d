#include "cli/cli.h"

#include <ostream>

namespace tessarine::cli {
namespace {

constexpr const char* kUsage =
    "Usage: tessarine-cli COMMAND [OPTIONS]\n"
    "\n"
    "Copies web sites to the local disk as Tessarine project files (.tsw).\n"
    "\n"
    "Options:\n"
    "  --help       show this text\n"
    "  --version    show the program version\n";

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        out << "tessarine-cli " << TESSARINE_VERSION << '\n';
        return 0;
    }
    err << "tessarine-cli: unknown command '" << args[0] << "' (see --help)\n";
    return 2;
}

}  // namespace tessarine::cli
