// Saving and opening project documents: the round trip of index, content and
// settings, the events and hooks, outside LHA tools, and the failures.
#include "foundation/regional_settings.h"
#include "document/document.h"
#include "document/document_working_folder.h"
#include "archive/lha_archive.h"
#include "archive/lha_test_data.h"
#include "archive/lha_writer.h"
#include "testsupport/test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tessarine {
namespace {

using lha_test::HtmlLikeText;
using lha_test::RandomBytes;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// What the engine does with the document's hooks, reduced to recording.
struct TFakeEngine {
    using TSetting = std::array<std::string, 3>;  // section, key, value
    // ReadAll returns entries grouped by section, and the round trip test compares this list with
    // that result in order. Entries of one section must therefore stay next to each other, or the
    // comparison fails although nothing was lost.
    std::vector<TSetting> Settings = {{"FGeneral", "FProjectName", "Round trip"},
                                      {"FGeneral", "FBaseUrl0", "http://example.org/"},
                                      {"FSystem", "ThreadsCount", "5"},
                                      {"FQuickInfo", "FReadyLinks", "50"}};
    // Replaced as a whole whenever LoadSettingsHook runs and left alone otherwise, so a test that
    // clears it first can tell that no settings were read.
    std::vector<TSetting> LoadedSettings;
    // Kept in order of arrival, because the tests match entries with expected links by position.
    // The engine owns the links it was handed.
    std::vector<std::pair<std::unique_ptr<TOvelLink>, int32_t>> Links;
    // The literal is split before the second "0" because a hex escape takes in every hex digit
    // after it: "\xA40" would be read as one escape. The bytes are not valid UTF-8, so a text
    // conversion on the way would show up in the comparison.
    std::string Bulk = "0\xA4\xA4" "0\xA4\xA4http://example.org/\xA4\xA4next.html\r\n";
    // Comparing this with a plain string succeeds only when a value is present, so a missing
    // member fails the check just as a wrong one does.
    std::optional<std::string> LoadedBulk;
    // Thread of the latest settings save or link hand-over; both hooks overwrite it, so it has to
    // be checked before the next operation.
    std::thread::id HookThread;

    // The hooks capture this, so the engine must stay at its address for as long as the document
    // may still call one of them.
    void Bind(TOvelDocument& doc) {
        // Save and Open are expected to pass false here; the template test at the end installs its
        // own hooks and expects true.
        doc.SaveSettingsHook = [this](IOvelCustomIniFile& store, bool templateMode) {
            EXPECT_FALSE(templateMode);
            HookThread = std::this_thread::get_id();
            for (const TSetting& s : Settings) store.WriteString(s[0], s[1], s[2]);
        };
        doc.LoadSettingsHook = [this](IOvelCustomIniFile& store, bool templateMode) {
            EXPECT_FALSE(templateMode);
            LoadedSettings = ReadAll(store);
        };
        doc.LinkLoadedHook = [this](std::unique_ptr<TOvelLink> link, int32_t status) {
            HookThread = std::this_thread::get_id();
            Links.emplace_back(std::move(link), status);
        };
        doc.ArchiveSavingHook = [this](const std::string&, TDocArchiveBatch& batch) {
            // Removing first means that an empty Bulk leaves no member at all, where an earlier
            // save would otherwise leave its old data behind.
            batch.Remove("BulkLinks.dat");
            if (!Bulk.empty()) batch.Put("BulkLinks.dat", Bulk);
        };
        doc.ArchiveOpenedHook = [this](const std::string&, const TLhaArchive& archive) {
            LoadedBulk = archive.ReadMember("BulkLinks.dat");
        };
    }

