/*
 * Tests which login a lookup returns, when it may ask the user, and that prompts neither nest nor
 * overlap. The fixture fills one set of logins and can install a prompt that records its calls and
 * gives a canned answer, so a test can check both the result and whether anybody was asked. The
 * prompt is process-wide state, which is why the fixture removes it at the end. The last two tests
 * install prompts of their own, to look up again from inside one and to run two lookups from two
 * threads.
 */
#include "settings/settings_passwords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

// The password is derived from the user name, "web" giving "web-pw", so a mix-up between two
// logins would show in either field.
void AddLogin(TAuthorizations& list, const char* address, const char* user, bool enabled = true) {
    TAuthorization& login = list.Add();
    login.SetAddress(address);
    login.SetUser(user);
    login.SetPassword(std::string(user) + "-pw");
    login.SetEnabled(enabled);
}

// A project with one login per protocol and a default login; the prompt is
// removed after every test.
class FindLoginTest : public ::testing::Test {
protected:
    // NewPassAction is left as created, eaPrompt, so the default login set up here is used only by
    // tests that switch to eaUseDefault.
    FindLoginTest() {
        AddLogin(Passwords.HTTPAuth(), "http://off.example.com", "disabled", false);
        AddLogin(Passwords.HTTPAuth(), "http://example.com", "web");
        AddLogin(Passwords.HTTPSAuth(), "https://secure.example.com", "tls");
        AddLogin(Passwords.FTPAuth(), "ftp://files.example.com", "ftp");
        AddLogin(Passwords.HTMLAuth(), "http://form.example.com", "html");
        Passwords.DefaultLogin().SetUser("dflt");
        Passwords.DefaultLogin().SetPassword("dflt-pw");
        Passwords.DefaultLogin().SetEnabled(true);
    }
    // The installed function captures this fixture, so it must be gone before the fixture is.
    ~FindLoginTest() override { SetLoginPrompt(nullptr); }

    // Installs a prompt that records its calls and gives `answer`.
    void InstallPrompt(TLoginPromptAnswer answer) {
        // Takes `answer` by value, because the parameter is gone by the time a lookup calls the
        // prompt.
        SetLoginPrompt([this, answer](const std::string& title, const TAuthorizations& choices) {
            Titles.push_back(title);
            ChoiceCounts.push_back(choices.Count());
            return answer;
        });
    }

    TOvelPasswords Passwords;
    std::vector<std::string> Titles;
    std::vector<int> ChoiceCounts;
};

TEST_F(FindLoginTest, StoredAndDefaultLoginsWithoutPrompting) {
    const struct {
        const char* Url;
        TOvelAuthAction Action;
        const char* User;
    } cases[] = {
        {"http://www.example.com/a/b.html", eaPrompt, "web"},  // server compared with "www." completed
        {"HTTPS://secure.example.com/x", eaPrompt, "tls"},      // protocol without regard to case
        {"ftp://files.example.com/pub/", eaPrompt, "ftp"},
        {"https://example.com/", eaUseDefault, "dflt"},      // the HTTP login is not used for HTTPS
        {"http://files.example.com/", eaUseDefault, "dflt"},  // nor the FTP one for HTTP
        {"http://off.example.com/", eaUseDefault, "dflt"},    // disabled logins are skipped
        {"http://form.example.com/", eaUseDefault, "dflt"},   // the HTML logins are not consulted
        {"https://example.com/", eaPrompt, ""},  // would prompt, but may not: no login at all
    };
    InstallPrompt({true, "prompted", "pw", false, false});
    for (const auto& c : cases) {
        Passwords.SetNewPassAction(c.Action);
        // A lookup for another server first, so a stale result would show.
        Passwords.FindLogin("http://example.com/", false);
        // Filled beforehand to show that the lookup overwrites both fields, also when the result
        // is an empty login.
        TOvelAuthentication authentication{"stale", "stale"};
        const TAuthorization login = Passwords.FindLogin(c.Url, false, &authentication);
        EXPECT_EQ(login.User(), c.User) << c.Url;
        EXPECT_EQ(authentication.User, c.User) << c.Url;
        EXPECT_EQ(authentication.Password, login.Password()) << c.Url;
        EXPECT_EQ(Passwords.CurrentLogin().User(), c.User) << c.Url;
    }
    // A prompt was installed all along, but every lookup above passed false for mayPrompt, so none
    // may have reached it.
    EXPECT_TRUE(Titles.empty());
}

