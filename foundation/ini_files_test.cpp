/*
 * Runs the settings stores against real files in temporary folders and pins down the text format,
 * the typed reads and writes, and what reaches the disk. The parameterized tests run once over the
 * memory store and once over the file store, through their common interface, so a difference
 * between the two has to be spelled out. The later tests cover what belongs to one class: the
 * memory store writes its file when UpdateFile is called, the file store writes on every edit, and
 * the quick reader scans one section under looser rules. Reads don't throw on bad values; they
 * return the caller's default.
 */
#include "foundation/ini_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "foundation/atomic_file.h"
#include "foundation/regional_settings.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;

using TStrings = std::vector<std::string>;

// A settings text with the format's corner cases.
const char* const kSample =
    "orphan=ignored before any section\r\n"
    "[FGeneral]\r\n"
    "  FBaseUrlCount  =  2  \r\n"
    "FBaseUrl0=http://example.com/a=b\n"
    "; a comment=not an entry\r"
    "\r\n"
    "FLevelLimit = 0x1F\n"
    "FHex=1F\n"
    "  bare line  \n"
    "FEmpty=\n"
    "FLevelLimit=second occurrence\n"
    "[ Spaced Section ]\n"
    "Key=v\n"
    "[Empty]\n"
    "[fgeneral]\n"
    "FBaseUrlCount=duplicate section\n";

// Both stores that implement the typed operations, built over the same file.
struct TStoreKind {
    // Labels the test instance and also picks the expected list in WritesEditEntriesInPlace, so
    // renaming "Memory" would send that store to the other branch.
    const char* Name;
    std::function<std::unique_ptr<TOvelCustomIniFile>(const std::string&)> Make;
};

// Gives every test a fresh folder, a fresh copy of the sample and a store of the current kind, so
// edits made by one test can't reach another.
class IniStoreTest : public ::testing::TestWithParam<TStoreKind> {
protected:
    void SetUp() override {
        // The sample must be on disk before the store is made, because the memory store loads its
        // file in the constructor and would otherwise start empty.
        Path_ = (Dir_ / "settings.dat").string();
        WriteFileBytes(Path_, kSample);
        Store_ = GetParam().Make(Path_);
    }
    // Regional settings set by a test outlive its store. Restoring the defaults here also covers a
    // test that ends early through an exception.
    void TearDown() override { SetRegionalSettings(TRegionalSettings()); }

    // Declared before the store, so it is destroyed after it: the folder object outlives whatever
    // works inside the folder.
    TTempDir Dir_;
    std::string Path_;
    std::unique_ptr<TOvelCustomIniFile> Store_;
};