    // Finds everything by enumeration instead of asking for known keys, so an unexpected extra
    // entry in the store also makes a comparison fail. The order is the one the store reports.
    static std::vector<TSetting> ReadAll(IOvelCustomIniFile& store) {
        std::vector<TSetting> all;
        std::vector<std::string> sections;
        store.ReadSections(sections);
        for (const std::string& section : sections) {
            std::vector<std::string> keys;
            store.ReadSection(section, keys);
            for (const std::string& key : keys) all.push_back({section, key, store.ReadString(section, key, "")});
        }
        return all;
    }
};

// One link of a test project, written through the document as the engine writes it.
struct TExpectedLink {
    std::string Url;
    int32_t Status = 0;
    std::map<std::string, std::string> Strings;  // PAGE, ERROR, REASON, ContentType
    // The zeros here and in Size are also what a document must return for a key that was not
    // written; ExpectProject relies on that for links without LEVEL or SIZE.
    int32_t Level = 0;
    int32_t Size = 0;
    std::optional<double> LastModified;
    // Empty optional and empty string differ: nullopt means no body was saved, while "" is a saved
    // body of zero bytes and counts as an archive member. Both load as an empty text.
    std::optional<std::string> Content;
};

std::vector<TExpectedLink> MakeProject(size_t count) {
    std::vector<TExpectedLink> links;
    for (size_t i = 0; i < count; ++i) {
        TExpectedLink link;
        // One link in six gets status 0, the one with a body, so 300 links give 50 bodies, 60 give
        // 10 and 600 give 100.
        link.Status = std::array<int32_t, 6>{0, 1, 2, 3, 4, 6}[i % 6];
        // Links of status 4 are stored as bare mail addresses. The "mailto:" in front is expected
        // only from the link object handed over on load.
        link.Url = link.Status == 4 ? "user" + std::to_string(i) + "@example.org"
                                    : "http://example.org/dir" + std::to_string(i % 7) + "/page" + std::to_string(i) +
                                          ".html";
        // Status 6 gets neither page nor level, which exercises the defaults: on load the page
        // must fall back to the link's own address and the level to 0.
        if (link.Status != 6) {
            link.Strings["PAGE"] = "http://example.org/dir" + std::to_string(i % 7) + "/";
            link.Level = static_cast<int32_t>(i % 5);
        }
        if (link.Status == 2) link.Strings["ERROR"] = "404 Not Found";
        if (link.Status == 3) link.Strings["REASON"] = "Skipped by user";
        if (link.Status == 0) {
            link.Strings["ContentType"] = "text/html; charset=utf-8";
            // The fraction differs from link to link, 45000.506 for i = 6, and is later compared
            // for exact equality, so the value has to survive its trip through the index without
            // rounding.
            link.LastModified = 45000.5 + static_cast<double>(i) / 1000.0;
            // Here i is a multiple of 6, so i / 6 numbers the links with bodies and the four kinds
            // take turns: i = 24 is empty, i = 30 a short text, i = 36 a longer text and i = 42
            // random bytes.
            switch ((i / 6) % 4) {
                case 0: link.Content = std::string(); break;
                case 1: link.Content = HtmlLikeText(1 + i, static_cast<uint32_t>(i)); break;
                case 2: link.Content = HtmlLikeText(10000 + i, static_cast<uint32_t>(i)); break;
                default: link.Content = RandomBytes(5000 + i, static_cast<uint32_t>(i)); break;
            }
            // These two replace what the switch chose with bodies of 1 MiB, one hard to compress
            // and one easy. They take effect because 6 and 12 are multiples of 6; an index of
            // another status would not reach this block.
            if (i == 6) link.Content = RandomBytes(1 << 20, 6);
            if (i == 12) link.Content = HtmlLikeText(1 << 20, 12);
            // Taken from the final body, so it has to come after the replacements above.
            link.Size = static_cast<int32_t>(link.Content->size());
        }
        links.push_back(std::move(link));
    }
    return links;
}

// Writes just the fields a link has. What is left out stays absent from the index, so that
// ExpectProject can check the defaults too.
void WriteProject(TOvelDocument& doc, const std::vector<TExpectedLink>& links) {
    for (const TExpectedLink& link : links) {
        doc.SetStatus(link.Url, static_cast<uint8_t>(link.Status));
        for (const auto& [key, value] : link.Strings) doc.WriteString(link.Url, key, value);
        if (link.Status != 6) doc.WriteInteger(link.Url, "LEVEL", link.Level);
        // Depends on the status and not on the size, so an empty body still gets an explicit SIZE
        // of 0.
        if (link.Status == 0) doc.WriteInteger(link.Url, "SIZE", link.Size);
        if (link.LastModified) doc.WriteFloat(link.Url, "LASTMODIFIED", *link.LastModified);
        if (link.Content) doc.SaveContent(link.Url, *link.Content);
    }
}

// Works on the document that was just saved as well as on a reopened one, since it goes through
// the public reading methods alone. Strings that a link lacks are not checked for absence.
void ExpectProject(TOvelDocument& doc, const std::vector<TExpectedLink>& links) {
    for (const TExpectedLink& link : links) {
        SCOPED_TRACE(link.Url);
        EXPECT_EQ(doc.GetStatus(link.Url), link.Status);
        for (const auto& [key, value] : link.Strings) {
            std::string read;
            doc.ReadString(link.Url, key, read);
            EXPECT_EQ(read, value) << key;
        }
        EXPECT_EQ(doc.ReadInteger(link.Url, "LEVEL"), link.Level);
        EXPECT_EQ(doc.ReadInteger(link.Url, "SIZE"), link.Size);
        if (link.LastModified) {
            EXPECT_EQ(doc.ReadFloat(link.Url, "LASTMODIFIED"), *link.LastModified);
        }
        // Filled beforehand to prove that LoadContent overwrites its argument: a link without a
        // body must give kDocOk and an empty text, not leave the old text in place.
        std::string content = "stale";
        EXPECT_EQ(doc.LoadContent(link.Url, content), kDocOk);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on failure, and
        // some of them are 1 MiB long.
        EXPECT_TRUE(content == link.Content.value_or("")) << "content of " << content.size() << " bytes differs";
    }
}

// Runs the command through the shell, so callers must quote paths. Error output is merged into the
// result for use in failure messages. The status is the wait status from pclose, 0 for a clean
// exit, or -1 when the pipe could not be opened.
std::string RunTool(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, got);
    // Called after reading to the end of the output; closing earlier could break the tool's pipe
    // while it still writes and spoil its exit status.
    status = ::pclose(pipe);
    return output;
}

// "command -v" is answered by the shell itself, and its exit status is not 0 when the tool is not
// found.
bool ToolInstalled(const std::string& tool) {
    int status = 0;
    RunTool("command -v " + tool, status);
    return status == 0;
}

class DocumentTest : public ::testing::Test {
protected:
    // Documents of one test share the cache folder below Temp, also when two of them are alive at
    // once. Without a loop the document runs with no main loop to hand events to.
    std::unique_ptr<TOvelDocument> NewDocument(IMainLoop* loop = nullptr) {
        return std::make_unique<TOvelDocument>(nullptr, loop, (Temp / "cache").string());
    }

    // As a fixture member it outlives the locals of a test body, so documents that work in this
    // folder are destroyed before it is.
    TTempDir Temp;
};

