/*
 * Tests the options' network side: user agent, proxies, dialling, timed disconnect and exit. The
 * fixture builds options whose nmcli runner, clock, shutdown and termination are replaced by
 * fakes, so a test sets up the machine's state, calls the options and then reads what the fakes
 * recorded. Dialogs are replaced through the handlers in Questions(), whose return value or
 * session calls play the user. The dial worker reaches the nmcli fake too, so its state is used
 * under a lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/regional_settings.h"
#include "options/options.h"
#include "options/options_test_env.h"

namespace tessarine {
namespace {

using testing::TFakeMainLoop;
using testing::TOptionsTestEnvironment;
using testing::WaitFor;

// Builds the date-time number that the fake clock and the timed settings work with. Seconds
// default to 0, so At(2024, 5, 6, 10, 0) is the very start of that minute.
double At(int year, int month, int day, int hour, int minute, int second = 0) {
    TDateTimeParts parts;
    parts.Year = year;
    parts.Month = month;
    parts.Day = day;
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    double value = 0;
    EncodeDateTime(parts, value);
    return value;
}

// NetworkManager's command-line client as the options use it, over a
// scripted set of connections. Called from the test and the dial worker.
class TFakeNmcli {
public:
    // Entries are the connections that exist and Active those that are up. A name in Entries alone
    // describes a machine that could connect but has not.
    struct TState {
        std::vector<std::string> Entries;
        std::vector<std::pair<std::string, std::string>> Active;  // name, type
        // With the default, each dial in these tests fails; a test that wants a connection must
        // lower it first.
        int FailingUps = INT_MAX;  // "up" calls that fail before one succeeds
        std::vector<std::vector<std::string>> Calls;
        std::vector<std::string> PasswordFiles;  // content seen by each "up" with a password file
    };

    // The runner holds a pointer to this fake, so the fake has to outlive the options that use it.
    TProgramRunner Runner() {
        return [this](const TProgramRun& run) { return Run(run.Argv); };
    }
    // Runs `f` on the state under the lock and returns its result by value, so no reference to the
    // state escapes. The mutex is not recursive: `f` must not call With or CallsOf.
    template <class F>
    auto With(F&& f) {
        std::lock_guard lock(Mutex_);
        return f(State_);
    }
    // Looks for the verb at index 2, where `nmcli connection up id NAME` has it. The listing
    // queries carry theirs further back, after their options. The calls come back as copies, in
    // the order they were made.
    std::vector<std::vector<std::string>> CallsOf(const std::string& verb) {
        return With([&](TState& s) {
            std::vector<std::vector<std::string>> found;
            for (const auto& call : s.Calls) {
                if (call.size() > 2 && call[2] == verb) found.push_back(call);
            }
            return found;
        });
    }

private:
    // Mimics nmcli's terse output, where a colon separates fields. "Modem: ISP" is printed as
    // "Modem\: ISP", so the reader does not take the name for two fields.
    static std::string Escape(const std::string& name) {
        std::string out;
        for (char c : name) {
            if (c == ':' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    }

    // Plays one nmcli call. The arguments are recorded before anything is decided, so failed calls
    // and unknown commands show up in Calls as well.
    TProgramResult Run(const std::vector<std::string>& argv) {
        std::lock_guard lock(Mutex_);
        State_.Calls.push_back(argv);
        TProgramResult result;
        result.Started = true;
        result.ExitCode = 0;
        // The listing form has options before "connection", hence the higher indices than for "up"
        // and "down". A trailing "--active" selects name and type of the running connections;
        // otherwise the names of all entries are printed.
        if (argv.size() >= 6 && argv[4] == "connection" && argv[5] == "show") {
            if (argv.back() == "--active") {
                for (const auto& [name, type] : State_.Active) result.Output += Escape(name) + ":" + type + "\n";
            } else {
                for (const auto& name : State_.Entries) result.Output += Escape(name) + "\n";
            }
        } else if (argv.size() >= 5 && argv[2] == "up") {
            // The file must be read during the call, because the dialer deletes it afterwards. Its
            // content is kept even when this "up" goes on to fail.
            const auto file = std::find(argv.begin(), argv.end(), "passwd-file");
            if (file != argv.end() && file + 1 != argv.end()) {
                State_.PasswordFiles.push_back(testing::ReadFileBytes(*(file + 1)));
            }
            // With FailingUps at 1, the first call fails and brings it to 0, and the next one
            // succeeds. A failure leaves Active as it was.
            if (State_.FailingUps > 0) {
                --State_.FailingUps;
                result.ExitCode = 4;
                result.ErrorOutput = "Error: Connection activation failed: no carrier\n";
            } else {
                State_.Active.emplace_back(argv[4], "pppoe");
            }
        } else if (argv.size() >= 5 && argv[2] == "down") {
            // Taking down a name that is not active changes nothing and still reports exit code 0.
            std::erase_if(State_.Active, [&](const auto& active) { return active.first == argv[4]; });
        }
        return result;
    }

    std::mutex Mutex_;
    TState State_;
};

// Each test gets a new fixture, so the recorded calls and counters start empty. The options hold
// callbacks into the fixture and must be destroyed before it, which local variables in the test
// bodies ensure.
class InternetTest : public ::testing::Test {
protected:
    // Builds options with the outside world swapped out. Only a test that drives timers needs to
    // pass a loop.
    std::unique_ptr<TOvelOptions> MakeOptions(IMainLoop* loop = nullptr) {
        auto options = std::make_unique<TOvelOptions>(loop, Env.ConfigFolder());
        options->InternetDialUp().Dialer().NetworkManager().SetRunner(Nmcli.Runner());
        TOvelInternetDisconnect& disconnect = options->InternetDisconnect();
        // Reads Now at the time of the call, so a test moves the clock by assigning to Now, even
        // after the options are built.
        disconnect.Clock = [this] { return Now; };
        // Counting instead of acting keeps a test run from switching off the computer or ending
        // the test program.
        disconnect.ShutDownSystem = [this] { ++ShutDowns; };
        disconnect.TerminateApplication = [this] { ++Terminations; };
        return options;
    }
    // A machine with a wired connection up (and the loopback one).
    void Online() {
        Nmcli.With([](auto& s) {
            s.Entries = {"Wired", "lo"};
            // The loopback is listed as active so that tests can show it is neither hung up nor
            // taken for a connection.
            s.Active = {{"Wired", "802-3-ethernet"}, {"lo", "loopback"}};
            return 0;
        });
    }

    TOptionsTestEnvironment Env;
    TFakeNmcli Nmcli;
    double Now = At(2024, 5, 6, 10, 0);
    int ShutDowns = 0;
    int Terminations = 0;
};

// ------------------------------------------------------------- user agent

TEST_F(InternetTest, EachIdentityHasItsTextAndPluginsMayReplaceIt) {
    // Spells the texts out again instead of reading the program's own table, so two swapped
    // entries there would be noticed. EaitCustom stands last, with the text set below.
    const std::vector<std::pair<TOvelAgentIdentify, std::string>> table{
        {EaitTESSARINE, "Tessarine: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Tessarine/1.0"},
        {EaitSiteCopier, "Site Copier : Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) SiteCopier/2.0"},
        {EaitPageHarvester,
         "Page Harvester : Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) PageHarvester/2.0"},
        {EaitNetscape30, "Netscape: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Netscape/3.0"},
        {EaitNetscape47, "Netscape: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Netscape/4.7"},
        {EaitNetscape60,
         "Netscape: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Gecko/20020823 Netscape/6.0"},
        {EaitIE30, "IE: Mozilla/4.0 (compatible; MSIE 3.0; Windows NT 5.1; .NET CLR 1.0.3705)"},
        {EaitIE40, "IE: Mozilla/4.0 (compatible; MSIE 4.0; Windows NT 5.1; .NET CLR 1.0.3705)"},
        {Eait50, "IE: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.1; .NET CLR 1.0.3705)"},
        {Eait60, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.0.3705; .NET CLR 1.1.4322)"},
        {EaitAnonymous, "Anonymous"},
        {EaitCustom, "My crawler"},
    };
    auto options = MakeOptions();
    // Set before the loop, so the eleven fixed identities are checked with a custom text present
    // and must ignore it.
    options->InternetConnection().SetCustomAgentIdentify("My crawler");
    for (const auto& [identity, text] : table) {
        options->InternetConnection().SetAgentIdentify(identity);
        EXPECT_EQ(options->UserAgent(), text) << int(identity);
    }

    // Both handlers append instead of replacing, so the expected text proves that both ran, in the
    // order they were added, and that the second received the first one's result.
    TOptionsPluginHooks first;
    TOptionsPluginHooks second;
    first.OnOptionsInternetGetAgentIdentify = [](TOvelOptions&, std::string& agent) { agent += " +first"; };
    second.OnOptionsInternetGetAgentIdentify = [](TOvelOptions&, std::string& agent) { agent += " +second"; };
    options->Plugins().Add(&first);
    options->Plugins().Add(&second);
    EXPECT_EQ(options->UserAgent(), "My crawler +first +second");
}

// ----------------------------------------------------------------- proxies

TEST_F(InternetTest, ProxySettingsParseLikeTheDesktopSetting) {
    // The cases in groups: a port that is missing, empty, not a number, negative or above 65535
    // becomes 1080; in a per-protocol list the http part is taken wherever it stands, and a list
    // without one gives no host; scheme, user name, password, trailing slash and outer spaces are
    // dropped, while an IPv6 address keeps its brackets.
    const std::vector<std::pair<std::string, TProxySetting>> table{
        {"", {"", 1080}},
        {"proxy:8080", {"proxy", 8080}},
        {"proxy", {"proxy", 1080}},
        {"proxy:", {"proxy", 1080}},
        {"proxy:web", {"proxy", 1080}},
        {"proxy:70000", {"proxy", 1080}},
        {"proxy:-1", {"proxy", 1080}},
        {"http=proxy:8080;ftp=f:21", {"proxy", 8080}},
        {"ftp=f:21;http=p2:3128", {"p2", 3128}},
        {"ftp=f:21;https=s:443", {"", 1080}},
        {"http://proxy.example.com:3128/", {"proxy.example.com", 3128}},
        {"http://user:pa:ss@proxy:8000", {"proxy", 8000}},
        {"socks5://10.1.2.3:1081", {"10.1.2.3", 1081}},
        {"http://[::1]:8118/", {"[::1]", 8118}},
        {"  proxy:81  ", {"proxy", 81}},
    };
    for (const auto& [value, expected] : table) EXPECT_EQ(ParseProxySetting(value), expected) << value;
}

TEST_F(InternetTest, ProxyDefaultsComeFromTheEnvironment) {
    // With the lower-case name not set by the test, the upper-case one is used, and it serves the
    // FTP proxy as well.
    Env.Set("HTTP_PROXY", "upper:1111");
    EXPECT_EQ(MakeOptions()->ProxyFTP().Address(), "upper");
    // HTTP_PROXY is still set here, so getting "lower.example" shows that the lower-case name
    // wins. New options are built because the first ones were made before this change.
    Env.Set("http_proxy", "http://lower.example:3128/");
    auto options = MakeOptions();
    // The casts give both proxies one pointer type, which the braced list needs.
    for (TOvelProxy* proxy : {static_cast<TOvelProxy*>(&options->ProxyHTTP()), static_cast<TOvelProxy*>(&options->ProxyFTP())}) {
        EXPECT_EQ(proxy->Address(), "lower.example");
        EXPECT_EQ(proxy->Port(), 3128);
        EXPECT_EQ(proxy->Version(), svNoSocks);
    }
    // The same values are the defaults of missing keys.
    options->LoadOptions();
    EXPECT_EQ(options->ProxyHTTP().Address(), "lower.example");
    EXPECT_EQ(options->ProxyHTTP().Port(), 3128);
}

TEST_F(InternetTest, PluginsMayChangeTheProxyButNotItsVersion) {
    auto options = MakeOptions();
    TOvelProxyHTTP& proxy = options->ProxyHTTP();
    proxy.SetAddress("127.0.0.1");
    proxy.SetPort(1080);
    EXPECT_TRUE(proxy.ProxyInformation().Host.empty());  // no SOCKS version: direct

    // From here on the proxy counts as in use, so the handler's values can show up in the result.
    proxy.SetVersion(svSocks4);
    TOptionsPluginHooks plugin;
    // The handler overwrites all five values. Four of them reach the result; the version stays
    // svSocks4 although the handler asks for svSocks5.
    plugin.OnOptionsHTTPProxy = [](TOvelOptions&, TSocksVersion& version, int32_t& port, std::string& address,
                                   std::string& user, std::string& password) {
        version = svSocks5;
        port = 9050;
        address = "tor.local";
        user = "u";
        password = "p";
    };
    // Counts calls to the FTP handler, to show that asking the HTTP proxy leaves it alone.
    int ftpCalls = 0;
    plugin.OnOptionsFTPProxy = [&](TOvelOptions&, TSocksVersion&, int32_t&, std::string&, std::string&,
                                   std::string&) { ++ftpCalls; };
    options->Plugins().Add(&plugin);
    const TOvelSocksInfo info = proxy.ProxyInformation();
    EXPECT_EQ(info.Version, svSocks4);
    EXPECT_EQ(info.Host, "tor.local");
    EXPECT_EQ(info.Port, 9050);
    EXPECT_EQ(info.Username, "u");
    EXPECT_EQ(info.Password, "p");
    EXPECT_EQ(proxy.Address(), "tor.local");  // kept
    EXPECT_EQ(proxy.Version(), svSocks4);
    EXPECT_EQ(ftpCalls, 0);
}

// ------------------------------------------------------------------ dialer

TEST_F(InternetTest, OutsideToolsRunWithoutAShellAndReportWhatTheyPrint) {
    // Hands the arguments to the program as a list, so no quoting is involved.
    auto captured = [](std::vector<std::string> argv) {
        TProgramRun run;
        run.Argv = std::move(argv);
        run.CaptureOutput = true;
        return RunProgram(run);
    };
    // printf repeats its format for each argument, so the output shows where one argument ends and
    // the next begins. A shell would have split "a b", run the touch command and expanded the
    // star.
    const TProgramResult printed = captured({"printf", "%s|", "a b", "$(touch x);*"});
    EXPECT_TRUE(printed.Started);
    EXPECT_EQ(printed.ExitCode, 0);
    EXPECT_EQ(printed.Output, "a b|$(touch x);*|");
    // Here the shell is the program under test's choice of child, used to get a chosen exit code
    // and text on the error stream.
    const TProgramResult failed = captured({"sh", "-c", "echo oops >&2; exit 3"});
    EXPECT_EQ(failed.ExitCode, 3);
    EXPECT_EQ(failed.ErrorOutput, "oops\n");

    // Without NetworkManager's client there are no entries: the machine counts as connected.
    testing::TTempDir emptyPath;
    // The folder is empty, so no program can be found by name. This must come after the runs
    // above, which need the usual PATH to find printf and sh.
    Env.Set("PATH", emptyPath.Path().string());
    EXPECT_FALSE(captured({"nmcli"}).Started);
    TNetworkManager manager;
    EXPECT_TRUE(manager.Entries().empty());
    EXPECT_TRUE(manager.ActiveConnections().empty());
    // The escaped colon stays in the name and loses its backslash; the bare one separates the
    // fields. This is the reverse of the fake's Escape.
    EXPECT_EQ(TNetworkManager::SplitTerseLine("Mobile\\: 3G:gsm"), (std::vector<std::string>{"Mobile: 3G", "gsm"}));
}

TEST_F(InternetTest, AMachineWithoutDialUpEntriesCountsAsConnected) {
    auto options = MakeOptions();
    options->InternetDialUp().SetEnabled(true);
    // Counts how often the dialling window would open. Success alone would not show that the
    // dialer stayed idle, so this and the "up" calls are both checked at the end.
    int windows = 0;
    options->Questions().Dialing = [&](TOvelDialSession&) { ++windows; };
    EXPECT_TRUE(options->InternetDialUp().Connected());
    EXPECT_TRUE(options->InternetDialUp().Dial());
    // Without NetworkManager at all, likewise.
    options->InternetDialUp().Dialer().NetworkManager().SetRunner(
        [](const TProgramRun&) { return TProgramResult{}; });
    EXPECT_TRUE(options->InternetDialUp().Dial());
    EXPECT_EQ(windows, 0);
    EXPECT_TRUE(Nmcli.CallsOf("up").empty());
}

TEST_F(InternetTest, ALineThatNeverAnswersIsDialledOncePlusEachRetry) {
    // FailingUps keeps its default, so no attempt gets through. The colon in the name also checks
    // that a name printed with an escape is matched again.
    Nmcli.With([](auto& s) {
        s.Entries = {"Modem: ISP"};
        return 0;
    });
    auto options = MakeOptions();
    TOvelInternetDial& dial = options->InternetDialUp();
    dial.SetEnabled(true);
    dial.SetConnection("Modem: ISP");
    // Two retries make three attempts, and three seconds after each give nine countdown steps, the
    // figures checked below.
    dial.SetRetryBrokenConnection(2);
    dial.SetIntervalBetweenRetries(3);
    std::vector<std::string> countdown;
    // Replaces the one-second wait, so the nine steps take no real time. The text is noted at each
    // step.
    dial.Dialer().WaitSecond = [&](TOvelDialSession& session) { countdown.push_back(session.GroupText()); };
    std::vector<int> retryIndices;
    // The original handler is kept and called at the end of the new one, because the decision to
    // go on dialling is left to it. Without that call, `keep` would stay as it was passed in.
    auto keepTrying = dial.Dialer().OnErrorEvent;
    dial.Dialer().OnErrorEvent = [&](TOvelDialer& d, bool& keep, int index, int code, const std::string& message) {
        retryIndices.push_back(index);
        EXPECT_EQ(code, 4);
        // The fake's message ends in a line break, which the dialer is expected to remove.
        EXPECT_EQ(message, "Error: Connection activation failed: no carrier");
        keepTrying(d, keep, index, code, message);
    };
    std::vector<TOvelDialerStatus> busy;
    dial.Dialer().OnAsyncEvent = [&](TOvelDialer& d, TOvelDialState state, int, const std::string&) {
        if (state == edsDialing) busy.push_back(d.Status());
    };
    TOvelDialSession* shown = nullptr;
    // Stands in for the dialling window, and waits for the worker to finish before looking at the
    // session. The pointer noted here is later compared with null and not followed.
    options->Questions().Dialing = [&](TOvelDialSession& session) {
        shown = &session;
        EXPECT_TRUE(WaitFor([&] { return session.Finished(); }));
        EXPECT_EQ(session.Attempts(), 3);
        EXPECT_FALSE(session.Succeeded());
        EXPECT_EQ(session.StatusText(), "Error : Error: Connection activation failed: no carrier");
    };

    EXPECT_FALSE(dial.Dial());
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(Nmcli.CallsOf("up").size(), 3u);
    // No user name is set, so the command has five arguments and no password file.
    EXPECT_EQ(Nmcli.CallsOf("up")[0], (std::vector<std::string>{"nmcli", "connection", "up", "id", "Modem: ISP"}));
    EXPECT_EQ(retryIndices, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(busy, (std::vector<TOvelDialerStatus>{edssBusy, edssBusy, edssBusy}));
    ASSERT_EQ(countdown.size(), 9u);  // three seconds after each of the three failures
    // Element 0 is the first second of the first wait and element 2 its last, so the text counts
    // down 3, 2, 1.
    EXPECT_EQ(countdown[0], "Connecting to Modem: ISP\nConnection failed. Waiting 3 sec before retry");
    EXPECT_EQ(countdown[2], "Connecting to Modem: ISP\nConnection failed. Waiting 1 sec before retry");
    EXPECT_EQ(dial.Dialer().Status(), edssReady);
}

TEST_F(InternetTest, ADialThatConnectsHandsThePasswordOverPrivately) {
    Nmcli.With([](auto& s) {
        s.Entries = {"ISP"};
        // The first attempt fails and the second connects, so the password has to be handed over
        // twice.
        s.FailingUps = 1;
        return 0;
    });
    auto options = MakeOptions();
    TOvelInternetDial& dial = options->InternetDialUp();
    dial.SetEnabled(true);
    dial.SetConnection("ISP");
    dial.SetUsername("me");
    // The line break is deliberate: the password file holds one secret per line, so a break inside
    // the password would split it.
    dial.SetPassword("line\nsecret");
    dial.Dialer().WaitSecond = [](TOvelDialSession&) {};
    int connects = 0;
    dial.Dialer().OnConnectEvent = [&](TOvelDialer&) { ++connects; };

    EXPECT_TRUE(dial.Dial());
    EXPECT_EQ(connects, 1);
    const auto ups = Nmcli.CallsOf("up");
    ASSERT_EQ(ups.size(), 2u);
    // Five arguments as for a plain dial, then "passwd-file" and the path.
    ASSERT_EQ(ups[1].size(), 7u);
    EXPECT_EQ(ups[1][5], "passwd-file");
    EXPECT_FALSE(std::filesystem::exists(ups[1][6]));  // removed afterwards
    // Command lines can be read by other processes on the machine, so the password must not appear
    // in an argument.
    for (const std::string& arg : ups[1]) EXPECT_EQ(arg.find("secret"), std::string::npos);
    const auto files = Nmcli.With([](auto& s) { return s.PasswordFiles; });
    ASSERT_EQ(files.size(), 2u);
    // The line break in the password has become a space, which keeps the secret on one line.
    EXPECT_NE(files[1].find("pppoe.password:line secret\n"), std::string::npos);
    // A break left in the password would push this count above five.
    EXPECT_EQ(std::count(files[1].begin(), files[1].end(), '\n'), 5);

    // Already connected: no new dial. Without a user name no password is handed over.
    EXPECT_TRUE(dial.Dial());
    EXPECT_EQ(Nmcli.CallsOf("up").size(), 2u);
    // Takes "ISP" out of the fake's active list. Without this, the next Dial would find the line
    // connected and run no command.
    dial.Dialer().HangUp(false);
    EXPECT_EQ(Nmcli.CallsOf("down").back(), (std::vector<std::string>{"nmcli", "connection", "down", "id", "ISP"}));
    dial.SetUsername("");
    Nmcli.With([](auto& s) { return s.FailingUps = 0; });
    EXPECT_TRUE(dial.Dial());
    EXPECT_EQ(Nmcli.CallsOf("up").back().size(), 5u);
}

TEST_F(InternetTest, CancelEndsTheCountdownAndHangsUp) {
    Nmcli.With([](auto& s) {
        s.Entries = {"ISP"};
        return 0;
    });
    auto options = MakeOptions();
    TOvelInternetDial& dial = options->InternetDialUp();
    dial.SetEnabled(true);
    dial.SetConnection("ISP");
    dial.SetIntervalBetweenRetries(100);  // the real one-second wait: Cancel must cut it short
    options->Questions().Dialing = [&](TOvelDialSession& session) {
        EXPECT_EQ(session.Entry(), "ISP");
        // Waits until the first attempt has failed and the countdown is showing, so that Cancel
        // meets the wait and not the dial itself.
        ASSERT_TRUE(WaitFor([&] { return session.GroupText().find("Waiting") != std::string::npos; }));
        session.Cancel();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(dial.Dial());
    // Half of the 100-second interval: ample for a slow machine, yet too short for a countdown
    // that ran to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
    EXPECT_EQ(Nmcli.CallsOf("up").size(), 1u);
    // The cancel hangs up once, even though the line had not come up.
    ASSERT_EQ(Nmcli.CallsOf("down").size(), 1u);
    EXPECT_EQ(dial.Dialer().Status(), edssReady);
}

TEST_F(InternetTest, APluginMayDialInsteadOfTheDialer) {
    Nmcli.With([](auto& s) {
        s.Entries = {"ISP"};
        return 0;
    });
    auto options = MakeOptions();
    options->InternetDialUp().SetEnabled(true);
    TOptionsPluginHooks plugin;
    // Clearing defaultDialer takes the dial away from the built-in dialer, and `connected` becomes
    // the result of Dial. The fake would fail any "up", so a true result can only come from the
    // plug-in.
    plugin.OnOptionsDialerDial = [](TOvelOptions&, bool& defaultDialer, bool& connected) {
        defaultDialer = false;
        connected = true;
    };
    options->Plugins().Add(&plugin);
    EXPECT_TRUE(options->InternetDialUp().Dial());
    EXPECT_TRUE(Nmcli.CallsOf("up").empty());
}

TEST_F(InternetTest, HangingUpAllLeavesTheLoopbackAlone) {
    Online();
    auto options = MakeOptions();
    options->InternetDialUp().HangUp();
    EXPECT_EQ(Nmcli.CallsOf("down"), (std::vector<std::vector<std::string>>{
                                          {"nmcli", "connection", "down", "id", "Wired"}}));
    // "lo" is still active in the fake at this point, so a loopback alone does not count as being
    // connected. Entries exist too, which rules out the case of a machine without any.
    EXPECT_FALSE(options->InternetDialUp().Connected());
}

// -------------------------------------------------------- disconnect, exit

TEST_F(InternetTest, TheCountdownBeepsAboveTwentySecondsAndEndsWithOk) {
    TOvelCountdown countdown;
    std::vector<int> beeps;
    std::vector<std::string> texts;
    countdown.OnBeep = [&] { beeps.push_back(countdown.Remaining()); };
    countdown.OnChange = [&](const TOvelCountdown& c) { texts.push_back(c.StatusText()); };
    // The countdown starts at 30, so 29 ticks leave one second.
    for (int i = 0; i < 29; ++i) countdown.Tick();
    EXPECT_FALSE(countdown.Finished());
    // Beeps come at 29 down to 21 and stop at 20, nine in all.
    EXPECT_EQ(beeps, (std::vector<int>{29, 28, 27, 26, 25, 24, 23, 22, 21}));
    EXPECT_EQ(texts.front(), "Time left 29 sec.");
    EXPECT_EQ(texts.back(), "Time left 1 sec.");
    countdown.Tick();
    EXPECT_TRUE(countdown.Finished());
    EXPECT_TRUE(countdown.Result());
    // A tick after the end must not take the remaining time below zero.
    countdown.Tick();
    EXPECT_EQ(countdown.Remaining(), 0);

    // Cancel on the main loop ends a running countdown at once.
    TEventLoop loop;
    TOvelCountdown cancelled;
    // Posted before Run starts, so the cancel is already waiting when the loop begins to work.
    loop.Post([&] { cancelled.Finish(false); });
    EXPECT_FALSE(cancelled.Run(loop));
}

TEST_F(InternetTest, DownloadsFinishingWhileAnotherProjectDownloadsTriggerNothing) {
    Online();
    auto options = MakeOptions();
    TOvelInternetDisconnect& disconnect = options->InternetDisconnect();
    disconnect.SetDisconnectWhenDownloadsComplete(true);
    disconnect.SetExitWhenDownloadsComplete(true);
    disconnect.SetShutDownOnExit(true);
    bool inProgress = true;
    // Reads inProgress at each call, so the test can later end the other project's download by
    // changing the variable.
    options->OnAskIfDownloads = [&](TOvelOptions&, bool& value) { value = inProgress; };
    int countdowns = 0;
    // Returning true plays a countdown that was accepted or ran out, without any waiting.
    options->Questions().Countdown = [&](const TCountdownRequest&, TOvelCountdown&) {
        ++countdowns;
        return true;
    };
    int shutDownEvents = 0;
    options->OnShutDown = [&](TOvelOptions&) { ++shutDownEvents; };
    int pluginExits = 0;
    TOptionsPluginHooks plugin;
    plugin.OnOptionsDisconnectShutDown = [&](TOvelOptions&, bool allow) {
        EXPECT_TRUE(allow);
        ++pluginExits;
    };
    options->Plugins().Add(&plugin);

    // The true argument marks a call caused by finished downloads. Such a call acts only if the
    // matching switch is on and no download is left; later tests pass false, which needs neither.
    EXPECT_EQ(disconnect.Disconnect(true), kOptionsOk);
    EXPECT_EQ(disconnect.Exit(true), kOptionsOk);
    EXPECT_EQ(countdowns, 0);
    EXPECT_TRUE(Nmcli.CallsOf("down").empty());
    // The sum is zero only if neither the system shutdown nor the event took place.
    EXPECT_EQ(ShutDowns + shutDownEvents, 0);
    EXPECT_EQ(pluginExits, 1);  // told all the same

    // With the switches off nothing happens either, even with no download left.
    inProgress = false;
    disconnect.SetDisconnectWhenDownloadsComplete(false);
    disconnect.SetExitWhenDownloadsComplete(false);
    disconnect.Disconnect(true);
    disconnect.Exit(true);
    EXPECT_EQ(countdowns, 0);

    // The last project finishing: both act after their countdown.
    disconnect.SetDisconnectWhenDownloadsComplete(true);
    disconnect.SetExitWhenDownloadsComplete(true);
    disconnect.Disconnect(true);
    EXPECT_EQ(countdowns, 1);
    // The fake has two active connections and one "down" call, since the loopback is skipped.
    EXPECT_EQ(Nmcli.CallsOf("down").size(), 1u);
    disconnect.Exit(true);
    EXPECT_EQ(countdowns, 2);
    EXPECT_EQ(ShutDowns, 1);
    EXPECT_EQ(shutDownEvents, 1);
}

TEST_F(InternetTest, DisconnectAsksWithItsCountdownAndOnlyWhenConnected) {
    // An entry that exists but is not active makes the machine offline. With no entries at all it
    // would count as connected and the first call below would ask.
    Nmcli.With([](auto& s) {
        s.Entries = {"Wired"};
        return 0;
    });
    auto options = MakeOptions();
    std::vector<TCountdownRequest> asked;
    // Captured by reference: false plays a user who cancels, and setting it to true later plays
    // one who lets the countdown pass.
    bool ok = false;
    options->Questions().Countdown = [&](const TCountdownRequest& request, TOvelCountdown& countdown) {
        asked.push_back(request);
        EXPECT_EQ(countdown.Remaining(), 30);
        return ok;
    };
    int stops = 0;
    options->OnStopDownloads = [&](TOvelOptions&) { ++stops; };
    options->OnAskIfDownloads = [](TOvelOptions&, bool& inProgress) { inProgress = true; };

    // Not connected: nothing at all.
    EXPECT_EQ(options->InternetDisconnect().Disconnect(false), kOptionsOk);
    EXPECT_TRUE(asked.empty());

    Online();
    // The question is asked, but after the cancel neither the downloads nor the connection may be
    // touched.
    options->InternetDisconnect().Disconnect(false);  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, ckDisconnect);
    EXPECT_EQ(asked[0].Title, "Closing internet conections");
    EXPECT_EQ(asked[0].Text,
              "Tessarine is about to all active internet connections based on your \"Options - Disconnect and "
              "Exit\" settings.");
    EXPECT_TRUE(Nmcli.CallsOf("down").empty());
    EXPECT_EQ(stops, 0);

    ok = true;
    options->InternetDisconnect().Disconnect(false);
    EXPECT_EQ(stops, 1);  // downloads in progress are stopped first
    EXPECT_EQ(Nmcli.CallsOf("down").size(), 1u);
}

TEST_F(InternetTest, DisconnectAtFiresOnceInItsMinute) {
    Online();
    TFakeMainLoop loop;
    auto options = MakeOptions(&loop);
    ASSERT_EQ(loop.Timers.size(), 1u);
    EXPECT_EQ(loop.Timers.begin()->second.Interval, std::chrono::milliseconds(60000));
    // The test calls this copy by hand, so a minute passes whenever it says so and no real timer
    // runs.
    const auto tick = loop.Timers.begin()->second.Tick;

    TOvelInternetDisconnect& disconnect = options->InternetDisconnect();
    disconnect.SetDisconnectAt(true);
    // The date is years before the ticks below; only the time of day, 14:30, is compared.
    disconnect.SetDisconnectAtTime(At(2020, 1, 1, 14, 30));
    std::vector<double> fired;
    options->Questions().Countdown = [&](const TCountdownRequest& request, TOvelCountdown&) {
        EXPECT_EQ(request.Kind, ckDisconnect);
        fired.push_back(Now);
        // Declining still uses up that minute: the tick at 14:30:59 must not ask again.
        return false;
    };
    // One tick before the minute, two within it, one after it, and one in the same minute of the
    // next day. The first of the two and the next day's should fire.
    for (double now : {At(2024, 5, 6, 14, 29, 30), At(2024, 5, 6, 14, 30, 0), At(2024, 5, 6, 14, 30, 59),
                       At(2024, 5, 6, 14, 31, 0), At(2024, 5, 7, 14, 30, 10)}) {
        Now = now;
        tick();
    }
    // Exact comparison of doubles is fine here, as both sides come from At with the same
    // arguments.
    EXPECT_EQ(fired, (std::vector<double>{At(2024, 5, 6, 14, 30, 0), At(2024, 5, 7, 14, 30, 10)}));

    // ExitAt likewise, with its own minute.
    disconnect.SetDisconnectAt(false);
    disconnect.SetExitAt(true);
    disconnect.SetExitAtTime(At(2020, 1, 1, 23, 59));
    int exits = 0;
    options->OnShutDown = [&](TOvelOptions&) { ++exits; };
    options->Questions().Countdown = [](const TCountdownRequest& request, TOvelCountdown&) {
        // Accepts an exit and refuses anything else, so the count below can grow only through
        // ckExit.
        return request.Kind == ckExit;
    };
    Now = At(2024, 5, 6, 23, 59, 1);
    // Both ticks fall within 23:59, and the second must be ignored although the first one was
    // accepted.
    tick();
    tick();
    EXPECT_EQ(exits, 1);

    options.reset();
    EXPECT_TRUE(loop.Timers.empty());  // the clock stops with the options
}

TEST_F(InternetTest, ExitSavesClosesShutsDownAndNeverCallsTheRealShutDown) {
    auto options = MakeOptions();
    TOvelInternetDisconnect& disconnect = options->InternetDisconnect();
    disconnect.SetSaveDownloadsBeforeExit(true);
    disconnect.SetShutDownOnExit(true);
    // Left over from an earlier save. The list has to be emptied before OnAutoSave is called, or
    // the recovery list would name a file that is no longer open.
    disconnect.AutoSaved().Add("/stale.tsw");

    struct TProject final : TObjectInterfaced {
        std::string File;
    };
    TProject a;
    a.File = "/p/a.tsw";
    TProject b;
    b.File = "/p/b.tsw";
    std::vector<TProject*> open{&a, &b};
    std::vector<std::string> events;
    options->OnAskIfDownloads = [&](TOvelOptions&, bool& inProgress) { inProgress = true; };
    options->OnStopDownloads = [&](TOvelOptions&) { events.push_back("stop"); };
    // Plays the application adding its open projects; the empty list on entry shows that the stale
    // name is gone.
    options->OnAutoSave = [&](TOvelOptions&, TAutoSavedDocs& list) {
        EXPECT_EQ(list.Count(), 0);
        for (TProject* p : open) list.Add(p->File);
        events.push_back("autosave");
    };
    // Count and lookup both follow `open`, which shrinks while Exit is closing projects. The
    // lookup uses at(), so an index past the end would throw.
    options->OnDocCount = [&](TOvelOptions&, int& count) { count = static_cast<int>(open.size()); };
    options->OnDocInfoNeeded = [&](TOvelOptions&, int index, IInterface*& project) { project = open.at(index); };
    options->OnDocNeedToClose = [&](TOvelOptions&, IInterface* project) {
        events.push_back("close " + static_cast<TProject*>(project)->File);
        // Removes the first project, which relies on Exit closing from the front. The order of the
        // events below confirms that.
        open.erase(open.begin());
    };
    // Notes how many system shutdowns have happened by now. The expected 1 shows that the shutdown
    // request comes before the event.
    options->OnShutDown = [&](TOvelOptions&) { events.push_back("shutdown event, " + std::to_string(ShutDowns)); };
    std::vector<TCountdownRequest> asked;
    options->Questions().Countdown = [&](const TCountdownRequest& request, TOvelCountdown&) {
        asked.push_back(request);
        return true;
    };

    EXPECT_EQ(disconnect.Exit(false), kOptionsOk);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "Shutting down");
    EXPECT_EQ(asked[0].Text,
              "Tessarine is about to shutdown  based on your \"Options - Disconnect and Exit\" settings.");
    // The order matters: downloads stop before the state is saved, and the save comes before the
    // closing, while both projects are still in the list.
    EXPECT_EQ(events, (std::vector<std::string>{"stop", "autosave", "close /p/a.tsw", "close /p/b.tsw",
                                                "shutdown event, 1"}));
    EXPECT_EQ(ShutDowns, 1);
    // With an OnShutDown handler in place, ending the program is left to that handler.
    EXPECT_EQ(Terminations, 0);
    // The recovery list is on disk before the computer goes off.
    TOvelMemIniFile written(options->FileName());
    EXPECT_EQ(written.ReadString("FAutoSaved", "File0", ""), "/p/a.tsw");
    EXPECT_EQ(written.ReadString("FAutoSaved", "File1", ""), "/p/b.tsw");

    // A project that refuses to close stops the closing; without an
    // OnShutDown handler the program ends; without ShutDownOnExit the computer stays on.
    open = {&a, &b};
    events.clear();
    // Leaves `open` unchanged, so the count does not drop. Exit must notice this and give up after
    // one try; otherwise it would ask the same project forever.
    options->OnDocNeedToClose = [&](TOvelOptions&, IInterface*) { events.push_back("refused"); };
    options->OnShutDown = nullptr;
    disconnect.SetShutDownOnExit(false);
    EXPECT_EQ(disconnect.Exit(false), kOptionsOk);
    EXPECT_EQ(std::count(events.begin(), events.end(), "refused"), 1);
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(ShutDowns, 1);

    // An error inside comes back as a failure code (a machine without dial-up entries counts as connected).
    options->OnStopDownloads = [](TOvelOptions&) { throw std::runtime_error("busy"); };
    EXPECT_EQ(disconnect.Exit(false), kOptionsFailed);
    EXPECT_EQ(disconnect.Disconnect(false), kOptionsFailed);
}

}  // namespace
}  // namespace tessarine
