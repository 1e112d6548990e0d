/*
 * Serves scripted HTTP answers to tests, including slow, broken, endless and hanging ones, and
 * logs what was asked. Each request goes through Answer: it is recorded, matched by Lookup,
 * delayed, checked for a login and turned by Reply into a fixed body or a stream. Mutex_ guards
 * the routes, the log and Stopping_. Waits sleep on StopSignal_, so Stop can release them all.
 */
#include "testsupport/fixture_server.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace tessarine::testing {
namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Each character adds six bits, and a byte is output once eight are there. Characters outside the
// alphabet, such as padding, are skipped. "YQ==" gives 24 and 16, twelve bits in all: the top
// eight are 0x61, "a", and the four left over are dropped.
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
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("gzip");
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream.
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

    // The hang is tested before the end of the body. With HangAfter 10 and a body of 100 bytes,
    // the read at 0 returns 10 bytes and the read at 10 blocks until the server stops, then fails.
    // HangAfter equal to the body size hangs after the last byte; a larger one is never reached,
    // and the body ends normally.
    long Read(uint64_t position, char* buffer, size_t max) const {
        if (HangAfter && position >= *HangAfter) {
            WaitForStop();
            return THttpBodyStream::kFail;
        }
        // Without this cap one piece could run past the hang point.
        if (HangAfter) max = std::min<size_t>(max, *HangAfter - position);
        if (position >= Body.size()) return FailAtEnd ? THttpBodyStream::kFail : THttpBodyStream::kEnd;
        const size_t n = std::min<size_t>(std::min<size_t>(max, 4096), Body.size() - position);
        std::memcpy(buffer, Body.data() + position, n);
        return static_cast<long>(n);
    }
};

// A body produced piece by piece as the client reads it (see
// TFixtureResponse::Generated). Read is called with rising positions by the
// one thread that sends the response.
class TGeneratedBody {
public:
    // Endless wins over a Generated length: Length_ then stays empty and the body has no end.
    TGeneratedBody(const TFixtureResponse& response, std::function<bool(std::chrono::milliseconds)> pause)
        : Length_(response.Endless ? std::nullopt : response.Generated),
          Gzip_(response.GzipZeros),
          Drip_(response.DripEvery),
          Pause_(std::move(pause)) {
        if (Gzip_ && deflateInit2(&Stream_, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("gzip");
        }
    }
    ~TGeneratedBody() {
        if (Gzip_) deflateEnd(&Stream_);
    }
    TGeneratedBody(const TGeneratedBody&) = delete;
    TGeneratedBody& operator=(const TGeneratedBody&) = delete;

    // With a drip, each call waits one interval and yields at most one byte, which is a compressed
    // byte when Gzip_ is set. Pause_ returns false when the server stops, and the body then fails
    // instead of ending normally.
    long Read(char* buffer, size_t max) {
        if (Drip_.count() > 0) {
            if (!Pause_(Drip_)) return THttpBodyStream::kFail;
            max = 1;
        }
        if (Gzip_) return ReadCompressed(buffer, max);
        // An endless body always has the maximum left, so only `max` and kPiece limit the piece.
        const uint64_t left = Length_ ? *Length_ - Sent_ : UINT64_MAX;
        if (left == 0) return THttpBodyStream::kEnd;
        const size_t n = static_cast<size_t>(std::min<uint64_t>({max, kPiece, left}));
        std::memset(buffer, 'x', n);
        Sent_ += n;
        return static_cast<long>(n);
    }

private:
    static constexpr size_t kPiece = 64 * 1024;

    long ReadCompressed(char* buffer, size_t max) {
        // Compressing a piece of zeros may yield no output yet, as zlib holds data back. The loop
        // therefore feeds more pieces until there are bytes to send or the stream is finished.
        while (PendingAt_ == Pending_.size()) {
            if (Finished_) return THttpBodyStream::kEnd;
            static const std::string kZeros(kPiece, '\0');
            const uint64_t left = Length_ ? *Length_ - Sent_ : UINT64_MAX;
            const size_t feed = static_cast<size_t>(std::min<uint64_t>(kPiece, left));
            Stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(kZeros.data()));
            Stream_.avail_in = static_cast<uInt>(feed);
            Sent_ += feed;
            // The piece that reaches the length also finishes the stream. A length of 100000 is
            // fed as 65536 and then 34464 bytes, the second being the last. A length of 0 finishes
            // at once and still gives a valid empty gzip stream.
            const bool last = Length_ && Sent_ == *Length_;
            Pending_.assign(kPiece, '\0');
            PendingAt_ = 0;
            size_t produced = 0;
            do {
                // The output pointer is worked out anew in each round because the resize below may
                // move the buffer.
                Stream_.next_out = reinterpret_cast<Bytef*>(Pending_.data() + produced);
                Stream_.avail_out = static_cast<uInt>(Pending_.size() - produced);
                deflate(&Stream_, last ? Z_FINISH : Z_NO_FLUSH);
                produced = Pending_.size() - Stream_.avail_out;
                if (Stream_.avail_out == 0) Pending_.resize(Pending_.size() * 2);
            } while (Stream_.avail_in > 0 || (last && Stream_.avail_out == 0));
            // Cutting the buffer to the bytes produced lets PendingAt_ == Pending_.size() mean
            // that all was sent.
            Pending_.resize(produced);
            Finished_ = last;
        }
        const size_t n = std::min(max, Pending_.size() - PendingAt_);
        std::memcpy(buffer, Pending_.data() + PendingAt_, n);
        PendingAt_ += n;
        return static_cast<long>(n);
    }