TEST_F(DocumentTest, SaveCloseOpenKeepsIndexContentAndSettings) {
    const std::vector<TExpectedLink> links = MakeProject(300);
    // The space in the name is deliberate, as is the quoted form passed to SetDocName below, which
    // must come back from DocName without its quotes.
    const fs::path file = Temp / "round trip.tsw";
    TFakeEngine first;
    {
        auto doc = NewDocument();
        first.Bind(*doc);
        WriteProject(*doc, links);
        doc->SetDocName("\"" + file.string() + "\"");
        EXPECT_EQ(doc->DocName(), file.string());
        ASSERT_TRUE(doc->Save(false));
        EXPECT_FALSE(doc->Changed());
        EXPECT_EQ(doc->Status(), dsReady);
        EXPECT_EQ(fs::file_size(fs::path(doc->Folder()) / kContentSpoolName), 0u) << "the content went into the archive";
        // The spool has just been found empty, so this shows that bodies stay readable from the
        // same document after a save has moved them.
        ExpectProject(*doc, links);
    }

    // A separate engine, so whatever it holds after the open came from the file and not from the
    // first half of the test.
    TFakeEngine second;
    auto doc = NewDocument();
    second.Bind(*doc);
    ASSERT_TRUE(doc->Open(file.string()));
    EXPECT_EQ(doc->DocName(), file.string());
    EXPECT_FALSE(doc->Changed());
    ExpectProject(*doc, links);
    EXPECT_EQ(second.LoadedSettings, first.Settings);
    EXPECT_EQ(second.LoadedBulk, first.Bulk);

    // Must be an ASSERT, because the loop below indexes second.Links by the position of the
    // expected link. It also pins the hand-over to the order in which the links were written.
    ASSERT_EQ(second.Links.size(), links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        const TExpectedLink& want = links[i];
        const TOvelLink& link = *second.Links[i].first;
        SCOPED_TRACE(want.Url);
        EXPECT_EQ(second.Links[i].second, want.Status);
        // Status 6 was written without PAGE, so its own address is expected here.
        EXPECT_EQ(link.Page(), want.Status == 6 ? want.Url : want.Strings.at("PAGE"));
        EXPECT_EQ(link.Level(), want.Level);
        EXPECT_EQ(link.RawLink(), want.Status == 4 ? "mailto:" + want.Url : want.Url);
        if (want.Status == 0) {
            EXPECT_EQ(link.Size(), want.Size);
            EXPECT_EQ(link.LastModified(), *want.LastModified);
        }
        if (want.Status == 2) {
            EXPECT_EQ(link.ErrorText(), "404 Not Found");
        }
        if (want.Status == 3) {
            EXPECT_EQ(link.Reason(), "Skipped by user");
        }
    }
}

TEST_F(DocumentTest, OutsideLhaToolsReadTheProjectFile) {
    const std::vector<TExpectedLink> links = MakeProject(60);
    const fs::path file = Temp / "tools.tsw";
    {
        auto doc = NewDocument();
        WriteProject(*doc, links);
        doc->SetDocName(file.string());
        ASSERT_TRUE(doc->Save(false));
    }
    // Counts links with a body even if that body is empty, so the archive is expected to hold a
    // member for a body of zero bytes as well: 10 members for the 60 links here, three of them
    // empty.
    const size_t contentCount = static_cast<size_t>(std::count_if(
        links.begin(), links.end(), [](const TExpectedLink& link) { return link.Content.has_value(); }));
    const std::regex contentMember("tmp[0-9]+\\.~tmp");
    auto countContent = [&](const std::string& listing) {
        // Counts matches over the whole listing, which works because each tool is expected to
        // print a member's name once.
        return static_cast<size_t>(std::distance(
            std::sregex_iterator(listing.begin(), listing.end(), contentMember), std::sregex_iterator()));
    };
    // Single quotes keep the shell from splitting or expanding the path; they hold as long as the
    // path has no single quote of its own.
    const std::string quoted = "'" + file.string() + "'";
    // Each tool is optional and checked on its own; the test counts as skipped when neither was
    // there to run.
    bool ranAny = false;
    if (ToolInstalled("lhasa")) {
        ranAny = true;
        int status = 0;
        const std::string listing = RunTool("lhasa l " + quoted, status);
        EXPECT_EQ(status, 0) << listing;
        EXPECT_NE(listing.find("settings.dat"), std::string::npos) << listing;
        EXPECT_NE(listing.find("index.dat"), std::string::npos) << listing;
        EXPECT_EQ(countContent(listing), contentCount) << listing;
        const std::string test = RunTool("lhasa t " + quoted, status);
        EXPECT_EQ(status, 0) << test;
    }
    if (ToolInstalled("bsdtar")) {
        ranAny = true;
        int status = 0;
        const std::string listing = RunTool("bsdtar -tf " + quoted, status);
        EXPECT_EQ(status, 0) << listing;
        EXPECT_NE(listing.find("settings.dat"), std::string::npos) << listing;
        EXPECT_EQ(countContent(listing), contentCount) << listing;
        const fs::path out = Temp / "extracted";
        fs::create_directories(out);
        RunTool("bsdtar -xf " + quoted + " -C '" + out.string() + "'", status);
        EXPECT_EQ(status, 0);
        // The member name of a body is known only from the index, so a second document opens the
        // file and looks up the "Content" key. Link 6 has the random 1 MiB body, which makes the
        // extracted copy a demanding comparison.
        TOvelDocument check(nullptr, nullptr, (Temp / "cache").string());
        ASSERT_TRUE(check.Open(file.string()));
        std::string name;
        check.ReadString(links[6].Url, "Content", name);
        EXPECT_EQ(ReadFileBytes(out / name), *links[6].Content);
    }
    if (!ranAny) GTEST_SKIP() << "neither lhasa nor bsdtar is installed";
}

