// tessarine-viewer: the program of the executable e-book. The export appends
// the site's pages to a copy of it; run, it asks for the password when the
// e-book has one, serves the pages on 127.0.0.1 and opens the user's browser
// on them, until it is stopped (Ctrl+C or a termination signal).
#include <openssl/rand.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "export/ebook_archive.h"
#include "export/outside_programs.h"
#include "export/viewer_password.h"
#include "export/viewer_server.h"
#include "foundation/hex_text.h"

namespace {

constexpr int kPasswordTries = 3;

void PrintUsage(std::ostream& out) {
    out << "Usage: tessarine-viewer [--port N] [--no-browser]\n"
           "\n"
           "Serves the web pages of this e-book on 127.0.0.1 and opens them in the browser.\n"
           "\n"
           "  --port N       listen on port N (default: a free port)\n"
           "  --no-browser   do not open the browser; just print the address\n"
           "  --help         show this text\n";
}

struct TOptions {
    uint16_t Port = 0;
    bool Browser = true;
};

// False (after a message) for a command line that cannot be used.
bool ParseOptions(int argc, char** argv, TOptions& options, bool& helpOnly) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string value;
        if (argument == "--help" || argument == "-h") {
            helpOnly = true;
            return true;
        }
        if (argument == "--no-browser") {
            options.Browser = false;
            continue;
        }
        if (argument == "--port" && i + 1 < argc) {
            value = argv[++i];
        } else if (argument.rfind("--port=", 0) == 0) {
            value = argument.substr(7);
        } else {
            std::cerr << "tessarine-viewer: unknown option '" << argument << "'\n";
            return false;
        }
        char* end = nullptr;
        errno = 0;
        const long port = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || errno != 0 || port < 0 || port > 65535) {
            std::cerr << "tessarine-viewer: --port needs a number from 0 to 65535\n";
            return false;
        }
        options.Port = static_cast<uint16_t>(port);
    }
    return true;
}

// A path no one can guess, for an e-book that has a password: other users
// of the machine can reach 127.0.0.1 too.
std::string SecretBasePath() {
    unsigned char token[16];
    if (RAND_bytes(token, sizeof token) != 1) throw std::runtime_error("no random numbers for the address");
    return "/" + tessarine::BytesToHex(std::string_view(reinterpret_cast<const char*>(token), sizeof token)) + "/";
}

int Run(const TOptions& options) {
    tessarine::TEbookArchive archive("/proc/self/exe");
    if (archive.Protected()) {
        bool unlocked = false;
        for (int attempt = 0; attempt < kPasswordTries && !unlocked; ++attempt) {
            const std::optional<std::string> password = tessarine::AskViewerPassword(archive.Title(), attempt > 0);
            if (!password) break;
            unlocked = archive.Unlock(*password);
        }
        if (!unlocked) {
            std::cerr << "tessarine-viewer: wrong password\n";
            return 1;
        }
    }

    // The signals are taken by sigwait below; blocked before the server
    // starts its threads, so that they inherit the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    tessarine::TViewerServer server(archive, options.Port, archive.Protected() ? SecretBasePath() : "/");
    const std::string url = server.BaseURL();
    std::cout << "Serving \"" << archive.Title() << "\" at " << url << "\nPress Ctrl+C to stop." << std::endl;
    if (options.Browser && !tessarine::OpenWithDesktop(url)) {
        std::cerr << "tessarine-viewer: could not start a browser; open " << url << " yourself\n";
    }
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    bool helpOnly = false;
    if (!ParseOptions(argc, argv, options, helpOnly)) {
        PrintUsage(std::cerr);
        return 2;
    }
    if (helpOnly) {
        PrintUsage(std::cout);
        return 0;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::cerr << "tessarine-viewer: " << e.what() << '\n';
        return 1;
    }
}
