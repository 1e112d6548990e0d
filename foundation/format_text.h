// Sizes and durations as the short texts the progress displays show.
// Plain functions, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tessarine {

// "1.5 Kb", "1.0 Mb", "2.3 Gb" above 1024, 1048576 and 1073741824 bytes
// (the decimal cut, not rounded); "1024 Bytes" otherwise.
std::string FormatSize(int64_t bytes);

// "1d 2h 3m 4s " with only the parts that are not zero, each followed by a
// blank; empty for zero (and for negative durations).
std::string FormatDuration(int64_t seconds);

}  // namespace tessarine