TEST_F(DocumentTest, EventsRunOnTheMainThreadInOrder) {
    TEventLoop loop;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> events;
    std::vector<int> savePercents;
    std::vector<int> loadPercents;
    // Every handler goes through here, so the thread is checked for each event, and events
    // collects them in the order they were raised.
    auto record = [&](std::string event) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread) << event;
        events.push_back(std::move(event));
    };
    auto bindEvents = [&](TOvelDocument& doc) {
        doc.OnSaveBegin = [&](TOvelDocument& sender) {
            EXPECT_EQ(sender.Status(), dsSaving);
            // Save and Open must return false when called from within a save. The exact list
            // compared later also proves that the refused calls raised no events of their own.
            EXPECT_FALSE(sender.Save(false)) << "a busy document does not save";
            EXPECT_FALSE(sender.Open("whatever.tsw")) << "nor open";
            record("SaveBegin");
        };
        doc.OnSaveProgress = [&](TOvelDocument&, const std::string& info, uint8_t percent) {
            EXPECT_EQ(info, "Saving ...");
            savePercents.push_back(percent);
            record("SaveProgress");
        };
        doc.OnSaveEnd = [&](TOvelDocument&, bool succeeded) { record(succeeded ? "SaveEnd" : "SaveFailed"); };
        doc.OnSaveExtra = [&](TOvelDocument&, IOvelCustomIniFile& ini) {
            // This entry travels through the saved settings to OnLoadExtra, which expects to find
            // it again when the file is opened.
            ini.WriteString("FProjectWindow", "Layout", "two panes");
            record("SaveExtra");
        };
        doc.OnLoadBegin = [&](TOvelDocument& sender) {
            EXPECT_EQ(sender.Status(), dsLoading);
            record("LoadBegin");
        };
        doc.OnLoadProgress = [&](TOvelDocument&, const std::string& info, uint8_t percent) {
            EXPECT_EQ(info, "Loading...");
            loadPercents.push_back(percent);
            record("LoadProgress");
        };
        doc.OnLoadExtra = [&](TOvelDocument&, IOvelCustomIniFile& ini) {
            EXPECT_EQ(ini.ReadString("FProjectWindow", "Layout", ""), "two panes");
            record("LoadExtra");
        };
        doc.OnLoadEnd = [&](TOvelDocument&) { record("LoadEnd"); };
        doc.OnLoadError = [&](TOvelDocument&, TFileError) { record("LoadError"); };
    };

    const std::vector<TExpectedLink> links = MakeProject(600);  // more links than one hand-over batch
    const fs::path file = Temp / "events.tsw";
    TFakeEngine engine;
    {
        auto doc = NewDocument(&loop);
        engine.Bind(*doc);
        bindEvents(*doc);
        WriteProject(*doc, links);
        doc->SetDocName(file.string());
        ASSERT_TRUE(doc->Save(false));
        EXPECT_EQ(engine.HookThread, mainThread) << "the engine's hooks run on the main thread";
    }
    const size_t contentCount = static_cast<size_t>(std::count_if(
        links.begin(), links.end(), [](const TExpectedLink& link) { return link.Content.has_value(); }));
    ASSERT_EQ(savePercents.size(), contentCount);
    for (size_t i = 0; i < contentCount; ++i) {
        // The percentage is reported before a body counts as done, so the values start at 0 and do
        // not reach 100. With 100 bodies they are simply 0 to 99; another link count would bring
        // the rounding into play.
        EXPECT_EQ(savePercents[i], std::lround(static_cast<double>(i) * 100.0 / static_cast<double>(contentCount)));
    }
    // The complete list is compared, so a missing, doubled or misplaced event fails the test. The
    // extra settings come before the first body.
    std::vector<std::string> expected = {"SaveBegin", "SaveExtra"};
    expected.insert(expected.end(), contentCount, "SaveProgress");
    expected.push_back("SaveEnd");
    EXPECT_EQ(events, expected);

    // The handlers keep adding to the same vector, so the events of the save have to go before the
    // load is checked.
    events.clear();
    auto doc = NewDocument(&loop);
    engine.Bind(*doc);
    bindEvents(*doc);
    ASSERT_TRUE(doc->Open(file.string()));
    // LinkLoadedHook overwrites HookThread for each link, so this sees the thread of the last one
    // handed over.
    EXPECT_EQ(engine.HookThread, mainThread) << "links are handed over on the main thread";
    ASSERT_FALSE(loadPercents.empty());
    EXPECT_EQ(loadPercents.back(), 100);
    // Sorted together with the check for equal neighbours means strictly rising. Unlike saving,
    // loading has to end on 100.
    EXPECT_TRUE(std::is_sorted(loadPercents.begin(), loadPercents.end()));
    EXPECT_EQ(std::adjacent_find(loadPercents.begin(), loadPercents.end()), loadPercents.end())
        << "a percent is reported once";
    // The shortest valid sequence is begin, extra, one progress and end; the ASSERT also guards
    // the access to events[1].
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "LoadBegin");
    EXPECT_EQ(events[1], "LoadExtra");
    EXPECT_EQ(events.back(), "LoadEnd");
    EXPECT_EQ(std::count(events.begin(), events.end(), "LoadProgress"), static_cast<long>(loadPercents.size()));
    ExpectProject(*doc, links);
}

