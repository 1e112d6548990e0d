#include "server/connection_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tessarine {
namespace {

using namespace std::chrono_literals;

// One connection stood in for by a socket pair: the watch gets one end, the
// test watches the other for the shutdown.
struct TPair {
    int Server = -1;
    int Client = -1;
    TPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            Server = fds[0];
            Client = fds[1];
        }
    }
    ~TPair() {
        ::close(Server);
        ::close(Client);
    }
    // Whether the watch shut the server end (the client reads the end).
    bool Shut() const {
        pollfd p{Client, POLLIN, 0};
        char byte;
        return ::poll(&p, 1, 0) == 1 && ::recv(Client, &byte, 1, MSG_DONTWAIT) == 0;
    }
};

// At the cap the waiting connection that goes first is a kept-alive one,
// then the one waiting longest; busy ones and the newcomer stay.
TEST(ConnectionWatch, AtTheCapKeptAliveConnectionsGoFirst) {
    TPair busy, older, kept, newcomer, last;
    TConnectionWatch watch(1min, 5);  // the fourth connection takes the last but one slot
    watch.Opened(&busy, busy.Server);
    watch.RequestBegun(&busy);
    watch.Opened(&older, older.Server);
    watch.Opened(&kept, kept.Server);
    watch.RequestBegun(&kept);
    watch.RequestDone(&kept);
    EXPECT_FALSE(kept.Shut() || older.Shut() || busy.Shut());

    watch.Opened(&newcomer, newcomer.Server);
    EXPECT_TRUE(kept.Shut());
    EXPECT_FALSE(older.Shut() || busy.Shut() || newcomer.Shut());

    watch.Closed(&kept);
    watch.Opened(&last, last.Server);
    EXPECT_TRUE(older.Shut());
    EXPECT_FALSE(busy.Shut() || newcomer.Shut() || last.Shut());
}

}  // namespace
}  // namespace tessarine