    std::optional<uint64_t> Length_;  // none: endless
    bool Gzip_;
    std::chrono::milliseconds Drip_;
    std::function<bool(std::chrono::milliseconds)> Pause_;
    z_stream Stream_{};
    uint64_t Sent_ = 0;  // filler bytes made (before compression)
    std::string Pending_;  // compressed bytes not yet sent
    size_t PendingAt_ = 0;
    bool Finished_ = false;
};

// `keep` is not used by Read; capturing it ties its lifetime to the stream's callback.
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

// Counts one running request for as long as it exists. It is held through a shared_ptr, so Leave
// is called once, when the last holder lets go.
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
    // For "/a?b=1" this gives Path "/a" and Query "b=1". Without a question mark `question` is
    // npos, so the whole target is the path.
    request.Path = request.Target.substr(0, question);
    if (question != std::string::npos) request.Query = request.Target.substr(question + 1);
    request.Arrived = std::chrono::steady_clock::now();
    request.Headers = http.Headers();
    // Recording comes before the lookup and any waiting, so a test also sees requests that hang or
    // are dropped.
    Record(request);
    // A request counts as running until its reply is handed over; a reply
    // that hangs halfway counts until it ends.
    auto running = std::make_shared<TRunning>(*this);

    TFixtureResponse response = Lookup(request);
    // WaitDelay is evaluated first, so a response with both Delay and Drop waits before it is
    // dropped. A hanging response, or one interrupted by Stop, ends as a drop too.
    if (!WaitDelay(response) || response.Drop) {
        THttpReply dropped;
        dropped.Drop = true;
        return dropped;
    }
    // Credentials stay empty without a "Basic " header and then cannot match, since the expected
    // text has at least the user and a colon. The 401 replaces the whole response, so the body,
    // headers and gzip setting of the route do not leak into it.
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