TEST_F(DocumentTest, AutomaticSaveOfAnUntitledProjectTakesAnAutoSaveName) {
    // The test does not create this folder itself, yet expects the saved file inside it.
    const fs::path downloads = Temp / "downloads";
    auto doc = NewDocument();
    doc->SetDownloadFolder(downloads.string());
    doc->SaveDialog = [](const TDocSaveDialog&) -> std::optional<std::string> {
        ADD_FAILURE() << "an automatic save shows no dialog";
        return std::nullopt;
    };
    doc->WriteString("http://example.org/", "PAGE", "http://example.org/");
    EXPECT_EQ(doc->DocName(), "Untitled.tsw");
    ASSERT_TRUE(doc->Save(true));
    const fs::path saved = doc->DocName();
    EXPECT_EQ(saved.parent_path(), downloads);
    EXPECT_TRUE(std::regex_match(saved.filename().string(), std::regex("autosave[0-9]{1,6}\\.tsw")));
    EXPECT_TRUE(fs::is_regular_file(saved));
    // After the first save the project has a name, so a further automatic save must reuse it and
    // not pick a new number.
    ASSERT_TRUE(doc->Save(true));
    EXPECT_EQ(doc->DocName(), saved.string()) << "the name is kept";
}

TEST_F(DocumentTest, SavingAnUntitledProjectAsksForAName) {
    auto doc = NewDocument();
    doc->SetDownloadFolder(Temp.Path().string());
    // Captured by reference, so the one dialog below answers differently as the test goes on;
    // nullopt stands for Cancel.
    std::optional<std::string> answer;
    int asked = 0;
    doc->SaveDialog = [&](const TDocSaveDialog& request) {
        ++asked;
        EXPECT_EQ(request.InitialDir, Temp.Path().string());
        // Expected on all three calls, also on the last one, when the document is already named
        // chosen.tsw.
        EXPECT_EQ(request.FileName, "Untitled.tsw");
        EXPECT_EQ(request.DefaultExt, "tsw");
        EXPECT_EQ(request.Filter, "Tessarine Solution|*.tsw");
        EXPECT_TRUE(request.OverwritePrompt);
        EXPECT_TRUE(request.HideReadOnly);
        return answer;
    };
    EXPECT_FALSE(doc->Save(false)) << "Cancel";
    EXPECT_EQ(doc->DocName(), "Untitled.tsw");

    answer = (Temp / "chosen.tsw").string();
    // SaveAs asks even though the call is not going to write a file; the name is taken over and
    // the disk stays untouched.
    EXPECT_TRUE(doc->SaveAs(/*noSave=*/true));
    EXPECT_EQ(doc->DocName(), *answer);
    EXPECT_FALSE(fs::exists(*answer)) << "SaveAs(true) only names the project";

    answer = (Temp / "other.tsw").string();
    EXPECT_TRUE(doc->SaveAs(/*noSave=*/false));
    EXPECT_TRUE(fs::is_regular_file(*answer));
    // Save(false) on the untitled project and both SaveAs calls ask once each.
    EXPECT_EQ(asked, 3);
}

TEST_F(DocumentTest, OpeningAFileThatCannotBeCopiedFailsWithCantRead) {
    // One path does not exist and the other is a folder; both must give the same single error.
    for (const fs::path& file : {Temp / "missing.tsw", Temp.Path()}) {
        auto doc = NewDocument();
        std::vector<TFileError> errors;
        bool ended = false;
        doc->OnLoadError = [&](TOvelDocument&, TFileError error) { errors.push_back(error); };
        doc->OnLoadEnd = [&](TOvelDocument&) { ended = true; };
        EXPECT_FALSE(doc->Open(file.string()));
        EXPECT_EQ(errors, std::vector<TFileError>{feCantRead}) << file;
        // OnLoadEnd has to follow a failed open too, so a listener can rely on it to leave its
        // loading state.
        EXPECT_TRUE(ended);
        EXPECT_EQ(doc->Status(), dsReady);
        EXPECT_EQ(doc->DocName(), "Untitled.tsw") << "a failed open keeps the old name";
    }
}

TEST_F(DocumentTest, OpeningADamagedArchiveFailsWithInvalidDoc) {
    const fs::path good = Temp / "good.tsw";
    {
        auto doc = NewDocument();
        WriteProject(*doc, MakeProject(20));
        doc->SetDocName(good.string());
        ASSERT_TRUE(doc->Save(false));
    }
    const std::string bytes = ReadFileBytes(good);
    std::string badIndex = bytes;
    {
        // The inner block ends the archive object's life before the cases below are written and
        // opened.
        const TLhaArchive archive(good);
        const TLhaMember* index = archive.Find("index.dat");
        ASSERT_NE(index, nullptr);
        // Changes one byte in the middle of the compressed data and leaves the headers alone, so
        // the member is still found and the damage shows only when it is unpacked. XOR with a
        // value other than 0 always alters the byte.
        badIndex[index->DataOffset + index->CompressedSize / 2] ^= 0x55;
    }
    // These files can be copied without trouble, so the error must be feInvalidDoc and not
    // feCantRead. The first text of each pair also serves as the file name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not an archive", "This is a text file, not a project.\n"},
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"damaged index", badIndex},
    };
    for (const auto& [name, content] : cases) {
        const fs::path file = Temp / (name + ".tsw");
        WriteFileBytes(file, content);
        auto doc = NewDocument();
        std::vector<TFileError> errors;
        doc->OnLoadError = [&](TOvelDocument&, TFileError error) { errors.push_back(error); };
        EXPECT_FALSE(doc->Open(file.string())) << name;
        EXPECT_EQ(errors, std::vector<TFileError>{feInvalidDoc}) << name;
        EXPECT_EQ(doc->Status(), dsReady);
    }
}

