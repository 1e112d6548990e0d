/*
 * Exercises the lock first with hand-made threads, then through link lists that lock themselves.
 * The small tests hold the lock in one thread and use atomic flags to learn how far another has
 * got, so an expectation is checked at a known point of the overlap. The last test lets three
 * threads look up and iterate while the main thread adds, changes and deletes links. Threads are
 * joined before the locals they capture by reference go out of scope.
 */
#include "engine/read_write_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/links.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using ::tessarine::testing::WaitFor;

TEST(ReadWriteLock, ReadersRunTogether) {
    TReadWriteLock lock;
    std::atomic<int> inside{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            TReadGuard guard(lock);
            ++inside;
            // Each reader stays inside its guard until released, so the count can reach 3 during
            // the wait only if the lock admits readers side by side.
            WaitFor([&] { return release.load(); });
        });
    }
    // All three hold the lock at the same moment.
    EXPECT_TRUE(WaitFor([&] { return inside.load() == 3; }));
    // The check above is an EXPECT, so a failure still gets here: leaving the test with unjoined
    // threads would end the process through std::terminate.
    release = true;
    for (auto& t : readers) t.join();
}

TEST(ReadWriteLock, WriterReentersAndExcludesReaders) {
    TReadWriteLock lock;
    int shared = 0;  // plain on purpose: the sanitizer checks the exclusion
    std::atomic<bool> readerDone{false};
    std::thread reader;
    {
        TWriteGuard write(lock);
        EXPECT_TRUE(lock.IsWriter());
        // Started while the write lock is held, so the reader must block in its guard until the
        // outer block ends and then see all three increments.
        reader = std::thread([&] {
            TReadGuard guard(lock);
            EXPECT_EQ(shared, 3);
            readerDone = true;
        });
        {
            // A read and a second write nested in the same thread's write. Guards are released in
            // reverse order, and the outer write still holds afterwards.
            TReadGuard read(lock);
            ++shared;
            TWriteGuard again(lock);
            ++shared;
        }
        ++shared;
        EXPECT_FALSE(readerDone.load());
    }
    EXPECT_FALSE(lock.IsWriter());
    reader.join();
    EXPECT_TRUE(readerDone.load());
}

TEST(ReadWriteLock, ReadersReenterWhileAWriterWaits) {
    TReadWriteLock lock;
    std::atomic<bool> writerStarted{false};
    std::atomic<bool> written{false};
    lock.BeginRead();
    std::thread writer([&] {
        writerStarted = true;
        TWriteGuard guard(lock);
        written = true;
    });
    ASSERT_TRUE(WaitFor([&] { return writerStarted.load(); }));
    // A nested read must not queue behind the waiting writer.
    lock.BeginRead();
    lock.EndRead();
    // The first read is still open after the nested one ends, so the writer cannot have got in;
    // the EndRead that follows lets it through.
    EXPECT_FALSE(written.load());
    lock.EndRead();
    writer.join();
    EXPECT_TRUE(written.load());
}

TEST(ReadWriteLock, ReaderCannotStartWriting) {
    TReadWriteLock lock;
    TReadGuard guard(lock);
    EXPECT_THROW(lock.BeginWrite(), std::logic_error);
}

TEST(ReadWriteLock, ReadBegunInsideAWriteOutlivesIt) {
    TReadWriteLock lock;
    lock.BeginWrite();
    // The read is begun by the writing thread and ended after the write. EndWrite must leave the
    // thread a plain reader, so a new write is refused until EndRead, after which writing works
    // again.
    lock.BeginRead();
    lock.EndWrite();
    EXPECT_FALSE(lock.IsWriter());
    EXPECT_THROW(lock.BeginWrite(), std::logic_error);  // still a reader
    lock.EndRead();
    lock.BeginWrite();
    lock.EndWrite();
}

// Lists used from several threads at once: lookups (which fill the links'
// cached URLs on demand), additions whose handler reads the list, and
// changes of raw links that move links in the index.
TEST(ReadWriteLock, ListsUnderConcurrentUse) {
    for (const bool indexed : {false, true}) {
        TOvelBaseLinks list(indexed);
        const std::string page = "http://www.example.com/a/p.htm";
        std::atomic<int> handlerReads{0};
        list.OnLinkAdded = [&](TOvelBaseLinks& l, TOvelLink& link) {
            if (l.FindLink(0, link.URL()) >= 0 && l.Count() > 0) ++handlerReads;
        };
        constexpr int kLinks = 300;
        std::atomic<bool> done{false};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&, r] {
                while (!done) {
                    for (int i = r; i < kLinks; i += 7) {
                        list.FindLink(i % 2, "http://www.example.com/a/p" + std::to_string(i) + ".htm");
                    }
                    // Held across the loop so that the count cannot change between Count() and
                    // Get(i); the calls inside read again on the same thread.
                    TReadGuard iterate(list.Lock());
                    for (int i = 0; i < list.Count(); ++i) (void)list.Get(i)->URL();
                    (void)list.TextList(tlkURL);
                }
            });
        }
        for (int i = 0; i < kLinks; ++i) {
            auto link = std::make_unique<TOvelLink>(page);
            link->SetRawLink("p" + std::to_string(i) + ".htm");
            list.Add(std::move(link));
            if (i % 10 == 9) list.Get(i / 2)->SetRawLink("q" + std::to_string(i) + ".htm");
            if (i % 25 == 24) list.Delete(0);
        }
        done = true;
        for (auto& t : readers) t.join();
        // One handler call per addition, each of which must find its own link while it is being
        // added.
        EXPECT_EQ(handlerReads.load(), kLinks);
        // A deletion follows every 25th addition: 300 / 25 = 12, which leaves 288 links.
        EXPECT_EQ(list.Count(), kLinks - kLinks / 25);
    }
}

}  // namespace
}  // namespace tessarine
