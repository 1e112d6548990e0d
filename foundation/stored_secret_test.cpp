#include "foundation/stored_secret.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tessarine {
namespace {

// Restores the process-wide key after a test that changes it.
class StoredSecretTest : public ::testing::Test {
protected:
    void TearDown() override { SetStoredSecretKey("Q8T3WV"); }
};

// Known answers computed with an independent Blowfish implementation and the
// same chaining: they pin the stored form that existing files hold.
TEST_F(StoredSecretTest, EncodesToTheKnownStoredForm) {
    struct TCase {
        const char* Key;
        const char* Text;
        const char* Stored;
    };
    const TCase cases[] = {
        {"Q8T3WV", "", ""},
        {"Q8T3WV", "a", "D36C"},                                 // partial block only
        {"Q8T3WV", "secret7", "36221B718BF87174"},               // 7 characters: one whole block
        {"Q8T3WV", "password", "AE5387406E6AB3E0DE"},            // a block and one byte
        {"Q8T3WV", "longer passphrase 123", "8B01FBB086A27040A5661010692C35562F16A2B6E3A6"},
        {"other!", "password", "B29E9EBF5F44A756A8"},            // the key setting is used
    };
    for (const auto& c : cases) {
        SetStoredSecretKey(c.Key);
        EXPECT_EQ(EncodeSecret(c.Text), c.Stored) << c.Text;
        EXPECT_EQ(DecodeSecret(c.Stored), c.Text) << c.Stored;
    }
}

TEST_F(StoredSecretTest, DecodeRoundTripsAndToleratesBadInput) {
    const std::string binary = "\x01\xff\x80 \xc3\xa9t\xc3\xa9 with blanks;=[]";
    EXPECT_EQ(DecodeSecret(EncodeSecret(binary)), binary);
    EXPECT_EQ(DecodeSecret(EncodeSecret(std::string(1000, 'x'))), std::string(1000, 'x'));
    EXPECT_EQ(EncodeSecret("secret7").size(), 16u);

    const std::string stored = EncodeSecret("password");
    EXPECT_EQ(DecodeSecret(stored + "7"), "password");  // odd final digit dropped
    EXPECT_EQ(DecodeSecret("ZZ"), "");                  // not hexadecimal at all
    // Lower-case digits are hexadecimal too.
    std::string lower = stored;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(DecodeSecret(lower), "password");
    // A different key does not give the text back.
    SetStoredSecretKey("ABCDEF");
    EXPECT_NE(DecodeSecret(stored), "password");
}

TEST_F(StoredSecretTest, WorksFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string text = "pw" + std::to_string(t * 100 + i);
                ok[t] += DecodeSecret(EncodeSecret(text)) == text ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int count : ok) EXPECT_EQ(count, 50);
}

}  // namespace
}  // namespace tessarine