TEST_F(DocumentTest, OpensProjectsWithoutIndexOrWithSparseSections) {
    const fs::path noIndex = Temp / "no index.tsw";
    const fs::path sparse = Temp / "sparse.tsw";
    {
        TLhaArchive archive(noIndex);
        archive.PutData("settings.dat", "[FGeneral]\r\nFProjectName=Only settings\r\n");
    }
    {
        TLhaArchive archive(sparse);
        // The capital letters check that the index is found whatever the case of its name. The
        // first link has no date and the second an unreadable one; both must fall back to the
        // current time.
        archive.PutData("INDEX.DAT", "[http://example.org/a.html]\r\nSTATUS=1\r\n[http://example.org/b.html]\r\n"
                                     "STATUS=0\r\nLASTMODIFIED=not a number\r\n");
    }
    TFakeEngine engine;
    auto doc = NewDocument();
    engine.Bind(*doc);
    ASSERT_TRUE(doc->Open(noIndex.string()));
    EXPECT_TRUE(engine.Links.empty());
    EXPECT_EQ(engine.LoadedSettings, (std::vector<TFakeEngine::TSetting>{{"FGeneral", "FProjectName", "Only settings"}}));

    // The same engine and document serve both files, so the settings of the first would otherwise
    // hide that the second has none.
    engine.LoadedSettings.clear();
    // The time of the open is not known exactly, so it is bracketed by two readings. Dates are
    // counted in days, and 1.0 / 86400 allows one second of slack on either side.
    const double before = NowAsDays();
    ASSERT_TRUE(doc->Open(sparse.string()));
    const double after = NowAsDays();
    EXPECT_TRUE(engine.LoadedSettings.empty()) << "no settings entry, no settings read";
    ASSERT_EQ(engine.Links.size(), 2u);
    for (const auto& [link, status] : engine.Links) {
        EXPECT_EQ(link->Page(), link->RawLink()) << "the page defaults to the section name";
        EXPECT_EQ(link->Level(), 0);
        EXPECT_GE(link->LastModified(), before - 1.0 / 86400);
        EXPECT_LE(link->LastModified(), after + 1.0 / 86400);
    }
    EXPECT_EQ(engine.Links[0].second, 1);
    EXPECT_EQ(doc->GetStatus("http://example.org/a.html"), 1) << "the index is the document's";
}

TEST_F(DocumentTest, PasswordGateCanRefuseTheOpen) {
    const fs::path file = Temp / "guarded.tsw";
    {
        auto doc = NewDocument();
        doc->SetDocName(file.string());
        ASSERT_TRUE(doc->Save(false));
    }
    auto doc = NewDocument();
    bool began = false;
    doc->OnLoadBegin = [&](TOvelDocument&) { began = true; };
    std::string asked;
    // The gate receives the file name and decides before loading starts: after false not even
    // OnLoadBegin may run.
    doc->PasswordGate = [&](const std::string& fileName) {
        asked = fileName;
        return false;
    };
    EXPECT_FALSE(doc->Open(file.string()));
    EXPECT_EQ(asked, file.string());
    EXPECT_FALSE(began);
    // The same document is tried again, which shows that a refused open does not block a later
    // one.
    doc->PasswordGate = [](const std::string&) { return true; };
    EXPECT_TRUE(doc->Open(file.string()));
    EXPECT_TRUE(began);
}

TEST_F(DocumentTest, FailedCopyAsksToRetryAndKeepsTheDocumentChanged) {
    // The project file's folder is a regular file: the copy cannot be made.
    const fs::path blocker = Temp / "blocker";
    WriteFileBytes(blocker, "a file, not a folder");
    const fs::path file = blocker / "project.tsw";
    auto doc = NewDocument();
    doc->SaveContent("http://example.org/", "body");
    doc->SetDocName(file.string());
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<bool> ends;
    doc->OnSaveEnd = [&](TOvelDocument&, bool succeeded) { ends.push_back(succeeded); };
    // The return value decides what happens next: false gives up and makes Save return false, true
    // repeats the copy within the same Save call.
    doc->ErrorBox = [&](const std::string& caption, const std::string& text) {
        boxes.emplace_back(caption, text);
        return false;  // Cancel
    };
    EXPECT_FALSE(doc->Save(false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Write Error");
    EXPECT_EQ(boxes[0].second, "Unable to save to save file \"" + file.string() + "\".Please press OK to Retry.");
    EXPECT_EQ(ends, std::vector<bool>{false});
    // The content has not reached the project file, so the document must still ask to be saved.
    EXPECT_TRUE(doc->Changed());
    EXPECT_EQ(doc->Status(), dsReady);

    // OK after the user made room: the copy is tried again and succeeds.
    boxes.clear();
    doc->ErrorBox = [&](const std::string& caption, const std::string& text) {
        boxes.emplace_back(caption, text);
        // The regular file has to go before a folder of the same name can be made; with the folder
        // in place the repeated copy finds somewhere to write.
        fs::remove(blocker);
        fs::create_directories(blocker);
        return true;
    };
    EXPECT_TRUE(doc->Save(false));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(doc->Changed());
    EXPECT_TRUE(fs::is_regular_file(file));
}

// A small tmpfs, so that a copy runs out of space half way. Needs the right
// to mount (tests run as root; containers may still refuse it).
class SmallDiskTest : public DocumentTest {
protected:
    // A skip here keeps the test body from running, but TearDown is still called, which is why
    // Mounted is set after a successful mount and not before.
    void SetUp() override {
        Mount = Temp / "disk";
        fs::create_directories(Mount);
        if (::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        Mounted = true;
    }
    void TearDown() override {
        // The lazy unmount succeeds even if something on the disk is still in use. It runs before
        // the fixture's Temp is destroyed, so the folder is no longer a mount point by then.
        if (Mounted) ::umount2(Mount.c_str(), MNT_DETACH);
    }
    fs::path Mount;
    bool Mounted = false;
};

TEST_F(SmallDiskTest, FailedCopyLeavesThePreviousProjectFileIntact) {
    const fs::path file = Mount / "project.tsw";
    const std::string url = "http://example.org/big.bin";
    auto doc = NewDocument();
    doc->SaveContent("http://example.org/", "first version");
    doc->SetDocName(file.string());
    ASSERT_TRUE(doc->Save(false));
    const std::string previous = ReadFileBytes(file);

    const fs::path filler = Mount / "filler";
    // The disk holds 1024 KiB, so this leaves at most 324 KiB. The 400 KiB of random bytes below
    // hardly compress and cannot fit, whereas they do once the filler is gone.
    WriteFileBytes(filler, std::string(700 * 1024, 'x'));
    const std::string big = RandomBytes(400 * 1024, 3);
    doc->SaveContent(url, big);
    int asked = 0;
    doc->ErrorBox = [&](const std::string&, const std::string&) {
        ++asked;
        return false;
    };
    EXPECT_FALSE(doc->Save(false));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ReadFileBytes(file) == previous) << "the old project file changed";
    // A partial copy must be cleaned up as well: the disk may hold nothing but the old project and
    // the filler.
    for (const auto& entry : fs::directory_iterator(Mount)) {
        EXPECT_TRUE(entry.path() == file || entry.path() == filler) << "left behind: " << entry.path();
    }

    doc->ErrorBox = [&](const std::string&, const std::string&) {
        ++asked;
        fs::remove(filler);
        return true;  // OK: retry
    };
    EXPECT_TRUE(doc->Save(false));
    // One question from the failed save and one from this save, whose second attempt succeeded.
    EXPECT_EQ(asked, 2);
    auto reopened = NewDocument();
    ASSERT_TRUE(reopened->Open(file.string()));
    std::string content;
    EXPECT_EQ(reopened->LoadContent(url, content), kDocOk);
    EXPECT_TRUE(content == big);
}

// `head`, then zeros that take no room on disk, then `tail`: `size` bytes in all.
void WriteSparseFile(const fs::path& file, uint64_t size, std::string_view head, std::string_view tail) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // The size must be at least that of head and tail together, or the subtraction wraps around.
    // For the body it is 268435457 - 1, so the "!" is written at offset 268435456 and the gap
    // before it reads as zeros.
    const off_t tailAt = static_cast<off_t>(size - tail.size());
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), tailAt), static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

