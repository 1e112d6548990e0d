#include "server/loopback_http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/connection_watch.h"

namespace tessarine {
namespace {

// The server library's own limit: well above the cap the connection watch
// keeps. A shed connection counts until the library has cleaned it up, and
// at its limit the library closes every new connection at once, so without
// the margin a burst of arrivals would be refused while the waiting
// connections that make room for it are still being closed.
unsigned LibraryConnectionLimit(unsigned cap) { return 2 * cap + 8; }

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Whether any socket can be bound to the loop-back address; false only when
// the machine has no loop-back interface configured.
bool LoopbackUsable() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Port 0 lets the system pick a free port, so a busy port cannot make this probe fail.
    sockaddr_in address = LoopbackAddress(0);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // errno is read before close, which may overwrite it. A bind that fails for another reason
    // still counts as usable.
    const bool unusable = !bound && errno == EADDRNOTAVAIL;
    ::close(fd);
    return !unusable;
}

// Gives the address without its port. The zeroed buffer makes the result empty for a family that
// is neither IPv4 nor IPv6.
std::string PeerAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* peer = info->client_addr;
    if (peer->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(peer)->sin_addr, text, sizeof text);
    } else if (peer->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr, text, sizeof text);
    }
    return text;
}

// Called once per header; MHD_YES asks for the next one. A repeated header gives several entries,
// in place of one merged value.
MHD_Result CollectHeader(void* headers, MHD_ValueKind, const char* name, const char* value) {
    static_cast<THttpHeaders*>(headers)->emplace_back(name, value != nullptr ? value : "");
    return MHD_YES;
}

// A header value that the library would refuse (or that would split the
// header) is left out rather than failing the whole reply.
bool SafeHeaderValue(const std::string& value) {
    for (char c : value) {
        // Without the cast, a signed char would make bytes from 0x80 up negative: 0xC3 would be
        // -61, below 0x20, and UTF-8 text would be refused.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return false;
    }
    return true;
}

// The stream of a reply while the server library sends it; `holder` is the
// response's reference to it.
ssize_t ReadStream(void* holder, uint64_t position, char* buffer, size_t max) {
    // The cap keeps the library from being told of more bytes than its buffer holds. A result of
    // zero or less other than kEnd breaks the reply off as an error, so the client does not take
    // it for complete.
    const long got = (*static_cast<std::shared_ptr<THttpBodyStream>*>(holder))->Read(position, buffer, max);
    if (got > 0) return static_cast<ssize_t>(std::min(static_cast<size_t>(got), max));
    return got == THttpBodyStream::kEnd ? MHD_CONTENT_READER_END_OF_STREAM : MHD_CONTENT_READER_END_WITH_ERROR;
}

// Drops only this reference; the stream lives on while another owner holds it.
void ReleaseStream(void* holder) { delete static_cast<std::shared_ptr<THttpBodyStream>*>(holder); }

void ReleaseBody(void* holder) { delete static_cast<std::shared_ptr<const std::string>*>(holder); }

MHD_Response* StreamResponse(std::shared_ptr<THttpBodyStream> stream) {
    // Read before the stream is moved into the holder. With an unknown size the library marks the
    // end by chunked encoding or by closing the connection.
    const uint64_t size = stream->Size ? *stream->Size : MHD_SIZE_UNKNOWN;
    auto* holder = new std::shared_ptr<THttpBodyStream>(std::move(stream));
    MHD_Response* response = MHD_create_response_from_callback(size, 16 * 1024, &ReadStream, holder, &ReleaseStream);
    // The library calls the release callback only for a response it made.
    if (response == nullptr) delete holder;
    return response;
}

// Sends the string's own bytes without a copy. The holder keeps them alive until the library calls
// ReleaseBody, which gets the holder and not the byte pointer. A null body is sent as an empty
// one.
MHD_Response* BufferResponse(std::shared_ptr<const std::string> body) {
    static const auto kEmpty = std::make_shared<const std::string>();
    auto* holder = new std::shared_ptr<const std::string>(body ? std::move(body) : kEmpty);
    const std::string& bytes = **holder;
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        bytes.size(), const_cast<char*>(bytes.data()), &ReleaseBody, holder);
    if (response == nullptr) delete holder;
    return response;
}

}  // namespace

