#include "server/content_cache.h"

#include <gtest/gtest.h>

namespace tessarine {
namespace {

TServedContent Bytes(size_t size, char fill = 'x') {
    return {std::make_shared<const std::string>(size, fill), "image/png"};
}

TEST(ContentCache, EntriesOfAnotherStampAreStaleAndTheLeastRecentlyUsedGoFirst) {
    // Room for four entries of 8000 bytes and their bookkeeping.
    TContentCache cache(33100);
    cache.Store("a", 1, Bytes(8000, 'a'));
    cache.Store("b", 1, Bytes(8000, 'b'));
    ASSERT_TRUE(cache.Find("a", 1));
    EXPECT_EQ(*cache.Find("a", 1)->Bytes, std::string(8000, 'a'));
    EXPECT_EQ(cache.Find("a", 1)->ContentType, "image/png");
    EXPECT_FALSE(cache.Find("c", 1));

    // Read under another stamp: dropped.
    EXPECT_FALSE(cache.Find("b", 2));
    EXPECT_FALSE(cache.Find("b", 1));
    EXPECT_EQ(cache.Count(), 1u);

    // Full: "a" was used after "c" was stored, so "c" goes first.
    cache.Store("c", 1, Bytes(8000));
    cache.Find("a", 1);
    for (const char* key : {"d", "e", "f"}) cache.Store(key, 1, Bytes(8000));
    EXPECT_TRUE(cache.Find("a", 1));
    EXPECT_FALSE(cache.Find("c", 1));
    EXPECT_EQ(cache.Count(), 4u);
    EXPECT_LE(cache.UsedBytes(), 33100u);

    // Over a quarter of the budget: not kept, and an older entry of the key goes.
    cache.Store("a", 1, Bytes(8100));
    EXPECT_FALSE(cache.Find("a", 1));

    // A reader keeps its bytes after the entry is gone.
    const auto held = cache.Find("e", 1);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(held->Bytes->size(), 8000u);
}

}  // namespace
}  // namespace tessarine