// Members past what a process would want to hold as one text: a body and an
// index just over 256 MiB, both written as the writer accepts them, read back
// through the document.
TEST_F(DocumentTest, MembersOfAnySizeTheWriterAcceptsReadBack) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "half a gigabyte through the thread checker outlasts the time limit; "
                    "the sizes are the same in every build and no thread is involved";
#endif
    constexpr uint64_t kJustOver = (uint64_t{256} << 20) + 1;
    // The same name goes into the index text and into the archive, since the document finds a body
    // through the link's Content entry.
    const std::string bodyName = ContentName(7);
    const std::string big = "http://www.example.com/big.bin";
    const std::string last = "http://www.example.com/last.html";
    WriteSparseFile(Temp / "body", kJustOver, "", "!");
    // Blank lines of NUL bytes are skipped by the index reader, so the
    // padding between the two links costs neither disk nor parsing.
    WriteSparseFile(Temp / "index", kJustOver,
                    "[" + big + "]\r\nPAGE=http://www.example.com/\r\nSTATUS=0\r\nContent=" + bodyName + "\r\n\r\n",
                    "\r\n[" + last + "]\r\nSTATUS=3\r\nREASON=after the padding\r\n");
    const fs::path file = Temp / "large.tsw";
    {
        TLhaArchive archive(file);
        TLhaEdits edits;
        edits.AddFile(Temp / "index", "index.dat");
        edits.AddFile(Temp / "body", bodyName);
        archive.Apply(std::move(edits));
    }
    // Removed only after Apply has built the archive from them; from here on the data can come
    // from nowhere but the archive.
    fs::remove(Temp / "body");
    fs::remove(Temp / "index");

    auto doc = NewDocument();
    ASSERT_TRUE(doc->Open(file.string()));
    // This link sits behind the padding, so finding it shows that the index was read to its very
    // end and not cut at some limit.
    EXPECT_EQ(doc->GetStatus(last), 3);
    std::string reason;
    doc->ReadString(last, "REASON", reason);
    EXPECT_EQ(reason, "after the padding");
    std::string body;
    // Must be an ASSERT, as back() on an empty text would be undefined.
    ASSERT_EQ(doc->LoadContent(big, body), kDocOk);
    EXPECT_EQ(body.size(), kJustOver);
    EXPECT_EQ(body.back(), '!');
    body = {};
    for (const auto& entry : fs::directory_iterator(doc->Folder())) {
        if (entry.is_regular_file()) {
            // Both members are exactly kJustOver bytes, so an unpacked copy of either one left in
            // the working folder would be caught.
            EXPECT_LT(entry.file_size(), kJustOver) << "left behind: " << entry.path();
        }
    }
}

