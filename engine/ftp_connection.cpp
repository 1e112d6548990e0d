#include "engine/ftp_connection.h"

#include <algorithm>
#include <climits>

#include "engine/fetch_page.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

// The reply code of a refused login.
constexpr long kNotLoggedIn = 530;

// Replies that open the data transfer of a RETR.
bool OpensTransfer(std::string_view line) { return line.starts_with("150") || line.starts_with("125"); }

}  // namespace

TOvelFTPConnection::TOvelFTPConnection(TOvelPage& page) : TOvelConnection(page) {}

TOvelFTPConnection::~TOvelFTPConnection() { Shutdown(); }

std::string TOvelFTPConnection::RequestURL() const {
    const std::string server = ServerToFetch(ServerOf(URL(), true, true));
    return "ftp://" + server + "/" + EncodeSpaces(DirectoryOf(URL()) + FileNameOf(URL()));
}

CURLcode TOvelFTPConnection::Retrieve(TCurlTransfer& transfer, const std::string& url) {
    CURL* easy = transfer.Easy();
    SetUpTransfer(easy, url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    // One "RETR directory/file" relative to the login directory.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(easy, CURLOPT_FTPPORT, Passive_ ? nullptr : "-");
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    return PerformTransfer(transfer);
}

void TOvelFTPConnection::RunAttempt(TCurlTransfer& transfer) {
    const std::string url = RequestURL();
    SetHost(HostNameOf(ServerOf(url, true, false)));
    bool loginAsked = false;
    for (;;) {
        ResetBody();
        const CURLcode result = Retrieve(transfer, url);
        if (Aborted() || Ignored()) {
            FailAttempt({});  // settles as aborted or ignored
            return;
        }
        if (result != CURLE_OK) {
            long reply = 0;
            curl_easy_getinfo(transfer.Easy(), CURLINFO_RESPONSE_CODE, &reply);
            // The login the user gives is tried at once: it must not wait for
            // (or depend on) a retry of the project's retry budget.
            if (reply == kNotLoggedIn && User().empty() && !loginAsked) {
                loginAsked = true;
                if (AskLogin()) continue;
            }
            // A 4xx reply is the server's "not now"; a 5xx one is final.
            const bool transient = reply >= 400 && reply < 500;
            if (transient || TransferFailureMayPass(result)) {
                FailAttempt(TransferError(result));
            } else {
                FailFinally(TransferError(result));
            }
            return;
        }
        if (!BodyBegun() && !BeginBody(ReceivedSize(transfer.Easy()))) {
            FailAttempt({});
            return;
        }
        if (ReceivedSize(transfer.Easy()) < ExpectedSize()) {
            FailAttempt("The transfer ended before the whole file arrived.");
            return;
        }
        EndBody();
        SucceedAttempt();
        return;
    }
}

bool TOvelFTPConnection::AskLogin() {
    Status(ecsAuthorizing, kStatusAuthorizing);
    if (!OnAuthorization) return false;
    TOvelAuthentication authentication;
    bool handled = false;
    OnAuthorization(Link(), authentication, URL(), handled);
    if (!handled || authentication.User.empty()) return false;
    SetUser(std::move(authentication.User));
    SetPassword(std::move(authentication.Password));
    return true;
}

double TOvelFTPConnection::ResponseLastModified() {
    curl_off_t when = -1;
    curl_easy_getinfo(CurrentEasy(), CURLINFO_FILETIME_T, &when);
    // Days since 1899-12-30, the program's date-time.
    return when > 0 ? static_cast<double>(when) / 86400.0 + 25569.0 : 0;
}

void TOvelFTPConnection::Complete() {
    if (Aborted()) {
        ReportAborted();
    } else if (Failed()) {
        ReportFailure();
    } else if (Ignored()) {
        // The replacement is an HTML page of ours and keeps its HTML type,
        // so that it can be read where the file would have been.
        HandOverIgnored();
    } else {
        Link().SetContentType(kContentType);
        Link().SetSize(static_cast<int32_t>(std::min<uint64_t>(Body().Size(), INT32_MAX)));
        Page().SetPageState(epsDone);
        Page().Complete(std::move(Body()));
    }
}

size_t TOvelFTPConnection::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<TOvelFTPConnection*>(self);
    const size_t length = size * count;
    if (connection->Aborted()) return 0;
    if (connection->BodyBegun() || !OpensTransfer(std::string_view(data, length))) return length;
    try {
        curl_off_t announced = -1;
        curl_easy_getinfo(connection->CurrentEasy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        return connection->BeginBody(announced) ? length : 0;
    } catch (...) {
        connection->CallbackFailed();
        return 0;
    }
}

}  // namespace tessarine