// Reads the untouched sample. Names match without regard to case, the first of several equal names
// answers, and a duplicate section is not merged into the first.
TEST_P(IniStoreTest, ReadsTheTextFormat) {
    IOvelCustomIniFile& ini = *Store_;
    struct TCase {
        const char* Section;
        const char* Ident;
        const char* Value;
    };
    // The "(default)" result marks an entry as absent, while an empty result means it is present
    // with no value. "bare line" and "FEmpty" therefore expect "", and the comment line and the
    // orphan expect the default.
    const TCase cases[] = {
        {"FGeneral", "FBaseURLCount", "2"},  // blanks around "=" and the value dropped, any case
        {"FGENERAL", "fbaseurl0", "http://example.com/a=b"},  // value keeps later "="
        {"FGeneral", "FLevelLimit", "0x1F"},  // first occurrence
        {"FGeneral", "bare line", ""},        // a line without "=" is a name
        {"FGeneral", "FEmpty", ""},
        {"FGeneral", "; a comment", "(default)"},
        {"FGeneral", "orphan", "(default)"},
        {"Spaced Section", "key", "v"},       // section name trimmed
        {"Missing", "Key", "(default)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadString(c.Section, c.Ident, "(default)"), c.Value) << c.Section << "/" << c.Ident;
    }
    // The same vector is reused for the calls below and compared whole, so the listing methods
    // have to replace its content instead of adding to it. For "Missing" that leaves it empty.
    TStrings names;
    ini.ReadSection("fgeneral", names);
    // Listing keeps the stored spelling, the file order and the repeated FLevelLimit.
    // FBaseUrlCount appears once because the later "[fgeneral]" section stays separate.
    EXPECT_EQ(names, (TStrings{"FBaseUrlCount", "FBaseUrl0", "FLevelLimit", "FHex", "bare line", "FEmpty",
                               "FLevelLimit"}));
    ini.ReadSections(names);
    EXPECT_EQ(names, (TStrings{"FGeneral", "Spaced Section", "Empty", "fgeneral"}));
    ini.ReadSectionValues("Spaced Section", names);
    EXPECT_EQ(names, (TStrings{"Key=v"}));
    ini.ReadSection("Missing", names);
    EXPECT_TRUE(names.empty());

    EXPECT_TRUE(ini.SectionExists("FGeneral"));
    EXPECT_FALSE(ini.SectionExists("Empty"));  // exists, but has no entries
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_TRUE(ini.ValueExists("FGeneral", "BARE LINE"));
    EXPECT_TRUE(ini.ValueExists("FGeneral", "FEmpty"));
    EXPECT_FALSE(ini.ValueExists("FGeneral", "FNothing"));
}

// Stores raw strings first and then reads them as other types, so the parsers are tested apart
// from the typed writers.
TEST_P(IniStoreTest, TypedReadsFallBackToTheDefault) {
    IOvelCustomIniFile& ini = *Store_;
    const std::pair<const char*, const char*> stored[] = {
        {"Hex", "0x1F"}, {"HexUpper", "0XfF"}, {"NotHex", "1F"}, {"Blanks", "  12  "}, {"Negative", "-7"},
        {"Max", "2147483647"}, {"TooBig", "2147483648"}, {"AllBits", "0xFFFFFFFF"}, {"Text", "twelve"},
        {"Two", "2"}, {"Zero", "0"}, {"Empty", ""}, {"Float", "1.5"}, {"Bin", "00FF7f41"}, {"BadBin", "41G2"},
    };
    for (const auto& [ident, value] : stored) ini.WriteString("T", ident, value);

    // Only a whole, valid number counts: "1.5" and "1F" give -99. Decimal text must fit a signed
    // 32-bit value, so 2147483648 is refused, while hex text may fill all 32 bits, so 0xFFFFFFFF
    // reads as -1. Blanks around the digits are accepted.
    const std::pair<const char*, int32_t> integers[] = {
        {"Hex", 31}, {"HexUpper", 255}, {"NotHex", -99}, {"Blanks", 12}, {"Negative", -7}, {"Max", 2147483647},
        {"TooBig", -99}, {"AllBits", -1}, {"Text", -99}, {"Empty", -99}, {"Missing", -99}, {"Float", -99},
    };
    for (const auto& [ident, value] : integers) EXPECT_EQ(ini.ReadInteger("T", ident, -99), value) << ident;

    // A boolean is read as an integer and is true when nonzero, so "2" and "0x1F" are true.
    // "twelve" is tried with both defaults to show that the default decides, not the text.
    const std::tuple<const char*, bool, bool> booleans[] = {
        {"Two", false, true}, {"Zero", true, false}, {"Text", true, true}, {"Text", false, false},
        {"Missing", true, true}, {"Hex", false, true},
    };
    for (const auto& [ident, defaultValue, value] : booleans) {
        EXPECT_EQ(ini.ReadBool("T", ident, defaultValue), value) << ident;
    }

    // Starts non-empty to show that the bytes are appended, and that the result counts just the
    // new ones: 4, although the string ends up 7 long.
    std::string stream = "pre";
    EXPECT_EQ(ini.ReadBinaryStream("T", "Bin", stream), 4);
    // The literal is split before "A" because a hex escape takes every hex digit that follows, and
    // the length is given because the zero byte would otherwise end the string.
    EXPECT_EQ(stream, std::string("pre\x00\xff\x7f" "A", 7));
    stream.clear();
    EXPECT_EQ(ini.ReadBinaryStream("T", "BadBin", stream), 1);  // up to the first bad pair
    EXPECT_EQ(ini.ReadBinaryStream("T", "Missing", stream), 0);
    EXPECT_EQ(stream, "A");

    EXPECT_EQ(ini.ReadFloat("T", "Float", -1), 1.5);
    EXPECT_EQ(ini.ReadFloat("T", "Empty", -1), -1);
    EXPECT_EQ(ini.ReadDate("T", "Text", -1), -1);
    EXPECT_EQ(ini.ReadTime("T", "Float", -1), -1);
}

// Checks both the stored text and the value read back, since a writer and a reader that share the
// same mistake would still agree with each other.
TEST_P(IniStoreTest, TypedWritesReadBack) {
    IOvelCustomIniFile& ini = *Store_;
    ini.WriteInteger("W", "Int", -123);
    ini.WriteBool("W", "Yes", true);
    ini.WriteBool("W", "No", false);
    ini.WriteBinaryStream("W", "Bin", std::string("\x00\x01\xab", 3));
    ini.WriteFloat("W", "Float", 0.1);
    // The whole part counts days and the fraction is the time of day: .5 is noon and 1/86400 is
    // one second, hence 12:00:01. WriteDate keeps 45678 and WriteTime keeps the fraction.
    const double when = 45678.5 + 1.0 / 86400;
    ini.WriteDateTime("W", "When", when);
    ini.WriteDate("W", "Day", when);
    ini.WriteTime("W", "Time", when);
    EXPECT_EQ(ini.ReadString("W", "Int", ""), "-123");
    EXPECT_EQ(ini.ReadString("W", "Yes", ""), "1");
    EXPECT_EQ(ini.ReadString("W", "No", ""), "0");
    EXPECT_EQ(ini.ReadString("W", "Bin", ""), "0001AB");
    EXPECT_EQ(ini.ReadString("W", "When", ""), "2025-01-21 12:00:01");
    EXPECT_EQ(ini.ReadFloat("W", "Float", -1), 0.1);
    // Compared with a tolerance because the time passes through text with whole seconds and comes
    // back as a fraction that may differ in its last bits. 1e-9 of a day is under a tenth of a
    // millisecond.
    EXPECT_NEAR(ini.ReadDateTime("W", "When", -1), when, 1e-9);
    EXPECT_EQ(ini.ReadDate("W", "Day", -1), 45678);
    EXPECT_NEAR(ini.ReadTime("W", "Time", -1), 0.5 + 1.0 / 86400, 1e-9);

    // Written under one decimal separator, read under another: the default.
    TRegionalSettings german;
    // Writing and reading both follow the settings in force at that moment, and the stored text
    // doesn't record which ones were used. "1,5" reads as 1.5 here and falls back to -1 once the
    // defaults return.
    german.DecimalSeparator = ",";
    german.DateFormat = "%d.%m.%Y";
    SetRegionalSettings(german);
    ini.WriteFloat("W", "Comma", 1.5);
    EXPECT_EQ(ini.ReadString("W", "Comma", ""), "1,5");
    EXPECT_EQ(ini.ReadFloat("W", "Comma", -1), 1.5);
    EXPECT_EQ(ini.ReadDateTime("W", "When", -1), -1);  // ISO text under a German date format
    SetRegionalSettings(TRegionalSettings());
    EXPECT_EQ(ini.ReadFloat("W", "Comma", -1), -1);
}

// Edits go to the first match and keep the order of the other entries. A replaced entry takes the
// spelling of the new name, so FLevelLimit becomes FLEVELLIMIT.
TEST_P(IniStoreTest, WritesEditEntriesInPlace) {
    IOvelCustomIniFile& ini = *Store_;
    ini.WriteString("fgeneral", "FLEVELLIMIT", "3");   // replaces the first occurrence
    ini.WriteString("FGeneral", "FNew", "new");        // appended after the last entry
    ini.WriteString("Empty", "Now", "filled");
    ini.WriteString("Brand New", "A", "1");
    // Each CR and each LF becomes one blank, so both line ends turn into two blanks and the value
    // stays on a single line.
    ini.WriteString("Brand New", "line", "a\r\n[Injected]\r\nB=2");  // cannot add lines
    TStrings values;
    ini.ReadSectionValues("FGeneral", values);
    if (std::string(GetParam().Name) == "Memory") {
        EXPECT_EQ(values, (TStrings{"FBaseUrlCount=2", "FBaseUrl0=http://example.com/a=b", "FLEVELLIMIT=3", "FHex=1F",
                                    "bare line", "FEmpty=", "FLevelLimit=second occurrence", "FNew=new"}));
    } else {
        // The file store lists the names and reads each one: duplicates give the first value.
        EXPECT_EQ(values, (TStrings{"FBaseUrlCount=2", "FBaseUrl0=http://example.com/a=b", "FLEVELLIMIT=3", "FHex=1F",
                                    "bare line=", "FEmpty=", "FLevelLimit=3", "FNew=new"}));
    }
    EXPECT_TRUE(ini.SectionExists("Empty"));
    EXPECT_EQ(ini.ReadString("Brand New", "line", ""), "a  [Injected]  B=2");

    ini.DeleteKey("FGeneral", "flevellimit");  // the first; the second now answers
    EXPECT_EQ(ini.ReadString("FGeneral", "FLevelLimit", ""), "second occurrence");
    ini.DeleteKey("FGeneral", "NoSuchKey");
    ini.DeleteKey("NoSuchSection", "Key");
    ini.EraseSection("FGeneral");              // the first; the duplicate now answers
    EXPECT_EQ(ini.ReadString("FGeneral", "FBaseUrlCount", ""), "duplicate section");
    ini.EraseSection("NoSuchSection");

    // The memory store reaches the disk only here, while the file store has already written.
    // Rereading the path with a separate object then checks the file itself for both kinds.
    Store_->UpdateFile();
    TOvelMemIniFile reread(Path_);
    TStrings sections;
    reread.ReadSections(sections);
    EXPECT_EQ(sections, (TStrings{"Spaced Section", "Empty", "fgeneral", "Brand New"}));
    EXPECT_EQ(reread.ReadString("Brand New", "line", ""), "a  [Injected]  B=2");
}

// Runs each IniStoreTest case once per store. The last argument builds the test name suffix, which
// has to be unique and made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Stores, IniStoreTest,
    ::testing::Values(TStoreKind{"Memory", [](const std::string& path) {
                                     return std::unique_ptr<TOvelCustomIniFile>(new TOvelMemIniFile(path));
                                 }},
                      TStoreKind{"File", [](const std::string& path) {
                                     return std::unique_ptr<TOvelCustomIniFile>(new TOvelIniFile(path));
                                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Destroying the store drops unsaved edits, and saving rewrites the file from memory instead of
// patching the old text.
TEST(MemIniFile, SavesItsOwnFormatAndOnlyOnUpdate) {
    TTempDir dir;
    const std::string path = (dir / "config.dat").string();
    WriteFileBytes(path, kSample);
    {
        TOvelMemIniFile ini(path);
        ini.WriteString("FGeneral", "Changed", "1");
    }  // freed without UpdateFile
    EXPECT_EQ(ReadFileBytes(path), kSample);

    TOvelMemIniFile ini(path);
    // The sample holds two sections with this name in different case, and one call removes one
    // section, so two calls are needed.
    ini.EraseSection("fgeneral");
    ini.EraseSection("fgeneral");
    ini.WriteString("Spaced Section", "Key", "w");
    ini.UpdateFile();
    // Comments and lines before the first header are not kept in memory and vanish on saving. A
    // blank line follows every section, even an empty one.
    EXPECT_EQ(ReadFileBytes(path), "[Spaced Section]\r\nKey=w\r\n\r\n[Empty]\r\n\r\n");
    EXPECT_EQ(ini.SaveToStrings(), (TStrings{"[Spaced Section]", "Key=w", "", "[Empty]", ""}));

    TOvelMemIniFile copy("");
    copy.LoadFromStrings(ini.SaveToStrings());
    EXPECT_EQ(copy.SaveToText(), ini.SaveToText());
    copy.Clear();
    EXPECT_EQ(copy.SaveToText(), "");

    TOvelMemIniFile missing((dir / "missing.dat").string());
    EXPECT_FALSE(missing.SectionExists("Empty"));
    EXPECT_THROW(TOvelMemIniFile(dir.Path().string()), std::system_error);  // a folder cannot be read
}

// An update that fails must throw and leave the folder as it was, and one that succeeds must keep
// the file's permissions and the link that led to it.
TEST(MemIniFile, FailedUpdateLeavesNoPartialFile) {
    TTempDir dir;
    // Made while the path is still free: a missing file gives an empty store, but a folder at that
    // path would make the constructor throw before UpdateFile could be tested.
    TOvelMemIniFile ini((dir / "taken").string());
    ini.WriteString("S", "K", "V");
    fs::create_directory(dir / "taken");
    EXPECT_THROW(ini.UpdateFile(), std::system_error);  // a folder stands where the file goes
    TOvelMemIniFile nowhere((dir / "no/such/folder/x.dat").string());
    EXPECT_THROW(nowhere.UpdateFile(), std::system_error);
    // The one entry is the folder "taken" itself, so neither failed update left a temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    // Permissions survive the rename; a link is written through.
    const fs::path target = dir / "real.dat";
    WriteFileBytes(target, "[Old]\r\nA=1\r\n");
    // Mode 0640 differs from the usual 0644 of a new file, so a replacement that didn't copy the
    // permissions would show up.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, dir / "link.dat");
    TOvelMemIniFile linked((dir / "link.dat").string());
    linked.WriteString("Old", "A", "2");
    linked.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    EXPECT_EQ(ReadFileBytes(target), "[Old]\r\nA=2\r\n\r\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Works with enough entries and sections to expose lookups that go stale after edits, checking
// neighbours as well as the changed entry.
TEST(MemIniFile, LargeSectionsAndManySectionsStayConsistent) {
    TOvelMemIniFile ini;
    for (int s = 0; s < 2000; ++s) {
        const std::string section = "http://example.com/page" + std::to_string(s) + ".html";
        ini.WriteString(section, "Status", std::to_string(s));
    }
    for (int k = 0; k < 100; ++k) ini.WriteString("Big", "Key" + std::to_string(k), std::to_string(k));
    // Deleting an entry and writing it again moves it to the end, which is why the list below
    // still has 100 names but closes with "Key10".
    ini.DeleteKey("Big", "key10");
    ini.WriteString("Big", "KEY50", "changed");
    ini.WriteString("Big", "Key10", "back");
    EXPECT_EQ(ini.ReadString("Big", "key99", ""), "99");
    EXPECT_EQ(ini.ReadString("Big", "key50", ""), "changed");
    EXPECT_EQ(ini.ReadString("Big", "key10", ""), "back");
    // Values that grow, shrink, keep their length, and need more than one
    // length byte; the entries after them must still be found.
    const std::string long1(300, 'x'), long2(20000, 'y');
    ini.WriteString("Big", "key20", long1);
    ini.WriteString("Big", "key21", long2);
    ini.WriteString("Big", "KEY22", "22");  // same length, other case
    // Shrinks the value from 300 characters to one. The reads below include key98, which lies
    // behind the resized entries and would be missed if their new lengths were wrong.
    ini.WriteString("Big", "key20", "s");
    EXPECT_EQ(ini.ReadString("Big", "key20", ""), "s");
    EXPECT_EQ(ini.ReadString("Big", "key21", ""), long2);
    EXPECT_EQ(ini.ReadString("Big", "key22", ""), "22");
    EXPECT_EQ(ini.ReadString("Big", "key98", ""), "98");
    TStrings names;
    ini.ReadSection("Big", names);
    EXPECT_EQ(names.size(), 100u);
    EXPECT_EQ(names.back(), "Key10");
    // Erases the even pages using a differently cased name. The 1000 odd pages and "Big" remain,
    // which gives the 1001 sections counted at the end.
    for (int s = 0; s < 2000; s += 2) ini.EraseSection("HTTP://EXAMPLE.COM/page" + std::to_string(s) + ".html");
    for (int s = 0; s < 2000; ++s) {
        const std::string section = "http://example.com/page" + std::to_string(s) + ".html";
        EXPECT_EQ(ini.ReadString(section, "status", "gone"), s % 2 ? std::to_string(s) : "gone");
    }
    ini.ReadSections(names);
    EXPECT_EQ(names.size(), 1001u);
}

// Compares the file written by SaveToTextFile with the text built in memory, so a piece that is
// lost, repeated or cut short is noticed.
TEST(MemIniFile, TextFileHoldsTheTextWrittenInPieces) {
    TOvelMemIniFile ini;
    // Most of a megabyte of text: several pieces, the last one short.
    for (int s = 0; s < 12000; ++s) {
        const std::string section = "http://example.com/page" + std::to_string(s) + ".html";
        ini.WriteString(section, "Content", "tmp" + std::to_string(s) + ".~tmp");
        ini.WriteString(section, "Type", "text/html");
    }
    TTempDir dir;
    const fs::path file = dir / "index.~save";
    ini.SaveToTextFile(file);
    std::string written;
    ASSERT_TRUE(ReadWholeFile(file.string(), written));
    // Keeps the test honest about its size. A section with a four-digit number takes 76 bytes: 36
    // for the header, 22 and 16 for the entries and 2 for the blank line. The 12000 sections come
    // to roughly 914,000 bytes.
    EXPECT_GT(written.size(), 800'000u);
    EXPECT_EQ(written, ini.SaveToText());

    EXPECT_THROW(ini.SaveToTextFile(dir / "missing" / "index.~save"), std::system_error);
}

// Unlike the memory store, the file store edits the existing text: comments, blank lines and
// untouched entries survive, though line ends become CRLF.
TEST(IniFile, WritesThroughAndKeepsTheRestOfTheFile) {
    TTempDir dir;
    const std::string path = (dir / "settings.dat").string();
    WriteFileBytes(path, "; layout\n[A]\nX=1\n\n; about B\n[B]\nY=2\n");
    TOvelIniFile ini(path);
    ini.WriteString("A", "Z", "3");
    ini.WriteString("a", "x", "9");
    ini.WriteString("C", "W", "4");
    // "Z=3" lands right after the last entry of its section, before the blank line, and the new
    // section goes to the end of the file without a blank line in front.
    EXPECT_EQ(ReadFileBytes(path), "; layout\r\n[A]\r\nx=9\r\nZ=3\r\n\r\n; about B\r\n[B]\r\nY=2\r\n[C]\r\nW=4\r\n");
    TOvelIniFile other(path);  // a second object sees every write at once
    EXPECT_EQ(other.ReadString("C", "W", ""), "4");
    ini.EraseSection("B");
    // "; about B" stays because it stands above the "[B]" header and so counts as part of section
    // A.
    EXPECT_EQ(ReadFileBytes(path), "; layout\r\n[A]\r\nx=9\r\nZ=3\r\n\r\n; about B\r\n[C]\r\nW=4\r\n");

    TOvelIniFile fresh((dir / "new.dat").string());
    EXPECT_EQ(fresh.ReadString("A", "X", "none"), "none");
    fresh.WriteString("A", "X", "1");
    EXPECT_EQ(ReadFileBytes(dir / "new.dat"), "[A]\r\nX=1\r\n");

    TOvelIniFile nowhere((dir / "no/folder/x.dat").string());
    // A plain EXPECT_THROW would not check the message. ADD_FAILURE covers the case where nothing
    // is thrown, and an exception of another type escapes and fails the test.
    try {
        nowhere.WriteString("A", "X", "1");
        ADD_FAILURE() << "write succeeded";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + nowhere.FileName());
    }
    EXPECT_NO_THROW(nowhere.DeleteKey("A", "X"));
    EXPECT_NO_THROW(nowhere.EraseSection("A"));  // nothing to erase
    TOvelIniFile folder(dir.Path().string());  // exists but cannot be read: reads default, writes refuse
    EXPECT_EQ(folder.ReadString("A", "X", "d"), "d");
    EXPECT_THROW(folder.WriteString("A", "X", "1"), EIniFileException);
}

// Long values and name lists are cut at fixed lengths without an error, so a caller can get a
// shortened result that looks complete.
TEST(IniFile, AppliesTheProfileBufferLimits) {
    TTempDir dir;
    const std::string path = (dir / "limits.dat").string();
    std::string text = "[Long]\nValue=" + std::string(3000, 'v') + "\nBin=" + std::string(3000, 'A') + "\n[Keys]\n";
    // 200 names at 100 characters plus a terminator need 20200 characters, more than the list may
    // hold. The names repeat after ten, and repeats are listed too.
    for (int i = 0; i < 200; ++i) text += std::string(99, 'k') + std::to_string(i % 10) + "=1\n";
    WriteFileBytes(path, text);
    TOvelIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Long", "Value", ""), std::string(2047, 'v'));
    std::string stream;
    // ReadString hands over 2047 hex digits, which make 1023 pairs and one unused digit. The
    // overload that takes a byte count isn't held to that limit and gets all 1500 bytes.
    EXPECT_EQ(ini.ReadBinaryStream("Long", "Bin", stream), 1023);  // through ReadString
    stream.clear();
    EXPECT_EQ(ini.ReadBinaryStream("Long", "Bin", 1500, stream), 1500);
    EXPECT_EQ(stream, std::string(1500, '\xAA'));
    EXPECT_EQ(ini.ReadBinaryStream("Long", "Bin", 0, stream), 0);

    TStrings names;
    ini.ReadSection("Keys", names);
    // Stops the test on a mismatch, because the next lines index up to 162. The full names take
    // 162 * 101 = 16362 characters, which leaves 21: a cut name of 20 and its terminator.
    ASSERT_EQ(names.size(), 163u);  // 162 names of 100 characters fit in 16383, then a cut one
    EXPECT_EQ(names[161].size(), 100u);
    EXPECT_EQ(names[162].size(), 16383u - 162 * 101 - 1);
}

// The quick reader is stricter about headers than the other stores, which trim section names, and
// treats an empty value as missing.
TEST(QuickIni, ScansOneSectionWithItsOwnRules) {
    std::string text =
        "junk=1\n[FGeneral]\n FProjectName = Site \nFEmpty=\nFLevelLimit=0x10\nnoequals\n[ FSystem]\n"
        "FThreads=4\n[FSystem]\nFThreads=0x\nFRetry=1F\n[FAfter]\nFBad=1\n";
    // Added as a single character because a zero inside the literal would have ended the text
    // there, and "[FHidden]" would never have been part of the input.
    text += '\0';
    text += "[FHidden]\nX=1\n";
    TOvelQuickIni ini;
    ini.LoadFromStream(text);
    struct TCase {
        const char* Section;
        const char* Ident;
        const char* Value;
    };
    const TCase cases[] = {
        {"fgeneral", "fprojectname", "Site"},
        {"FGeneral", "FEmpty", "default"},      // empty value gives the default
        {"FGeneral", "junk", "default"},        // before the first header
        {"FGeneral", "noequals", "default"},
        {"FSystem", "FThreads", "0x"},          // "[ FSystem]" is not "[FSystem]"
        {" FSystem", "FThreads", "4"},
        {"FSystem", "FBad", "default"},         // stops at the next header
        {"FHidden", "X", "default"},            // the text ends at NUL
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadString(c.Section, c.Ident, "default"), c.Value) << c.Section << "/" << c.Ident;
    }
    EXPECT_EQ(ini.ReadInteger("FGeneral", "FLevelLimit", -1), 16);
    // "0x" has no digits and "1F" lacks the prefix, so both give the default, while "0x10" above
    // reads as 16.
    EXPECT_EQ(ini.ReadInteger("FSystem", "FThreads", -1), -1);
    EXPECT_EQ(ini.ReadInteger("FSystem", "FRetry", -1), -1);
    EXPECT_EQ(ini.ReadInteger("FGeneral", "FEmpty", 7), 7);
    EXPECT_TRUE(ini.ReadBool("FSystem", "Missing", true));
    EXPECT_TRUE(ini.ReadBool("FGeneral", "FLevelLimit", false));

    TTempDir dir;
    WriteFileBytes(dir / "settings.dat", "[S]\r\nK=v\r\n");
    EXPECT_EQ(TOvelQuickIni((dir / "settings.dat").string()).ReadString("S", "K", ""), "v");
    // A missing file is not an error here: the reader stays empty and answers with defaults, just
    // like one made without a path.
    EXPECT_EQ(TOvelQuickIni((dir / "missing.dat").string()).ReadString("S", "K", "d"), "d");
    EXPECT_EQ(TOvelQuickIni().ReadString("S", "K", "d"), "d");
}

// Asking for a supported interface must give the same pointer as a direct cast, and an identifier
// the store doesn't support gives null instead of an exception.
TEST(IniStoreInterface, QueryGivesTheStore) {
    TOvelMemIniFile ini;
    IInterface* base = Query<IInterface>(static_cast<IOvelCustomIniFile*>(&ini));
    EXPECT_NE(base, nullptr);
    EXPECT_EQ(Query<IOvelCustomIniFile>(&ini), static_cast<IOvelCustomIniFile*>(&ini));
    EXPECT_EQ(ini.QueryInterface(TGUID::Parse("{B548AEF8-99F5-56C5-B405-74806C7A9A7C}")), nullptr);
}

}  // namespace
}  // namespace tessarine
