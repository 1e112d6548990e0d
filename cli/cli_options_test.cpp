// The command line's own conventions: help and wrong options for every
// command, the filter options mapped onto the project rules, the network
// options, and the closing count of logged errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/cli_environment.h"
#include "cli/cli_log.h"
#include "cli/cli_test_support.h"
#include "cli/commands.h"
#include "cli/crawl_filters.h"
#include "options/default_template.h"

namespace tessarine::cli {
namespace {

using testing::RunCliCaptured;

// Counts newline characters, so a message without its final newline gives 0 and fails the one-line
// checks.
size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

const TCommand& CommandNamed(const std::string& name) {
    for (const TCommand& command : Commands()) {
        if (command.Name == name) return command;
    }
    throw std::logic_error("no command " + name);
}

// Walks the Commands() table, so a new command or option is covered as soon as it is listed there.
// "FILE.tsw" need not exist: help and option errors have to come before the file is opened.
TEST(CliConventions, EveryCommandHasItsHelpAndRefusesAWrongOptionInOneLine) {
    for (const TCommand& command : Commands()) {
        for (const char* help : {"--help", "-h"}) {
            const auto run = RunCliCaptured({command.Name, "FILE.tsw", help});
            EXPECT_EQ(run.Code, 0) << command.Name;
            EXPECT_EQ(run.Out.rfind(std::string("Usage: tessarine-cli ") + command.Name + ' ', 0), 0u) << run.Out;
            for (const TOptionRule& rule : command.Options) {
                EXPECT_NE(run.Out.find("  " + rule.Name), std::string::npos) << command.Name << ' ' << rule.Name;
                EXPECT_FALSE(rule.Help.empty()) << command.Name << ' ' << rule.Name;
            }
            EXPECT_NE(run.Out.find("--verbose"), std::string::npos) << command.Name;
        }
        const auto wrong = RunCliCaptured({command.Name, "FILE.tsw", "--no-such-option"});
        EXPECT_EQ(wrong.Code, 2) << command.Name;
        EXPECT_EQ(LineCount(wrong.Err), 1u) << wrong.Err;
        EXPECT_NE(wrong.Err.find("'--no-such-option'"), std::string::npos) << wrong.Err;
        EXPECT_TRUE(wrong.Out.empty()) << wrong.Out;
    }
    const auto version = RunCliCaptured({"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out.rfind("tessarine-cli ", 0), 0u);
    // The manual page is made from the whole help.
    const auto all = RunCliCaptured({"--help-all"});
    EXPECT_EQ(all.Code, 0);
    EXPECT_NE(all.Out.find("--max-connections-per-server"), std::string::npos);
    EXPECT_NE(all.Out.find("--bookmarks-only"), std::string::npos);
}

TEST(CliConventions, ContradictoryOrBadCrawlOptionsAreUsageErrors) {
    // Each row fails for one reason: options that exclude each other, --domains without
    // --span-hosts, a minimum above the maximum (2M over 1M), an unknown size suffix or kind, a
    // number below its lowest value, or a proxy with a wrong scheme, a login or a port above
    // 65535.
    const std::vector<std::vector<std::string>> cases = {
        {"--stay-below", "--exclude-dir", "x"},
        {"--stay-below", "--span-hosts"},
        {"--span-hosts", "--include-dir", "docs"},
        {"--domains", "example.org"},
        {"--min-size", "2M", "--max-size", "1M"},
        {"--max-size", "12Q"},
        {"--kinds", "html,movies"},
        {"--wait", "-1"},
        {"--max-connections-per-server", "0"},
        {"--proxy", "ftp://127.0.0.1:21"},
        {"--proxy", "socks5://user:pw@127.0.0.1:1080"},
        {"--proxy", "socks5://127.0.0.1:99999"},
    };
    for (const auto& options : cases) {
        // The address is well formed, so only the added options can be at fault. Exit code 2
        // rather than 1 shows that they were refused as usage and not after a failed fetch.
        std::vector<std::string> args = {"mirror", "http://127.0.0.1:1/"};
        args.insert(args.end(), options.begin(), options.end());
        const auto run = RunCliCaptured(args);
        EXPECT_EQ(run.Code, 2) << options[0] << ": " << run.Err;
        EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    }
}

// The settings after the filter options are applied over the default template.
struct TFilterCase {
    std::vector<std::string> Args;
    std::function<bool(const TProjectSettings&)> Holds;
    const char* Name;
};

TEST(CrawlFilters, EachOptionSetsTheProjectRuleOfItsName) {
    // Writes each entry in brackets, which tells an empty list ("") from a list holding one empty
    // entry ("[]").
    const auto keywords = [](const TCheckStrings& list) {
        std::string text;
        for (int i = 0; i < list.Count(); ++i) text += "[" + list.Get(i).Value() + "]";
        return text;
    };
    // Rows capture keywords by reference, so it has to be declared before this table and outlive
    // it.
    const std::vector<TFilterCase> cases = {
        {{}, [](const TProjectSettings& s) { return s.DirectoryRules().DirectoryRules() == edrOnlyStartingDirectory; },
         "nothing given: the template's rules"},
        {{"--exclude-dir", "private", "--exclude-dir", "tmp"},
         [&](const TProjectSettings& s) {
             // With only exclusions given, the included list is expected to hold one empty entry,
             // "[]", not to be empty. The rule also has to move from edrOnlyStartingDirectory, the
             // template's value, to edrKeywords, while image files stay on the starting server.
             return s.DirectoryRules().DirectoryRules() == edrKeywords && s.DirectoryRules().Enabled() &&
                    keywords(s.DirectoryRules().IncludedKeywords()) == "[]" &&
                    keywords(s.DirectoryRules().ExcludedKeywords()) == "[private][tmp]" &&
                    s.FilterImagesFiles().FileLocation() == fflStartingServer;
         },
         "excluded directories"},
        {{"--include-dir", "docs"},
         [&](const TProjectSettings& s) { return keywords(s.DirectoryRules().IncludedKeywords()) == "[docs]"; },
         "included directories"},
        {{"--include", ".pdf", "--exclude", "draft"},
         [&](const TProjectSettings& s) {
             return s.FileRules().FileRules() == efrKeywords && keywords(s.FileRules().IncludedKeywords()) == "[.pdf]" &&
                    keywords(s.FileRules().ExcludedKeywords()) == "[draft]";
         },
         "file names"},
        {{"--span-hosts", "--domains", "example.org,cdn.example"},
         [&](const TProjectSettings& s) {
             // --span-hosts has to open the directory and text-file rules as well as the server
             // rule. The comma in --domains separates two entries, and esrAll stays set beside
             // them.
             return s.DirectoryRules().DirectoryRules() == edrAll && s.ServerRules().ServerRules() == esrAll &&
                    s.ServerRules().Enabled() &&
                    keywords(s.ServerRules().IncludedKeywords()) == "[example.org][cdn.example]" &&
                    s.FilterTextFiles().FileLocation() == fflAySite;
         },
         "other servers"},
        {{"--kinds", "html,images"},
         [](const TProjectSettings& s) {
             // Kinds that are not named have to be switched off, not just the named ones on.
             return s.FilterTextFiles().Download() && s.FilterImagesFiles().Download() &&
                    !s.FilterVideoFiles().Download() && !s.FilterAudioFiles().Download() &&
                    !s.FilterArchiveFiles().Download();
         },
         "kinds"},
        {{"--max-size", "1M", "--min-size", "1500"},
         [](const TProjectSettings& s) {
             const TOvelFileFilters& f = s.FilterVideoFiles();
             // Sizes are held in kilobytes: 1M is 1024, and 1500 bytes, about 1.46, is rounded up
             // to 2.
             return f.FileSizeUsage() == ffsSelected && f.FileMaxSize().Enabled() && f.FileMaxSize().Size() == 1024 &&
                    f.FileMinSize().Enabled() && f.FileMinSize().Size() == 2;
         },
         "size bounds in kilobytes"},
        {{"--max-size", "10K"},
         [](const TProjectSettings& s) { return !s.FilterTextFiles().FileMinSize().Enabled(); }, "only a maximum"},
    };
    // The rules of "mirror" decide which options TCommandLine accepts, so each row's options have
    // to be among them.
    const std::vector<TOptionRule>& options = CommandNamed("mirror").Options;
    for (const TFilterCase& c : cases) {
        // Fresh settings for each row keep one row's rules out of the next. The template values go
        // in first, as the filters are laid over them: the first row, without options, expects the
        // template's directory rule unchanged.
        TProjectSettings settings;
        ApplyDefaultTemplateValues(settings);
        TCrawlFilters::Parse(TCommandLine(c.Args, options)).Apply(settings);
        EXPECT_TRUE(c.Holds(settings)) << c.Name;
    }
}

TEST(NetworkOptions, ProxiesAndUserAgents) {
    struct TProxyCase {
        const char* Text;
        TSocksVersion Version;
        const char* Host;
        uint16_t Port;
    };
    // The rows cover an explicit port, an upper-case scheme with the default port 1080, an IPv6
    // host whose brackets are dropped, and a trailing slash after the port.
    const TProxyCase proxies[] = {
        {"socks5://127.0.0.1:1081", svSocks5, "127.0.0.1", 1081},
        {"SOCKS4A://proxy.example", svSocks4A, "proxy.example", 1080},
        {"socks4://[::1]:9050", svSocks4, "::1", 9050},
        {"http://proxy.example:3128/", svNoSocks, "proxy.example", 3128},
    };
    for (const TProxyCase& c : proxies) {
        const TOvelSocksInfo proxy = ParseProxyOption(c.Text);
        EXPECT_EQ(proxy.Version, c.Version) << c.Text;
        EXPECT_EQ(proxy.Host, c.Host) << c.Text;
        EXPECT_EQ(proxy.Port, c.Port) << c.Text;
    }
    EXPECT_EQ(UserAgentOption("Anonymous"), "Anonymous");
    // A known name is replaced by its identity's full text; text that matches no name comes back
    // unchanged, as in the next check.
    EXPECT_NE(UserAgentOption("ie6").find("MSIE 6.0"), std::string::npos);
    EXPECT_EQ(UserAgentOption("MyBot/2.0 (+https://example.org/bot)"), "MyBot/2.0 (+https://example.org/bot)");
}

TEST(CliLog, CountsWhatWasCaughtAndPrintsItWhenVerbose) {
    for (const bool verbose : {false, true}) {
        std::ostringstream err;
        {
            TCliLog log(err, verbose);
            try {
                throw std::runtime_error("disk on fire");
            } catch (...) {
                LogCaught("engine: tree update");
            }
            LogError("search: page", "unreadable");
            // The count starts from the total at construction: in the second pass the two errors
            // of the first are already logged, and it must still be 2.
            EXPECT_EQ(log.Count(), 2u);
            log.Close();
        }
        EXPECT_NE(err.str().find("2 errors were caught and logged"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("engine: tree update: disk on fire") != std::string::npos, verbose) << err.str();
    }
    // Verbose here, so that silence comes from the zero count and not from the flag.
    std::ostringstream quiet;
    TCliLog log(quiet, true);
    log.Close();
    EXPECT_EQ(quiet.str(), "") << "nothing logged, nothing said";
}

}  // namespace
}  // namespace tessarine::cli
