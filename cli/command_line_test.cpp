/*
 * Checks the parser against one small option table: a mixed command line that must parse, then
 * mistakes caught either while parsing or when a number is read.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace tessarine::cli {
namespace {

const std::vector<TOptionRule> kOptions = {Valued("--level", "N", "level"), Valued("-o", "FILE", "output"),
                                           Flag("--quiet", "quiet"), Valued("--user", "NAME", "user", true)};

TEST(CommandLine, ParsesOptionsAndPositionals) {
    // Covers both ways to give a value, a repeatable option keeping its order, and "--" turning
    // "--c" into a positional word.
    TCommandLine line({"a", "--level", "3", "-o", "x.tsw", "b", "--quiet", "--user=ann", "--user", "bob", "--", "--c"},
                      kOptions);
    EXPECT_EQ(line.Positional(), (std::vector<std::string>{"a", "b", "--c"}));
    EXPECT_EQ(line.Number("--level", 0, 100), 3);
    EXPECT_EQ(line.Value("-o"), "x.tsw");
    EXPECT_TRUE(line.Has("--quiet"));
    EXPECT_EQ(line.Values("--user"), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_FALSE(line.Value("--missing"));
}

TEST(CommandLine, RefusesMistakes) {
    const std::vector<std::vector<std::string>> bad = {
        {"--nope"}, {"--level"}, {"--quiet=1"},
    };
    for (const auto& args : bad) EXPECT_THROW(TCommandLine(args, kOptions), EUsageError) << args[0];
    // Each value gets through the constructor, even "-1", and fails only in Number: no digits,
    // below 0, above 100, empty, and trailing text.
    for (const char* value : {"x", "-1", "101", "", "3x"}) {
        TCommandLine line({"--level", value}, kOptions);
        EXPECT_THROW(line.Number("--level", 0, 100), EUsageError) << value;
    }
}

}  // namespace
}  // namespace tessarine::cli
