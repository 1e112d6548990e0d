// TOvelFTPConnection: fetches one "ftp://" URL into a body buffer (see
// TOvelConnection for the retry loop, the size check, threads and
// ownership). It logs in with the user and password set (anonymously
// without), retrieves DirectoryOf(URL) + FileNameOf(URL) with one RETR, and
// never analyses the content. A server that refuses an anonymous login (530)
// makes it ask OnAuthorization once (status "Authorizing...") and log in
// again at once with the login it gets.
//
// Completion: a final failure raises OnStatus(ecsError) and OnError; a
// downloaded file goes to the page's completion with the content type
// "Binary FTP"; a file refused by the size check is replaced by the "Page
// Ignored" page; an abort raises OnAborted and completes the page as aborted.
#pragma once

#include <string>

#include "engine/connection.h"

namespace tessarine {

class TOvelFTPConnection final : public TOvelConnection {
public:
    static constexpr const char* kContentType = "Binary FTP";

    explicit TOvelFTPConnection(TOvelPage& page);
    ~TOvelFTPConnection() override;

    // Passive (the default) or active data connections.
    void SetPassive(bool passive) { Passive_ = passive; }
    bool Passive() const { return Passive_; }

protected:
    void RunAttempt(TCurlTransfer& transfer) override;
    void Complete() override;
    double ResponseLastModified() override;

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

    // "ftp://host[:port]/" + the path, on the server as written when the
    // completed one does not resolve.
    std::string RequestURL() const;
    CURLcode Retrieve(TCurlTransfer& transfer, const std::string& url);
    // The login step after a refused anonymous login; true when a login was given.
    bool AskLogin();

    bool Passive_ = true;
};

}  // namespace tessarine
