// The login prompt of the command line. A crawl that meets a server asking
// for a login gets the credentials given with --user and --password-file,
// but only for the servers of the project's start URLs: a password is never
// handed to another server that happens to be linked from the site. Without
// credentials (or for another server) the prompt refuses, and the server's
// name is reported once so that the user knows a login was asked for.
//
// While the object lives it is the process's login prompt
// (settings/settings_passwords.h); destruction removes it. The prompt runs on
// the main thread (the engine asks there); construct and destroy there too.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessarine::cli {

struct TCredentials {
    std::string User;
    std::string Password;
};

class TLoginAnswer {
public:
    // `startURLs`: the servers that may receive the credentials. `report` is
    // called once per server that asked and was refused.
    TLoginAnswer(std::optional<TCredentials> credentials, const std::vector<std::string>& startURLs,
                 std::function<void(const std::string& server)> report);
    ~TLoginAnswer();
    TLoginAnswer(const TLoginAnswer&) = delete;
    TLoginAnswer& operator=(const TLoginAnswer&) = delete;

    // The password file's first line (without its line end). Throws
    // std::runtime_error naming the file when it cannot be read or is empty.
    static std::string ReadPasswordFile(const std::string& fileName);

private:
    std::set<std::string> Servers_;
    std::set<std::string> Reported_;
};

}  // namespace tessarine::cli
