/*
 * Checks that caught exceptions reach the installed sink in order and are counted, and that a
 * bounded log drops its oldest entries.
 */
#include "foundation/log_sink.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace tessarine {
namespace {

TEST(LogSink, ACaughtExceptionReachesTheInstalledSinkWithItsPlace) {
    const uint64_t before = LoggedErrorCount();
    {
        // Has a block of its own, so its destructor has run before the checks on the count and the
        // sink below.
        TLogCapture capture;
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            LogCaught("document: write");
        }
        try {
            // An int has no what(), so the fixed text for unknown types is expected.
            throw 42;
        } catch (...) {
            LogCaught("tree");
        }
        const auto entries = capture.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].Where, "document: write");
        EXPECT_EQ(entries[0].What, "disk full");
        EXPECT_EQ(entries[1].What, "an exception of an unknown type");
    }
    EXPECT_EQ(LoggedErrorCount(), before + 2);
    // The capture put the default sink back.
    EXPECT_NE(dynamic_cast<TRecentLog*>(CurrentLogSink().get()), nullptr);
}

TEST(LogSink, TheRecentLogKeepsTheNewestEntries) {
    TRecentLog log(3);
    // Five writes into three places push out "0" and "1".
    for (int i = 0; i < 5; ++i) log.Write({"w", std::to_string(i)});
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().What, "2");
    EXPECT_EQ(entries.back().What, "4");
}

}  // namespace
}  // namespace tessarine