std::string THttpRequest::Header(std::string_view name) const {
    if (Connection_ == nullptr) return {};
    // The copy supplies the closing NUL that a string_view need not have. A missing header and an
    // empty one both come back as an empty string.
    const char* value = MHD_lookup_connection_value(Connection_, MHD_HEADER_KIND, std::string(name).c_str());
    return value != nullptr ? value : "";
}

THttpHeaders THttpRequest::Headers() const {
    THttpHeaders headers;
    if (Connection_ != nullptr) MHD_get_connection_values(Connection_, MHD_HEADER_KIND, &CollectHeader, &headers);
    return headers;
}

THttpReply THttpReply::Of(int status, std::string contentType, std::string body) {
    THttpReply reply;
    reply.Status = status;
    reply.ContentType = std::move(contentType);
    reply.Body = std::make_shared<const std::string>(std::move(body));
    return reply;
}

// The library's callbacks. Each request carries a TRequestState from the
// moment its target is known until the request is completed.
struct TLoopbackHttpServer::TCallbacks {
    // Owned by the library's per-request context pointer and deleted in Completed. Started tells
    // the first Answer call, made when the headers are in, from the later ones.
    struct TRequestState {
        std::string Target;
        bool Started = false;
    };

    // The uri here is still escaped and has its query string, unlike the url given to Answer. The
    // returned pointer becomes the context that Answer and Completed receive.
    static void* KeepTarget(void*, const char* uri, MHD_Connection*) {
        return new TRequestState{uri != nullptr ? uri : ""};
    }

    static void ConnectionNotice(void* cls, MHD_Connection* connection, void**,
                                 MHD_ConnectionNotificationCode code) {
        auto& server = *static_cast<TLoopbackHttpServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            server.Watch_->Closed(connection);
            return;
        }
        // Counts connections opened; a close does not lower it.
        ++server.Connections_;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        server.Watch_->Opened(connection, info != nullptr ? info->connect_fd : -1);
    }

    static void Completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
        delete static_cast<TRequestState*>(*context);
        *context = nullptr;
        static_cast<TLoopbackHttpServer*>(cls)->Watch_->RequestDone(connection);
    }

    // Called several times per request. For a POST whose 5 body bytes arrive in one piece, the
    // first call marks the start, the second has *uploadSize 5 and drops the bytes, and the third
    // has 0 and runs the handler. A GET takes two calls.
    static MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char*, size_t* uploadSize, void** context) {
        auto& server = *static_cast<TLoopbackHttpServer*>(cls);
        auto* state = static_cast<TRequestState*>(*context);
        if (state == nullptr) {
            state = new TRequestState{url != nullptr ? url : ""};
            *context = state;
        }
        if (!state->Started) {
            state->Started = true;
            server.Watch_->RequestBegun(connection);
            return MHD_YES;
        }
        // Setting the size to 0 reports the bytes as consumed; left as it was, they would be
        // offered again.
        if (*uploadSize != 0) {  // a request body: read and dropped
            *uploadSize = 0;
            return MHD_YES;
        }

        THttpRequest request;
        request.Method = method != nullptr ? method : "";
        request.Target = std::move(state->Target);
        request.Path = url != nullptr ? url : "";
        request.ClientAddress = PeerAddress(connection);
        // Header and Headers read from the live connection, so a copy of the request must not be
        // asked for them after the request has ended.
        request.Connection_ = connection;
        THttpReply reply;
        // An exception must not unwind through the C library that called us, so it becomes a 500
        // reply.
        try {
            reply = server.Handler_(request);
        } catch (...) {
            reply = THttpReply::Of(500, "text/plain", "Internal server error\r\n");
        }
        // MHD_NO makes the library close the connection without an answer.
        if (reply.Drop) return MHD_NO;
        return Send(server, connection, reply);
    }

    // A stream takes precedence over a body. Either is moved out, so the reply cannot be sent
    // twice.
    static MHD_Result Send(TLoopbackHttpServer& server, MHD_Connection* connection, THttpReply& reply) {
        MHD_Response* response =
            reply.Stream ? StreamResponse(std::move(reply.Stream)) : BufferResponse(std::move(reply.Body));
        if (response == nullptr) return MHD_NO;
        if (reply.Http10) MHD_set_response_options(response, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
        if (!server.ServerName_.empty()) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, server.ServerName_.c_str());
        }
        if (!reply.ContentType.empty() && SafeHeaderValue(reply.ContentType)) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.ContentType.c_str());
        }
        for (const auto& [name, value] : reply.Headers) {
            if (SafeHeaderValue(name) && SafeHeaderValue(value)) {
                MHD_add_response_header(response, name.c_str(), value.c_str());
            }
        }
        const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.Status), response);
        // Queueing took the library's own reference, so this drops only ours and the body stays
        // until it is sent. If queueing failed, the body is released here.
        MHD_destroy_response(response);
        return queued;
    }
};