TEST_F(FindLoginTest, DisabledPasswordsGiveNoLogin) {
    InstallPrompt({true, "prompted", "pw", false, false});
    Passwords.FindLogin("http://example.com/", false);
    Passwords.SetEnabled(false);
    TOvelAuthentication authentication{"stale", "stale"};
    // A stored login fits this URL and prompting is allowed, yet the disabled switch must win over
    // both.
    const TAuthorization login = Passwords.FindLogin("http://example.com/", true, &authentication);
    EXPECT_EQ(login.User(), "");
    EXPECT_EQ(login.Password(), "");
    EXPECT_FALSE(login.Enabled());
    EXPECT_EQ(authentication.User, "");
    EXPECT_TRUE(Titles.empty());
}

TEST_F(FindLoginTest, PromptAnswers) {
    const struct {
        const char* Name;
        TLoginPromptAnswer Answer;
        const char* User;
        TOvelAuthAction ActionAfter;
        int HTTPSLoginsAfter;
    } cases[] = {
        {"ok", {true, "alice", "a-pw", false, false}, "alice", eaPrompt, 1},
        {"ok, do not prompt again", {true, "bob", "b-pw", true, false}, "bob", eaUseDefault, 1},
        {"ok, save the password", {true, "carol", "c-pw", false, true}, "carol", eaPrompt, 2},
        {"cancel", {false, "ignored", "ignored", true, true}, "", eaPrompt, 1},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, because answers change its state: after "bob" the action
        // is eaUseDefault, and the "carol" case would get the default login without being asked.
        TOvelPasswords passwords;
        AddLogin(passwords.HTTPSAuth(), "https://secure.example.com", "tls");
        Titles.clear();
        ChoiceCounts.clear();
        InstallPrompt(c.Answer);

        const TAuthorization login = passwords.FindLogin("https://new.example/private/", true);
        EXPECT_EQ(Titles, std::vector<std::string>{"https://www.new.example"}) << c.Name;
        // Counted while the prompt runs, before anything is saved, so the "carol" case also sees 1
        // here although its list holds 2 afterwards.
        EXPECT_EQ(ChoiceCounts, std::vector<int>{1}) << c.Name;  // the HTTPS list
        EXPECT_EQ(login.User(), c.User) << c.Name;
        EXPECT_EQ(login.Password(), c.Answer.Ok ? c.Answer.Password : "") << c.Name;
        EXPECT_EQ(login.Enabled(), c.Answer.Ok) << c.Name;
        EXPECT_EQ(login.Address(), c.Answer.Ok ? "https://www.new.example" : "") << c.Name;
        // The cancel case ticks both boxes and fills in a user, and must still leave the action at
        // eaPrompt and the list at 1.
        EXPECT_EQ(passwords.NewPassAction(), c.ActionAfter) << c.Name;
        EXPECT_EQ(passwords.HTTPSAuth().Count(), c.HTTPSLoginsAfter) << c.Name;
    }
}

TEST_F(FindLoginTest, SavedLoginIsFoundNextTimeWithoutPrompting) {
    InstallPrompt({true, "carol", "c-pw", false, true});
    Passwords.FindLogin("http://intranet.example/a", true);
    const TAuthorization again = Passwords.FindLogin("http://www.intranet.example/b", true);
    EXPECT_EQ(again.User(), "carol");
    EXPECT_EQ(again.Password(), "c-pw");
    EXPECT_EQ(Titles.size(), 1u);
}

