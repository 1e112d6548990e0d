// Servers that network tests run as outside programs.
//
// An FTP server: Debian's pyftpdlib run by /usr/bin/python3 on 127.0.0.1, on a free port, serving a folder. It is ready when the
// constructor returns and is stopped by the destructor.
//
// Thread safety: construct and destroy on one thread; Port and URL from any.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tessarine::testing {

class TBackgroundProcess;

struct TFtpServerOptions {
    std::filesystem::path Root;  // the folder served (read only)
    std::string User;            // a login, when not empty
    std::string Password;
    bool Anonymous = true;       // anonymous logins accepted
};

class TFtpFixtureServer {
public:
    // Throws std::runtime_error when the server does not come up.
    explicit TFtpFixtureServer(const TFtpServerOptions& options);
    ~TFtpFixtureServer();
    TFtpFixtureServer(const TFtpFixtureServer&) = delete;
    TFtpFixtureServer& operator=(const TFtpFixtureServer&) = delete;

    uint16_t Port() const { return Port_; }
    // "ftp://127.0.0.1:PORT" followed by `path` (which should start with "/").
    std::string URL(const std::string& path = "/") const;

    // Whether pyftpdlib can be run here (tests skip otherwise).
    static bool Available();

private:
    std::unique_ptr<TBackgroundProcess> Process_;
    uint16_t Port_ = 0;
};

}  // namespace tessarine::testing
