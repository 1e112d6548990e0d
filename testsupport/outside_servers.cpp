/*
 * Runs a small Python FTP server as a child process and learns its port from the first line it
 * prints. The constructor passes the options as program arguments and waits for that line; URL
 * then builds addresses from the port.
 */
#include "testsupport/outside_servers.h"

#include <stdexcept>

#include "testsupport/background_process.h"

namespace tessarine::testing {
namespace {

// Debian's interpreter: pyftpdlib is installed for it, not for others on PATH.
constexpr const char* kPython = "/usr/bin/python3";

// The arguments are taken by position, in the order the constructor passes them. Binding to port 0
// lets the system choose a free port, and the flush sends its number at once although stdout may
// be buffered.
constexpr const char* kScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, user, password, anonymous = sys.argv[1:5]
authorizer = DummyAuthorizer()
if user:
    authorizer.add_user(user, password, root, perm="elr")
if anonymous == "1":
    authorizer.add_anonymous(root)
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0
logging.basicConfig(level=logging.ERROR)
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)";

}  // namespace

bool TFtpFixtureServer::Available() { return ProgramSucceeds({kPython, "-c", "import pyftpdlib"}); }

TFtpFixtureServer::TFtpFixtureServer(const TFtpServerOptions& options)
    : Process_(std::make_unique<TBackgroundProcess>(std::vector<std::string>{
          kPython, "-c", kScript, options.Root.string(), options.User, options.Password,
          options.Anonymous ? "1" : "0"})) {
    // The server prints its port once it listens.
    Port_ = static_cast<uint16_t>(std::atoi(Process_->ReadLine(std::chrono::seconds(20)).c_str()));
    // atoi gives 0 for text without a leading number, and no listening server has port 0.
    if (Port_ == 0) throw std::runtime_error("the FTP server did not start");
}

// Defined here because unique_ptr needs the complete TBackgroundProcess to delete it.
TFtpFixtureServer::~TFtpFixtureServer() = default;

std::string TFtpFixtureServer::URL(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(Port_) + path;
}

}  // namespace tessarine::testing