TEST_F(FindLoginTest, WithoutAPromptTheLookupActsAsCancel) {
    SetLoginPrompt(nullptr);
    // The default login "dflt" exists but must not step in, since the action is eaPrompt.
    const TAuthorization login = Passwords.FindLogin("http://unknown.example/", true);
    EXPECT_EQ(login.User(), "");
    EXPECT_EQ(login.Password(), "");
    EXPECT_EQ(Passwords.NewPassAction(), eaPrompt);
}

// The prompt runs a nested event loop in which other projects look up
// logins on the same thread: stored logins are found, a second prompt never opens.
TEST_F(FindLoginTest, LookupsInsideThePromptNeverPromptAgain) {
    // A second object on purpose: the flag that stops nested prompts has to work across projects,
    // not just within one.
    TOvelPasswords other;
    AddLogin(other.HTTPAuth(), "http://example.com", "other-web");
    std::vector<std::string> nested;
    SetLoginPrompt([&](const std::string& title, const TAuthorizations&) {
        Titles.push_back(title);
        // The outer lookup still holds the lock on this thread, so a mutex that was not recursive
        // would hang here.
        nested.push_back(other.FindLogin("http://example.com/", true).User());
        // No stored login fits and asking is allowed, so this would open a second prompt; it has
        // to come back empty instead.
        nested.push_back(other.FindLogin("http://unknown.example/", true).User());
        return TLoginPromptAnswer{true, "outer", "pw", false, false};
    });
    const TAuthorization login = Passwords.FindLogin("http://unknown.example/", true);
    EXPECT_EQ(login.User(), "outer");
    // One title means that only the outer lookup asked.
    EXPECT_EQ(Titles.size(), 1u);
    EXPECT_EQ(nested, (std::vector<std::string>{"other-web", ""}));
}

// Two projects looking up at once from two threads: the prompt never runs
// twice at the same time.
TEST_F(FindLoginTest, ConcurrentLookupsPromptOneAtATime) {
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> started{0};
    std::atomic<int> prompts{0};
    SetLoginPrompt([&](const std::string&, const TAuthorizations&) {
        const int now = ++inside;
        int seen = mostInside.load();
        // Raises mostInside to `now` unless it is already as high. A failed exchange reloads
        // `seen`, so the loop ends as soon as either thread has recorded a value at least that
        // large.
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        ++prompts;
        // Both threads are on their way; the other must not get in meanwhile.
        testing::WaitFor([&] { return started.load() == 2; });
        // Gives the other thread 50 ms to get into the prompt while this one stays inside; the
        // lookup lock must keep it out.
        EXPECT_FALSE(testing::WaitFor([&] { return inside.load() > 1; }, std::chrono::milliseconds(50)));
        // Counted down before returning, while the lock is still held, so the next prompt starts
        // from 0.
        --inside;
        return TLoginPromptAnswer{true, "user", "pw", false, false};
    });

    TOvelPasswords first;
    TOvelPasswords second;
    std::vector<std::string> users(2);
    auto lookup = [&](TOvelPasswords& passwords, std::string& user) {
        // Counted before the lookup, because the second thread blocks inside FindLogin and could
        // not report itself from there.
        ++started;
        user = passwords.FindLogin("http://shared.example/", true).User();
    };
    // std::ref is needed because std::thread copies its arguments, and TOvelPasswords cannot be
    // copied. Each thread writes its own element of `users`, which is read only after both joins.
    std::thread a(lookup, std::ref(first), std::ref(users[0]));
    std::thread b(lookup, std::ref(second), std::ref(users[1]));
    a.join();
    b.join();

    // Both lookups ask, since the objects share no logins and the answer does not request saving.
    EXPECT_EQ(prompts.load(), 2);
    EXPECT_EQ(mostInside.load(), 1);
    EXPECT_EQ(users, (std::vector<std::string>{"user", "user"}));
}

}  // namespace
}  // namespace tessarine
