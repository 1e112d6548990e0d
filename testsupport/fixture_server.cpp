#include "testsupport/fixture_server.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <zlib.h>

namespace tessarine::testing {
namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string Base64Decode(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        size_t value = kAlphabet.find(c);
        if (value == std::string::npos) continue;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string Gzip(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("gzip");
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A body served piece by piece: for chunked and close-delimited responses and
// for short bodies that end with a broken connection.
struct TBodyReader {
    std::string Body;
    size_t Offset = 0;
    bool FailAtEnd = false;
    std::optional<size_t> HangAfter;  // with the server to wait for
    std::function<void()> WaitForStop;
};

ssize_t ReadBody(void* cls, uint64_t position, char* buffer, size_t max) {
    auto* reader = static_cast<TBodyReader*>(cls);
    if (reader->HangAfter && position >= *reader->HangAfter) {
        reader->WaitForStop();
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    if (reader->HangAfter) max = std::min<size_t>(max, *reader->HangAfter - position);
    if (position >= reader->Body.size()) {
        return reader->FailAtEnd ? MHD_CONTENT_READER_END_WITH_ERROR : MHD_CONTENT_READER_END_OF_STREAM;
    }
    size_t n = std::min<size_t>(std::min<size_t>(max, 4096), reader->Body.size() - position);
    std::memcpy(buffer, reader->Body.data() + position, n);
    return static_cast<ssize_t>(n);
}

void FreeBody(void* cls) { delete static_cast<TBodyReader*>(cls); }

MHD_Response* BuildResponse(const TFixtureResponse& response, const std::string& body,
                            const std::function<void()>& waitForStop) {
    MHD_Response* result;
    if (response.HangAfterBytes) {
        auto reader = std::make_unique<TBodyReader>();
        reader->Body = body;
        reader->HangAfter = response.HangAfterBytes;
        reader->WaitForStop = waitForStop;
        const uint64_t size = response.Chunked ? MHD_SIZE_UNKNOWN : body.size();
        result = MHD_create_response_from_callback(size, 4096, &ReadBody, reader.get(), &FreeBody);
        if (result != nullptr) reader.release();
    } else if (response.Chunked || response.CloseDelimited ||
               (response.AnnouncedLength && *response.AnnouncedLength > body.size())) {
        auto reader = std::make_unique<TBodyReader>();
        reader->Body = body;
        uint64_t size = MHD_SIZE_UNKNOWN;
        if (response.AnnouncedLength && !response.Chunked && !response.CloseDelimited) {
            size = *response.AnnouncedLength;
            reader->FailAtEnd = true;
        }
        result = MHD_create_response_from_callback(size, 4096, &ReadBody, reader.get(), &FreeBody);
        if (result != nullptr) reader.release();
        if (result != nullptr && response.CloseDelimited) MHD_set_response_options(result, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
    } else {
        result = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    }
    return result;
}

MHD_Result HeaderCollector(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
    headers->emplace_back(key, value != nullptr ? value : "");
    return MHD_YES;
}

}  // namespace

// Per-request state handed between libmicrohttpd's callbacks.
struct TFixtureCallbacks {
    struct TState {
        std::string Target;
        bool Counted = false;
        bool HeadersSeen = false;
    };

    static void* LogUri(void*, const char* uri, MHD_Connection*) { return new TState{uri != nullptr ? uri : "", false, false}; }

    static void ConnectionNotice(void* cls, MHD_Connection*, void**, MHD_ConnectionNotificationCode code) {
        if (code == MHD_CONNECTION_NOTIFY_STARTED) ++static_cast<TFixtureServer*>(cls)->Connections_;
    }

    static void Completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
        auto* state = static_cast<TState*>(*context);
        if (state == nullptr) return;
        if (state->Counted) static_cast<TFixtureServer*>(cls)->Leave();
        delete state;
        *context = nullptr;
    }

    static MHD_Result Dispatch(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char*, const char*, size_t* uploadSize, void** context) {
        auto* server = static_cast<TFixtureServer*>(cls);
        auto* state = static_cast<TState*>(*context);
        // The first call comes with the headers alone. A response queued then
        // would make the server close the connection after it (the request
        // is not read to its end), so it waits for the call after the body:
        // that keeps keep-alive connections open.
        if (state != nullptr && !state->HeadersSeen) {
            state->HeadersSeen = true;
            return MHD_YES;
        }
        if (*uploadSize != 0) {  // request bodies are read and ignored
            *uploadSize = 0;
            return MHD_YES;
        }
        TFixtureRequest request;
        request.Method = method;
        request.Target = state != nullptr ? state->Target : url;
        size_t question = request.Target.find('?');
        request.Path = request.Target.substr(0, question);
        if (question != std::string::npos) request.Query = request.Target.substr(question + 1);
        request.Arrived = std::chrono::steady_clock::now();
        MHD_get_connection_values(connection, MHD_HEADER_KIND,
                                  &HeaderCollector, &request.Headers);
        server->Record(request);
        if (state != nullptr && !state->Counted) {
            state->Counted = true;
            server->Enter();
        }

        TFixtureResponse response = server->Lookup(request);
        if (!server->WaitDelay(response) || response.Drop) return MHD_NO;

        if (!response.RequireUser.empty()) {
            std::string credentials;
            std::string authorization = request.Header("Authorization");
            if (authorization.rfind("Basic ", 0) == 0) credentials = Base64Decode(authorization.substr(6));
            if (credentials != response.RequireUser + ":" + response.RequirePassword) {
                response = TFixtureResponse::Text("text/html", "<html><body>Authorization required</body></html>");
                response.Status = 401;
                response.Headers.emplace_back("WWW-Authenticate", "Basic realm=\"fixture\"");
            }
        }
        const std::string body = response.Gzip ? Gzip(response.Body) : response.Body;
        MHD_Response* reply = BuildResponse(response, body, [server] { server->WaitForStop(); });
        if (reply == nullptr) return MHD_NO;
        if (!response.ContentType.empty()) MHD_add_response_header(reply, "Content-Type", response.ContentType.c_str());
        if (response.Gzip) MHD_add_response_header(reply, "Content-Encoding", "gzip");
        for (const auto& [name, value] : response.Headers) MHD_add_response_header(reply, name.c_str(), value.c_str());
        MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.Status), reply);
        MHD_destroy_response(reply);
        // A response whose bytes are all queued no longer counts as running:
        // the completion notice comes only after the client has read it all
        // and may already have sent its next request, which would count one
        // request twice. A response that hangs halfway counts until it ends.
        if (state != nullptr && state->Counted && !response.HangAfterBytes) {
            state->Counted = false;
            server->Leave();
        }
        return queued;
    }
};

std::string TFixtureRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : Headers) {
        if (SameTextIgnoringCase(key, name)) return value;
    }
    return {};
}

