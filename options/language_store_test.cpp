/*
 * Checks the store against exact stream bytes, real files in temporary folders and the options
 * object that selects a language from its configuration. TCountingHook stands in for a window and
 * notes the value of one record at each application, so the tests can see when the store applied
 * and what it held then. Where a hook is used, it is declared after its store and has to be
 * detached before the test ends.
 */
#include "options/language_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/ini_files.h"
#include "options/options.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TTempDir;

// A hook that counts how often it was applied and what it read from the store.
class TCountingHook final : public ILanguageHook {
public:
    explicit TCountingHook(TLanguageStore& store, std::string record) : Store_(store), Record_(std::move(record)) {}
    void ApplyTexts() override {
        ++Applied;
        // Looked up again at each call, because a load replaces the records and an index kept from
        // before could point to another one.
        const int index = Store_.FindRecord(Record_);
        Seen.push_back(index >= 0 ? Store_.Item(index).Value() : "");
    }
    void CaptureTexts() override {}
    void StoreDestroyed() override {}
    int Applied = 0;
    std::vector<std::string> Seen;

private:
    TLanguageStore& Store_;
    std::string Record_;
};

// The unnamed stream closes at the end of the statement, so the file is complete before a test
// reads it. Binary mode keeps zero bytes and line ends as given.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(LanguageStore, StreamHoldsTheRecordFormAndReadsBack) {
    TLanguageStore store;
    store.RecordOf("Main.Caption").SetValue("Hi");
    store.RecordOf("Main.Empty");
    std::ostringstream out;
    store.SaveToStream(out);
    using namespace std::string_literals;
    // Count, then per record the name block (length with its zero byte) and
    // the value block (length of the text plus one, the text, a zero byte).
    const std::string expected = "\x02\0\0\0"s "\x0D\0\0\0Main.Caption\0"s "\x07\0\0\0\x03\0\0\0Hi\0"s
                                 "\x0B\0\0\0Main.Empty\0"s "\0\0\0\0"s;
    // \x0D is 13: the 12 characters of Main.Caption and a zero byte. The value block of "Hi" has 7
    // bytes, four for the length 3 and three for the text with its zero byte; the empty value is a
    // bare length 0.
    EXPECT_EQ(out.str(), expected);

    TLanguageStore again;
    std::istringstream in(out.str());
    again.LoadFromStream(in);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Item(again.FindRecord("MAIN.caption")).Value(), "Hi");
    EXPECT_EQ(again.Item(1).Value(), "");
}

TEST(LanguageStore, LanguageFilesOfBothKindsRoundTrip) {
    TTempDir folder;
    TLanguageStore store;
    store.SetCharSet(238);
    store.RecordOf("Main.fileMenu.Caption").SetValue("&Datei");
    store.RecordOf("Main.Hint").SetValue("two\nlines and a \\");
    store.SaveLanguageFile((folder / "Deutsch.lng").string());
    store.SaveIniLanguage((folder / "Deutsch.lni").string(), "Texts");
    WriteFile(folder / "notes.txt", "not a language");

    TLanguageStore reader;
    TCountingHook hook(reader, "main.hint");
    reader.Attach(hook);
    reader.SetLanguageFolder(folder.Path().string());
    EXPECT_EQ(reader.Files(), (std::vector<std::string>{"Deutsch.lng", "Deutsch.lni"}));
    for (int index : {0, 1}) {
        reader.SelectLanguage(index);
        EXPECT_EQ(reader.Count(), 2) << index;
        EXPECT_EQ(reader.Item(reader.FindRecord("Main.fileMenu.Caption")).Value(), "&Datei") << index;
        EXPECT_EQ(hook.Seen.back(), "two\nlines and a \\") << index;
    }
    // Still the value from the .lng file: the ini loader, which ran last, does not touch the
    // character set.
    EXPECT_EQ(reader.CharSet(), 238);
    // The current file again loads nothing.
    const int applied = hook.Applied;
    reader.SelectLanguage(1);
    EXPECT_EQ(hook.Applied, applied);
    // The hook is destroyed before the store, whose destructor would otherwise call it after its
    // end.
    reader.Detach(hook);
}

