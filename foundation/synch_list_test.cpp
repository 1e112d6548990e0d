#include "foundation/synch_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessarine {
namespace {

TEST(SynchList, KeepsOrderAndNeverOwnsItems) {
    int a = 1, b = 2, c = 3;
    TSynchList<int> list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0), &a);
    EXPECT_EQ(list.Get(1), &c);
    EXPECT_EQ(b, 2);  // deleting only forgot the reference
    EXPECT_THROW(list.Get(2), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
}

// Producers on two lists and a consumer draining one of them: run under
// ThreadSanitizer this shows that every operation is locked.
TEST(SynchList, ManyThreadsOnTwoLists) {
    constexpr int kPerThread = 2000;
    std::vector<int> items(kPerThread);
    TSynchList<int> queue;
    TSynchList<int> other;
    std::atomic<int> taken{0};
    std::atomic<bool> producing{true};

    std::thread consumer([&] {
        while (producing || queue.Count() > 0) {
            if (queue.Count() > 0) {
                EXPECT_NE(queue.Get(0), nullptr);
                queue.Delete(0);  // the only thread that removes
                ++taken;
            }
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) (t == 2 ? other : queue).Add(&items[i]);
        });
    }
    for (auto& producer : producers) producer.join();
    producing = false;
    consumer.join();
    EXPECT_EQ(taken.load(), 2 * kPerThread);
    EXPECT_EQ(other.Count(), kPerThread);
}

}  // namespace
}  // namespace tessarine