TFixtureResponse TFixtureResponse::Text(std::string type, std::string body) {
    TFixtureResponse response;
    response.ContentType = std::move(type);
    response.Body = std::move(body);
    return response;
}

TFixtureResponse TFixtureResponse::Redirect(int status, std::string location) {
    TFixtureResponse response = Html("<html><body>Moved</body></html>");
    response.Status = status;
    response.Headers.emplace_back("Location", std::move(location));
    return response;
}

TFixtureResponse TFixtureResponse::NotFound() {
    TFixtureResponse response = Html("<html><body>Not Found</body></html>");
    response.Status = 404;
    return response;
}

TFixtureServer::TFixtureServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Daemon_ = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr,
        &TFixtureCallbacks::Dispatch, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_URI_LOG_CALLBACK, &TFixtureCallbacks::LogUri, this,
        MHD_OPTION_NOTIFY_COMPLETED, &TFixtureCallbacks::Completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &TFixtureCallbacks::ConnectionNotice, this,
        MHD_OPTION_CONNECTION_LIMIT, 2000u,
        MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
        MHD_OPTION_CONNECTION_TIMEOUT, 60u,
        MHD_OPTION_END);
    if (Daemon_ == nullptr) throw std::runtime_error("the fixture server cannot listen on 127.0.0.1");
    const MHD_DaemonInfo* info = MHD_get_daemon_info(Daemon_, MHD_DAEMON_INFO_BIND_PORT);
    Port_ = info != nullptr ? info->port : 0;
    if (Port_ == 0) {
        Stop();
        throw std::runtime_error("the fixture server has no port");
    }
}

TFixtureServer::~TFixtureServer() { Stop(); }

void TFixtureServer::Stop() {
    {
        std::lock_guard lock(Mutex_);
        if (Stopping_ && Daemon_ == nullptr) return;
        Stopping_ = true;
    }
    StopSignal_.notify_all();
    if (Daemon_ != nullptr) {
        MHD_stop_daemon(Daemon_);
        Daemon_ = nullptr;
    }
}

std::string TFixtureServer::URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port_) + path;
}

void TFixtureServer::Route(const std::string& target, TFixtureResponse response) {
    Route(target, [response](const TFixtureRequest&) { return response; });
}

void TFixtureServer::Route(const std::string& target, THandler handler) {
    std::lock_guard lock(Mutex_);
    Routes_[target] = std::move(handler);
}

void TFixtureServer::SetFallback(THandler handler) {
    std::lock_guard lock(Mutex_);
    Fallback_ = std::move(handler);
}

TFixtureResponse TFixtureServer::Lookup(const TFixtureRequest& request) {
    THandler handler;
    {
        std::lock_guard lock(Mutex_);
        auto found = Routes_.find(request.Target);
        if (found == Routes_.end()) found = Routes_.find(request.Path);
        if (found != Routes_.end()) handler = found->second;
        else handler = Fallback_;
    }
    return handler ? handler(request) : TFixtureResponse::NotFound();
}

bool TFixtureServer::WaitDelay(const TFixtureResponse& response) {
    std::unique_lock lock(Mutex_);
    if (response.HangUntilStopped) {
        StopSignal_.wait(lock, [&] { return Stopping_; });
        return false;
    }
    if (response.Delay.count() > 0) StopSignal_.wait_for(lock, response.Delay, [&] { return Stopping_; });
    return !Stopping_;
}

void TFixtureServer::WaitForStop() {
    std::unique_lock lock(Mutex_);
    StopSignal_.wait(lock, [&] { return Stopping_; });
}

void TFixtureServer::Record(const TFixtureRequest& request) {
    std::lock_guard lock(Mutex_);
    Requests_.push_back(request);
}

void TFixtureServer::Enter() {
    int now = ++Active_;
    int seen = MaxConcurrent_.load();
    while (now > seen && !MaxConcurrent_.compare_exchange_weak(seen, now)) {
    }
}

std::vector<TFixtureRequest> TFixtureServer::Requests() const {
    std::lock_guard lock(Mutex_);
    return Requests_;
}

size_t TFixtureServer::RequestCount() const {
    std::lock_guard lock(Mutex_);
    return Requests_.size();
}

size_t TFixtureServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(Mutex_);
    return static_cast<size_t>(std::count_if(Requests_.begin(), Requests_.end(),
                                             [&](const TFixtureRequest& r) { return r.Path == path; }));
}

void TFixtureServer::ResetRecords() {
    std::lock_guard lock(Mutex_);
    Requests_.clear();
    MaxConcurrent_ = Active_.load();
}

}  // namespace tessarine::testing
