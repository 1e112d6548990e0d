#include "testsupport/fixture_server.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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
    bool FailAtEnd = false;
    std::optional<size_t> HangAfter;  // with the server to wait for
    std::function<void()> WaitForStop;

    long Read(uint64_t position, char* buffer, size_t max) const {
        if (HangAfter && position >= *HangAfter) {
            WaitForStop();
            return THttpBodyStream::kFail;
        }
        if (HangAfter) max = std::min<size_t>(max, *HangAfter - position);
        if (position >= Body.size()) return FailAtEnd ? THttpBodyStream::kFail : THttpBodyStream::kEnd;
        const size_t n = std::min<size_t>(std::min<size_t>(max, 4096), Body.size() - position);
        std::memcpy(buffer, Body.data() + position, n);
        return static_cast<long>(n);
    }
};

std::shared_ptr<THttpBodyStream> StreamOf(std::shared_ptr<TBodyReader> reader, std::optional<uint64_t> size,
                                          std::shared_ptr<void> keep) {
    auto stream = std::make_shared<THttpBodyStream>();
    stream->Size = size;
    stream->Read = [reader = std::move(reader), keep = std::move(keep)](uint64_t position, char* buffer, size_t max) {
        return reader->Read(position, buffer, max);
    };
    return stream;
}

}  // namespace

struct TFixtureServer::TRunning {
    explicit TRunning(TFixtureServer& server) : Server(server) { Server.Enter(); }
    ~TRunning() { Server.Leave(); }
    TRunning(const TRunning&) = delete;
    TRunning& operator=(const TRunning&) = delete;
    TFixtureServer& Server;
};

THttpReply TFixtureServer::Answer(const THttpRequest& http) {
    TFixtureRequest request;
    request.Method = http.Method;
    request.Target = http.Target;
    const size_t question = request.Target.find('?');
    request.Path = request.Target.substr(0, question);
    if (question != std::string::npos) request.Query = request.Target.substr(question + 1);
    request.Arrived = std::chrono::steady_clock::now();
    request.Headers = http.Headers();
    Record(request);
    // A request counts as running until its reply is handed over; a reply
    // that hangs halfway counts until it ends.
    auto running = std::make_shared<TRunning>(*this);

    TFixtureResponse response = Lookup(request);
    if (!WaitDelay(response) || response.Drop) {
        THttpReply dropped;
        dropped.Drop = true;
        return dropped;
    }
    if (!response.RequireUser.empty()) {
        std::string credentials;
        const std::string authorization = request.Header("Authorization");
        if (authorization.rfind("Basic ", 0) == 0) credentials = Base64Decode(authorization.substr(6));
        if (credentials != response.RequireUser + ":" + response.RequirePassword) {
            response = TFixtureResponse::Text("text/html", "<html><body>Authorization required</body></html>");
            response.Status = 401;
            response.Headers.emplace_back("WWW-Authenticate", "Basic realm=\"fixture\"");
        }
    }
    return Reply(response, std::move(running));
}

THttpReply TFixtureServer::Reply(const TFixtureResponse& response, std::shared_ptr<TRunning> running) {
    THttpReply reply;
    reply.Status = response.Status;
    reply.ContentType = response.ContentType;
    reply.Headers = response.Headers;
    if (response.Gzip) reply.Headers.emplace_back("Content-Encoding", "gzip");
    auto reader = std::make_shared<TBodyReader>();
    reader->Body = response.Gzip ? Gzip(response.Body) : response.Body;
    if (response.HangAfterBytes) {
        reader->HangAfter = response.HangAfterBytes;
        reader->WaitForStop = [this] { WaitForStop(); };
        const std::optional<uint64_t> size =
            response.Chunked ? std::nullopt : std::optional<uint64_t>(reader->Body.size());
        reply.Stream = StreamOf(std::move(reader), size, std::move(running));
    } else if (response.Chunked || response.CloseDelimited ||
               (response.AnnouncedLength && *response.AnnouncedLength > reader->Body.size())) {
        std::optional<uint64_t> size;
        if (response.AnnouncedLength && !response.Chunked && !response.CloseDelimited) {
            size = *response.AnnouncedLength;
            reader->FailAtEnd = true;
        }
        reply.Stream = StreamOf(std::move(reader), size, nullptr);
        reply.Http10 = response.CloseDelimited;
    } else {
        reply.Body = std::make_shared<const std::string>(std::move(reader->Body));
    }
    return reply;
}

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

// Many connections at once and a long idle time: tests start crawls of many
// parallel fetches and may pause between requests.
constexpr THttpLimits kFixtureLimits{.Connections = 2000, .ListenBacklog = 1024, .IdleTimeoutSeconds = 60};

TFixtureServer::TFixtureServer()
    : Http_({}, [this](const THttpRequest& request) { return Answer(request); }, kFixtureLimits) {
    if (Http_.Start(0, 0) != THttpStartResult::Started) {
        throw std::runtime_error("the fixture server cannot listen on 127.0.0.1");
    }
    Port_ = Http_.Port();
}

TFixtureServer::~TFixtureServer() { Stop(); }

void TFixtureServer::Stop() {
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    StopSignal_.notify_all();
    Http_.Stop();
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
