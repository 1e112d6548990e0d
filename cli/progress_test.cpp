/*
 * Checks the text Format builds, without a stream or a terminal: control characters in the current
 * URL come out percent-encoded, and bytes in flight appear only when there are some.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

namespace tessarine::cli {
namespace {

TEST(ProgressLine, ShowsAHostileURLEscaped) {
    TCrawlFigures figures;
    figures.CurrentURL = "http://a/\x1b[2J\x1b]0;owned\x07.html";
    // Width 0 appends the URL whole, while 200 goes through ShortenMiddle, which leaves this short
    // one uncut.
    for (const size_t width : {size_t{0}, size_t{200}}) {
        const std::string line = TProgressLine::Format(figures, width);
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_NE(line.find("http://a/%1B[2J%1B]0;owned%07.html"), std::string::npos) << line;
    }
}

TEST(ProgressLine, ShowsTheBytesOfFetchesInFlight) {
    TCrawlFigures figures;
    figures.Bytes = 2048;
    EXPECT_EQ(TProgressLine::Format(figures, 0).find("in flight"), std::string::npos);
    figures.InFlightBytes = 3 << 20;
    const std::string line = TProgressLine::Format(figures, 0);
    EXPECT_NE(line.find(" + 3"), std::string::npos) << line;
    EXPECT_NE(line.find(" in flight"), std::string::npos) << line;
}

}  // namespace
}  // namespace tessarine::cli
