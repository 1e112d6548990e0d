#include "cli/login_answer.h"

#include <fstream>
#include <stdexcept>

#include "foundation/url_functions.h"
#include "settings/settings_passwords.h"

namespace tessarine::cli {

TLoginAnswer::TLoginAnswer(std::optional<TCredentials> credentials, const std::vector<std::string>& startURLs,
                           std::function<void(const std::string& server)> report) {
    // The prompt names the server as the lookup does: scheme, host and port.
    for (const std::string& url : startURLs) Servers_.insert(ServerOf(url, false, true));
    SetLoginPrompt([this, credentials = std::move(credentials), report = std::move(report)](
                       const std::string& server, const TAuthorizations&) {
        TLoginPromptAnswer answer;
        if (credentials && Servers_.count(server) != 0) {
            answer.Ok = true;
            answer.User = credentials->User;
            answer.Password = credentials->Password;
            // Kept for this run only: the project file does not store it.
            answer.SavePassword = false;
            return answer;
        }
        if (report && Reported_.insert(server).second) report(server);
        return answer;
    });
}

TLoginAnswer::~TLoginAnswer() { SetLoginPrompt({}); }

std::string TLoginAnswer::ReadPasswordFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error(fileName + ": the password file cannot be read");
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) throw std::runtime_error(fileName + ": the password file is empty");
    return password;
}

}  // namespace tessarine::cli