TEST(LanguageStore, EachSectionOfAnIniFileReplacesTheRecordsAndIsApplied) {
    TTempDir folder;
    WriteFile(folder / "two.lni", "[One]\nMain.Caption=Eins\nMain.Only=x\n[Two]\nMain.Caption=Zwei\n");
    TLanguageStore store;
    TCountingHook hook(store, "Main.Caption");
    store.Attach(hook);
    TOvelMemIniFile ini((folder / "two.lni").string());
    store.LoadIniLanguage(ini, "");
    EXPECT_EQ(hook.Seen, (std::vector<std::string>{"Eins", "Zwei"}));
    EXPECT_EQ(store.Count(), 1);
    store.Detach(hook);
}

TEST(LanguageStore, DamagedOrMissingFilesLeaveTheOwnTextsWithOneMessage) {
    TTempDir folder;
    // Thirty bytes, more than the header's 27, so the read succeeds and the comparison is what
    // fails.
    WriteFile(folder / "Bad.lng", std::string("Some other header\0\0\0\0\0\0\0\0\0\0\0\0", 30));
    // A good header whose records end early.
    std::string cut("Quillentrope language File\0\0", 28);
    // Announces 5 records and a first name of 64 bytes, but only 4 follow, so ReadBlock throws at
    // the end of the data.
    cut += std::string("\x05\0\0\0\x40\0\0\0Main", 12);
    WriteFile(folder / "Cut.lng", cut);
    WriteFile(folder / "Empty.lni", "");

    struct TCase {
        const char* Name;
        const char* Expected;
    };
    for (const TCase& test : {TCase{"Bad.lng", "Invalid language file"}, TCase{"Cut.lng", ""},
                              TCase{"Empty.lni", "holds no texts"}, TCase{"Gone.lng", "was not found"}}) {
        TLanguageStore store;
        // For Gone.lng no file was ever current, so this record goes only through the extra Clear
        // in SelectLanguageByName.
        store.RecordOf("Main.Caption").SetValue("left over");
        std::vector<std::string> errors;
        store.OnLoadError = [&](TLanguageStore&, const std::string& error) { errors.push_back(error); };
        store.SetLanguageFolder(folder.Path().string());
        EXPECT_FALSE(store.SelectLanguageByName(test.Name)) << test.Name;
        ASSERT_EQ(errors.size(), 1u) << test.Name;
        EXPECT_NE(errors[0].find(test.Expected), std::string::npos) << test.Name << ": " << errors[0];
        EXPECT_EQ(store.Count(), 0) << test.Name;
    }
}

TEST(LanguageStore, OptionsSelectTheStoredLanguageFromTheConfigurationFolder) {
    TTempDir config;
    TLanguageStore store;
    store.RecordOf("Main.Caption").SetValue("Haupt");
    std::filesystem::create_directories(config / "Languages");
    store.SaveIniLanguage((config / "Languages" / "Probe.lni").string(), "Texts");
    // Emptied so that the record counted below can only come from the file.
    store.Clear();
    WriteFile(config / "config.dat", "[FLanguage]\nLanguage=probe.LNI\n");

    TOvelOptions options(nullptr, config.Path().string());
    options.SetLanguageStore(&store);
    options.LoadOptions();
    EXPECT_EQ(store.Count(), 1);
    // The shipped files were copied beside it.
    EXPECT_TRUE(std::filesystem::exists(config / "Languages" / "English.lni"));
    options.SetLanguage("");
    EXPECT_EQ(store.Count(), 0);
    options.SetLanguageStore(nullptr);
}

}  // namespace
}  // namespace tessarine