// The first matching kind wins: generated bodies, then hanging ones, then streamed or cut-off
// ones, then a plain body. A generated response therefore ignores Chunked, HangAfterBytes and
// AnnouncedLength.
THttpReply TFixtureServer::Reply(const TFixtureResponse& response, std::shared_ptr<TRunning> running) {
    THttpReply reply;
    reply.Status = response.Status;
    reply.ContentType = response.ContentType;
    reply.Headers = response.Headers;
    if (response.Gzip) reply.Headers.emplace_back("Content-Encoding", "gzip");
    if (response.Generated || response.Endless) {
        if (response.GzipZeros) reply.Headers.emplace_back("Content-Encoding", "gzip");
        auto body = std::make_shared<TGeneratedBody>(response, [this](auto interval) { return Pause(interval); });
        auto stream = std::make_shared<THttpBodyStream>();
        // The compressed size is not known in advance, and an endless body has none, so Size stays
        // unset for both.
        const bool announced = !response.Endless && !response.GzipZeros;
        if (announced) stream->Size = response.Generated;
        // The position is ignored because the body keeps its own. Capturing `running` keeps the
        // request counted until the stream is released.
        stream->Read = [body, running](uint64_t, char* buffer, size_t max) { return body->Read(buffer, max); };
        reply.Stream = std::move(stream);
        return reply;
    }
    auto reader = std::make_shared<TBodyReader>();
    reader->Body = response.Gzip ? Gzip(response.Body) : response.Body;
    // The hang point counts bytes of the body as sent, which are compressed bytes when Gzip is
    // set. Unless chunked, the full length is announced, so the client knows that more should
    // come.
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
        // No `running` is passed on, so the request stops counting once the reply is handed over,
        // even while its body is still being sent.
        reply.Stream = StreamOf(std::move(reader), size, nullptr);
        reply.Http10 = response.CloseDelimited;
    } else {
        reply.Body = std::make_shared<const std::string>(std::move(reader->Body));
    }
    return reply;
}

// The first match wins. A missing header and an empty one both give an empty string.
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

// Listening starts in the body, when all members exist, as Answer may run from then on. The port
// is read back afterwards for use in URL.
TFixtureServer::TFixtureServer()
    : Http_({}, [this](const THttpRequest& request) { return Answer(request); }, kFixtureLimits) {
    if (Http_.Start(0, 0) != THttpStartResult::Started) {
        throw std::runtime_error("the fixture server cannot listen on 127.0.0.1");
    }
    Port_ = Http_.Port();
}

TFixtureServer::~TFixtureServer() { Stop(); }

// Stopping_ changes under the lock so that a thread about to wait cannot miss the signal. Waiting
// requests are released before the HTTP server is stopped.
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

// The handler keeps its own copy of the response and returns a fresh copy for each request.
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

// The full target is tried before the path. With routes "/a?x=1" and "/a", the request "/a?x=1"
// takes the first and "/a?x=2" the second. The handler is copied out and called without the lock,
// so it may itself add routes or read the log.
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

// Returns false when the server is stopping or the response hangs. Waiting releases Mutex_, so
// other requests go on meanwhile.
bool TFixtureServer::WaitDelay(const TFixtureResponse& response) {
    std::unique_lock lock(Mutex_);
    if (response.HangUntilStopped) {
        StopSignal_.wait(lock, [&] { return Stopping_; });
        return false;
    }
    if (response.Delay.count() > 0) StopSignal_.wait_for(lock, response.Delay, [&] { return Stopping_; });
    return !Stopping_;
}

// wait_for returns whether Stopping_ is set, so true here means that the interval passed
// undisturbed.
bool TFixtureServer::Pause(std::chrono::milliseconds interval) {
    std::unique_lock lock(Mutex_);
    return !StopSignal_.wait_for(lock, interval, [&] { return Stopping_; });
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
    // Raises the maximum without a lock. A failed exchange reloads `seen`: if this thread has 3
    // and another has just stored 4, `seen` becomes 4 and the loop ends, keeping the higher value.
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

// Queries are ignored: "/a?x=1" counts for "/a", while an argument containing a question mark
// matches nothing.
size_t TFixtureServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(Mutex_);
    return static_cast<size_t>(std::count_if(Requests_.begin(), Requests_.end(),
                                             [&](const TFixtureRequest& r) { return r.Path == path; }));
}

void TFixtureServer::ResetRecords() {
    std::lock_guard lock(Mutex_);
    Requests_.clear();
    // The maximum restarts from the requests still running, not from zero, as they overlap with
    // those to come.
    MaxConcurrent_ = Active_.load();
}

}  // namespace tessarine::testing
