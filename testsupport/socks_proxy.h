// An in-process SOCKS5 proxy for network tests. It listens on 127.0.0.1 on a
// free port, accepts CONNECT requests (IPv4, IPv6 or host name), optionally
// demands a user name and password, relays the bytes both ways and records
// every connection with what went through it.
//
// Thread safety: every method may be called from any thread; each accepted
// connection runs on a thread of its own, joined by Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessarine::testing {

struct TSocksConnection {
    std::string Host;  // as requested: dotted address or host name
    uint16_t Port = 0;
    std::string User;  // the login offered, empty without one
    bool Refused = false;      // the login or the request was refused
    bool Connected = false;    // the target accepted the connection
    std::string ClientBytes;   // relayed from the client to the target
    std::string TargetBytes;   // relayed from the target to the client
};

class TSocksProxy {
public:
    TSocksProxy();  // starts listening; throws when it cannot
    ~TSocksProxy();
    TSocksProxy(const TSocksProxy&) = delete;
    TSocksProxy& operator=(const TSocksProxy&) = delete;

    uint16_t Port() const { return Port_; }
    // From now on only this login is accepted (user name/password method).
    void RequireLogin(std::string user, std::string password);

    std::vector<TSocksConnection> Connections() const;
    size_t ConnectionCount() const;

    // Stops listening, ends every relay and joins the threads; called by the destructor.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int client, size_t index);
    bool Negotiate(int client, size_t index);
    void Relay(int client, int target, size_t index);
    template <class F>
    void Update(size_t index, F&& change);

    int Listener_ = -1;
    int WakeRead_ = -1;
    int WakeWrite_ = -1;
    uint16_t Port_ = 0;
    mutable std::mutex Mutex_;
    std::string User_;
    std::string Password_;
    bool LoginRequired_ = false;
    bool Stopping_ = false;
    std::vector<TSocksConnection> Connections_;
    std::vector<int> OpenSockets_;
    std::vector<std::thread> Workers_;
    std::thread Acceptor_;
};

}  // namespace tessarine::testing
