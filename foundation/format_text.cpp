/*
 * Formats byte counts and durations by walking a table of units from the largest down. FormatSize
 * stops at the first unit exceeded, while FormatDuration takes every unit in turn and passes the
 * remainder on.
 */
#include "foundation/format_text.h"

namespace tessarine {

std::string FormatSize(int64_t bytes) {
    struct TUnit {
        int64_t Size;
        const char* Name;
    };
    static constexpr TUnit kUnits[] = {{1073741824, " Gb"}, {1048576, " Mb"}, {1024, " Kb"}};
    for (const auto& unit : kUnits) {
        if (bytes > unit.Size) {
            // Taking the remainder before multiplying keeps the product small for any size. For
            // 1536 bytes it is 512 * 10 / 1024 = 5, giving "1.5 Kb".
            const int64_t tenth = bytes % unit.Size * 10 / unit.Size;
            return std::to_string(bytes / unit.Size) + "." + std::to_string(tenth) + unit.Name;
        }
    }
    return std::to_string(bytes) + " Bytes";
}

std::string FormatDuration(int64_t seconds) {
    if (seconds <= 0) return {};
    struct TPart {
        int64_t Seconds;
        const char* Suffix;
    };
    static constexpr TPart kParts[] = {{86400, "d "}, {3600, "h "}, {60, "m "}, {1, "s "}};
    std::string text;
    for (const auto& part : kParts) {
        const int64_t count = seconds / part.Seconds;
        // For 3661 this leaves 61 after the hour and 1 after the minute, giving "1h 1m 1s ".
        seconds %= part.Seconds;
        if (count != 0) text += std::to_string(count) + part.Suffix;
    }
    return text;
}

}  // namespace tessarine