std::string TLoopbackHttpServer::LibraryVersion() {
    const char* version = MHD_get_version();
    return version != nullptr ? version : "unknown";
}

TLoopbackHttpServer::TLoopbackHttpServer(std::string serverName, THandler handler, THttpLimits limits)
    : ServerName_(std::move(serverName)), Handler_(std::move(handler)), Limits_(limits) {}

TLoopbackHttpServer::~TLoopbackHttpServer() { Stop(); }

// Returns null when the port cannot be listened on. The callbacks keep `this`, so the object must
// stay where it is while the daemon runs. With a thread per connection, the handler must cope with
// parallel calls.
MHD_Daemon* TLoopbackHttpServer::StartOn(uint16_t port) {
    sockaddr_in address = LoopbackAddress(port);
    return MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, port, nullptr, nullptr,
        &TCallbacks::Answer, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_URI_LOG_CALLBACK, &TCallbacks::KeepTarget, this,
        MHD_OPTION_NOTIFY_COMPLETED, &TCallbacks::Completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &TCallbacks::ConnectionNotice, this,
        MHD_OPTION_CONNECTION_LIMIT, LibraryConnectionLimit(Limits_.Connections),
        MHD_OPTION_LISTEN_BACKLOG_SIZE, Limits_.ListenBacklog,
        MHD_OPTION_CONNECTION_TIMEOUT, Limits_.IdleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, Limits_.RequestMemory,
        MHD_OPTION_END);
}

THttpStartResult TLoopbackHttpServer::Start(uint16_t firstPort, uint16_t lastPort) {
    Stop();
    if (!LoopbackUsable()) return THttpStartResult::NoAdapter;
    // Ready before the daemon, whose threads report to it at once.
    Watch_ = std::make_unique<TConnectionWatch>(Limits_.HeaderDeadline, Limits_.Connections);
    // The counter is wider than a port: with lastPort 65535, a 16-bit one would wrap to 0 and
    // never end the loop.
    for (uint32_t port = firstPort; port <= lastPort; ++port) {
        MHD_Daemon* daemon = StartOn(static_cast<uint16_t>(port));
        if (daemon == nullptr) continue;
        Daemon_ = daemon;
        // Start(0, 0) lets the system choose the port, so the real number has to be asked for.
        const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
        Port_.store(bound != nullptr && bound->port != 0 ? bound->port : static_cast<uint16_t>(port));
        return THttpStartResult::Started;
    }
    Watch_.reset();
    return THttpStartResult::NoPortAvailable;
}

void TLoopbackHttpServer::Stop() {
    if (Daemon_ == nullptr) return;
    // Waits for the library's threads, which still report closings to the watch; hence the watch
    // goes afterwards. Calling Stop from the handler would make a thread wait for itself.
    MHD_stop_daemon(Daemon_);
    Daemon_ = nullptr;
    Watch_.reset();
    Port_.store(0);
}

std::string TLoopbackHttpServer::BaseURL() const {
    // Loaded once, so that the test and the text use the same port even if Stop runs in between.
    const uint16_t port = Port_.load();
    if (port == 0) return {};
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace tessarine