TEST_F(DocumentTest, WritersReadersAndSavesRunTogether) {
    TEventLoop loop;
    const fs::path file = Temp / "busy.tsw";
    auto doc = NewDocument(&loop);
    TFakeEngine engine;
    engine.Bind(*doc);
    doc->SetDocName(file.string());
    constexpr int kWriters = 4;
    constexpr int kLinksPerWriter = 150;
    auto urlOf = [](int writer, int i) {
        return "http://example.org/w" + std::to_string(writer) + "/" + std::to_string(i);
    };
    // Depends on nothing but writer and index, so a replacement stores the same bytes again and
    // the final check holds whichever write lands last. The seeds do not clash, because i stays
    // below 1000.
    auto bodyOf = [](int writer, int i) { return HtmlLikeText(100 + static_cast<size_t>(i * 37), writer * 1000 + i); };
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kLinksPerWriter; ++i) {
                const std::string url = urlOf(w, i);
                doc->SetStatus(url, 0);
                doc->WriteString(url, "PAGE", "http://example.org/");
                doc->WriteInteger(url, "LEVEL", i);
                doc->SaveContent(url, bodyOf(w, i));
                // At i = 9 link 4 is written again, at i = 19 link 14 and so on, so existing
                // content is replaced while saves may be running.
                if (i % 10 == 9) doc->SaveContent(urlOf(w, i - 5), bodyOf(w, i - 5));  // a replacement
            }
        });
    }
    // The results are ignored because the links may not exist yet; the thread is there to read
    // while others write and save.
    threads.emplace_back([&] {
        std::string content;
        while (!stop) {
            doc->LoadContent(urlOf(0, 3), content);
            doc->ReadInteger(urlOf(1, 7), "LEVEL");
            doc->GetStatus(urlOf(2, 1));
        }
    });
    // Failures up to the joins are reported with EXPECT, since leaving the function with threads
    // still running would end the whole process.
    EXPECT_TRUE(doc->Save(false));
    EXPECT_TRUE(doc->Save(false));
    for (int w = 0; w < kWriters; ++w) threads[static_cast<size_t>(w)].join();
    // The first two saves may catch any part of the writes. This one starts after the writers have
    // finished, so the file must hold everything and Changed must be clear, even with the reader
    // still active.
    EXPECT_TRUE(doc->Save(false));
    EXPECT_FALSE(doc->Changed());
    stop = true;
    // The reader was added last and stops only on the flag, so it is joined separately from the
    // writers.
    threads.back().join();

    auto reopened = NewDocument();
    ASSERT_TRUE(reopened->Open(file.string()));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kLinksPerWriter; ++i) {
            std::string content;
            ASSERT_EQ(reopened->LoadContent(urlOf(w, i), content), kDocOk);
            ASSERT_TRUE(content == bodyOf(w, i)) << urlOf(w, i);
            ASSERT_EQ(reopened->ReadInteger(urlOf(w, i), "LEVEL"), i);
        }
    }
}

TEST_F(DocumentTest, ChangedStaysSetForWritesAfterTheSaveSnapshot) {
    TEventLoop loop;
    auto doc = NewDocument(&loop);
    doc->SetDocName((Temp / "late.tsw").string());
    doc->WriteString("http://example.org/", "PAGE", "x");
    // A write that arrives while the save runs may miss the file, so the
    // document must still count as changed afterwards.
    doc->SaveSettingsHook = [&](IOvelCustomIniFile&, bool) { doc->WriteString("http://example.org/late", "PAGE", "y"); };
    EXPECT_TRUE(doc->Save(false));
    EXPECT_TRUE(doc->Changed());
    // Without the hook nothing is written during the second save, so this time the mark has to
    // clear.
    doc->SaveSettingsHook = nullptr;
    EXPECT_TRUE(doc->Save(false));
    EXPECT_FALSE(doc->Changed());
}

struct TFakeTemplates final : IOvelDocTemplates {
    IOvelCustomIniFile& AddTemplate(const std::string& name) override {
        // Replaces a store of the same name with an empty one. The returned reference stays valid
        // while other templates are added, because the map holds pointers; it ends when the same
        // name is added again.
        return *Stores.insert_or_assign(name, std::make_unique<TOvelMemIniFile>()).first->second;
    }
    // at() throws for an unknown name, and the ApplyTemplate call with "unknown.ttpl" below relies
    // on that.
    IOvelCustomIniFile& TemplateStore(const std::string& name) override { return *Stores.at(name); }
    std::map<std::string, std::unique_ptr<TOvelMemIniFile>> Stores;
};

TEST_F(DocumentTest, TemplatesGoThroughTheSettingsHooksInTemplateMode) {
    auto doc = NewDocument();
    EXPECT_FALSE(doc->SaveAsTemplate("none.ttpl")) << "no template list";
    TFakeTemplates templates;
    doc->SetTemplates(&templates);
    std::vector<bool> modes;
    doc->SaveSettingsHook = [&](IOvelCustomIniFile& store, bool templateMode) {
        modes.push_back(templateMode);
        store.WriteInteger("FGeneral", "FLevelLimit", 4);
    };
    doc->LoadSettingsHook = [&](IOvelCustomIniFile& store, bool templateMode) {
        modes.push_back(templateMode);
        EXPECT_EQ(store.ReadInteger("FGeneral", "FLevelLimit", 0), 4);
    };
    EXPECT_TRUE(doc->SaveAsTemplate("deep.ttpl"));
    doc->ApplyTemplate("deep.ttpl");
    // Exactly two calls, one for saving and one for applying, both in template mode.
    EXPECT_EQ(modes, (std::vector<bool>{true, true}));
    EXPECT_ANY_THROW(doc->ApplyTemplate("unknown.ttpl"));
    // An exception from the hook has to come back as false from SaveAsTemplate instead of reaching
    // the caller, unlike the unknown name above, which does throw.
    doc->SaveSettingsHook = [](IOvelCustomIniFile&, bool) { throw EIniFileException("Unable to write to x"); };
    EXPECT_FALSE(doc->SaveAsTemplate("broken.ttpl"));
}

}  // namespace
}  // namespace tessarine
