/*
 * Exercises the instance channel from both ends inside one process: the body parser alone, then
 * the lock, then a listening server with a sender on a second thread. The server acts only when
 * asked, so an exchange starts the sender, takes the connection on the test's own thread and reads
 * the sender's result last. Tests that touch the disk work in a TTempDir of their own, which keeps
 * their locks and sockets apart.
 */
#include "shell/instance_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "shell/shell_test_util.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TTempDir;

TEST(InstanceMessage, OnlyTheThreeFormsAreTaken) {
    struct Case {
        std::string Body;
        bool Taken;
        TInstanceMessageKind Kind;
        std::string FileName;
    };
    // The last row gives its length by hand: 9 characters of "OpenFile=", then "/", "a", the NUL
    // and "b" make 13, so the NUL reaches the parser instead of ending the string. Kind and
    // FileName of a refused row are not compared.
    const Case cases[] = {
        {"", true, imkActivate, ""},
        {"OpenFile=/home/u/My Site.tsw", true, imkOpenFile, "/home/u/My Site.tsw"},
        {"OpenFile=/a.tsw\r\n", true, imkOpenFile, "/a.tsw"},
        {"OpenFile=", false, imkActivate, ""},
        {"URLCount=1\nURL0=http://a.example/\nProjectName=a.example\n", true, imkLinks, ""},
        {"URLCount=x\nURL0=http://a.example/", false, imkActivate, ""},
        {"URL0=http://a.example/", false, imkActivate, ""},
        {"URLCount=1\nrm -rf /", false, imkActivate, ""},
        {"hello", false, imkActivate, ""},
        {std::string("OpenFile=/a\0b", 13), false, imkActivate, ""},
    };
    for (const Case& c : cases) {
        const std::optional<TInstanceMessage> message = ParseInstanceBody(c.Body);
        ASSERT_EQ(message.has_value(), c.Taken) << c.Body;
        if (!message) continue;
        EXPECT_EQ(message->Kind, c.Kind) << c.Body;
        EXPECT_EQ(message->FileName, c.FileName) << c.Body;
    }
    // CRLF line ends and the closing blank line must leave no trace in Lines.
    const std::optional<TInstanceMessage> links = ParseInstanceBody("URLCount=1\r\nURL0=http://a.example/\r\n\r\n");
    ASSERT_TRUE(links);
    EXPECT_EQ(links->Lines, (std::vector<std::string>{"URLCount=1", "URL0=http://a.example/"}));
}

TEST(InstanceLock, IsExclusiveAndFreedWithItsHolder) {
    TTempDir folder;
    {
        TInstanceLock first;
        ASSERT_TRUE(first.TryAcquire(folder.Path().string()));
        TInstanceLock second;
        // An flock belongs to the open file, not to the process, so a second lock object is turned
        // away just as another process would be.
        EXPECT_FALSE(second.TryAcquire(folder.Path().string()));
    }
    // The lock file is still there; nobody holds it.
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / kInstanceLockName));
    TInstanceLock third;
    EXPECT_TRUE(third.TryAcquire(folder.Path().string()));
}

// Waits until the server has a connection and takes it.
std::optional<TInstanceMessage> AcceptWithin(TInstanceServer& server, std::chrono::milliseconds timeout) {
    // The poll gives the sender's thread time to connect, since AcceptOne does not wait for a
    // connection. Nullopt means a timeout as well as a refusal.
    pollfd p{server.Fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    return server.AcceptOne();
}

TEST(InstanceServer, TakesAMessageAndAnswersIt) {
    TTempDir folder;
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(folder.Path().string()));
    struct stat st {};
    ASSERT_EQ(::stat((folder.Path() / kInstanceSocketName).c_str(), &st), 0);
    // 077 covers the bits of group and others: 0600 passes, 0660 would leave 060.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is for its user alone";

    // SendToInstance waits for an answer that comes only once this thread accepts. A deferred
    // launch would not start before get(), and the poll would time out first.
    auto sent = std::async(std::launch::async, [&] { return SendToInstance(folder.Path().string(), "OpenFile=/p.tsw"); });
    const std::optional<TInstanceMessage> message = AcceptWithin(server, 10s);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->FileName, "/p.tsw");
    EXPECT_TRUE(sent.get());

    // A message of another form gets no answer.
    auto refused = std::async(std::launch::async, [&] { return SendToInstance(folder.Path().string(), "hello"); });
    EXPECT_FALSE(AcceptWithin(server, 10s));
    EXPECT_FALSE(refused.get());
}

TEST(InstanceServer, ASocketLeftByADeadInstanceIsReplaced) {
    TTempDir folder;
    {
        // A bound socket whose owner is gone: nobody answers on it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder.Path() / kInstanceSocketName).string();
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // Closing the descriptor leaves the socket file behind, so the send finds a name without a
    // listener and fails.
    EXPECT_FALSE(SendToInstance(folder.Path().string(), ""));
    TInstanceStart start;
    // The lock is free, so this start becomes the first instance despite the leftover file, which
    // Listen has to replace.
    StartInstance(folder.Path().string(), "", start);
    EXPECT_FALSE(start.HandedOver);
    EXPECT_TRUE(start.Lock.Held());
    ASSERT_GE(start.Server.Fd(), 0);
    auto sent = std::async(std::launch::async, [&] { return SendToInstance(folder.Path().string(), ""); });
    EXPECT_TRUE(AcceptWithin(start.Server, 10s));
    EXPECT_TRUE(sent.get());
}

TEST(InstanceServer, RefusesAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    TTempDir folder;
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(folder.Path().string()));
    // Open the way through the file system, so that only the peer check stands.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder.Path() / kInstanceSocketName).c_str(), 0777), 0);
    auto sent = std::async(std::launch::async, [&] {
        // The message is well formed, topic line included, so the sender's user is the only ground
        // for refusal.
        return testing::SendAsNobody((folder.Path() / kInstanceSocketName).string(),
                                     std::string(kInstanceTopic) + "\nOpenFile=/etc/passwd");
    });
    EXPECT_FALSE(AcceptWithin(server, 10s));
    EXPECT_EQ(sent.get(), 1) << "0: taken, 1: refused, 3/4: the child could not try";
}

}  // namespace
}  // namespace tessarine
