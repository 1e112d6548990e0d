/*
 * Checks the template list against real files in a temporary folder: how a folder is scanned and
 * first filled, how a project is saved as a template and applied to another, and how entries are
 * deleted and described. Data goes from one project's settings through the document's save hook
 * into a .ttpl file, and back through the load hook into a second project. The last two tests
 * cover the lookup of the shared resource folder and compare the shipped default template with
 * what the settings code writes now.
 */
#include "options/templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "options/default_template.h"
#include "options/options_test_env.h"
#include "options/shared_resources.h"
#include "document/document.h"
#include "settings/project_settings.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TOptionsTestEnvironment;
using testing::TTempDir;
using testing::WriteFileBytes;

// The names come back sorted, so a comparison does not depend on the order in which the folder
// scan found the files.
std::vector<std::string> Names(TOvelTemplates& templates) {
    std::vector<std::string> names;
    for (int i = 0; i < templates.Count(); ++i) names.push_back(templates.Get(i).Name());
    std::sort(names.begin(), names.end());
    return names;
}

// A project window's document and settings, bound the way the engine binds them.
struct TProject {
    // Both hooks capture `this`, so a TProject has to stay where it was built: a copy would still
    // save and load the first one's Settings. `templates` is passed by address and must outlive
    // the project.
    explicit TProject(const fs::path& cache, TOvelTemplates& templates) : Document(nullptr, nullptr, cache.string()) {
        Document.SetTemplates(&templates);
        Document.SaveSettingsHook = [this](IOvelCustomIniFile& store, bool templateMode) {
            // Fixed link counts stand in for a real download; the first one comes back as
            // FReadyLinks=7 when the saved file is checked.
            Settings.SaveSettings(store, templateMode, {7, 3, 2, 1});
        };
        Document.LoadSettingsHook = [this](IOvelCustomIniFile& store, bool templateMode) {
            Settings.LoadSettings(store, templateMode);
        };
    }
    // Declared before Document and therefore destroyed after it, so the hooks still have a live
    // Settings while the document is torn down.
    TProjectSettings Settings;
    TOvelDocument Document;
};

// GoogleTest builds a new fixture object for each test, so a test starts with its own Dir and sees
// no templates left by another.
class TemplatesTest : public ::testing::Test {
protected:
    TOptionsTestEnvironment Env;
    TTempDir Dir;
};

// A template's name must end in .ttpl; "old.ttpl.bak" merely contains it and is passed over.
// ShippedFolder keeps its default here, so the zero count also shows that a folder that already
// exists is not filled with shipped templates.
TEST_F(TemplatesTest, AFolderWithoutTemplatesGivesAnEmptyListAndKeepsItsFiles) {
    WriteFileBytes(Dir / "notes.txt", "n");
    WriteFileBytes(Dir / "old.ttpl.bak", "b");
    TOvelTemplates templates;
    templates.SetTemplateFolder(Dir.Path().string());
    // The folder was given without a final slash and reads back with one.
    EXPECT_EQ(templates.TemplateFolder(), Dir.Path().string() + "/");
    EXPECT_EQ(templates.Count(), 0);
    EXPECT_TRUE(fs::exists(Dir / "notes.txt"));
    EXPECT_TRUE(fs::exists(Dir / "old.ttpl.bak"));
}

TEST_F(TemplatesTest, TheShippedTemplatesAreCopiedOnFirstUseOnly) {
    const fs::path shipped = Dir / "shipped";
    fs::create_directories(shipped);
    WriteFileBytes(shipped / "Site.ttpl", "[FGeneral]\r\nFLevelLimit=3\r\n");
    WriteFileBytes(shipped / "readme.txt", "r");
    TOvelTemplates templates;
    templates.ShippedFolder = shipped.string();
    // Neither "config" nor "Templates" exists yet, which makes this the first use.
    const fs::path folder = Dir / "config" / "Templates";
    templates.SetTemplateFolder(folder.string());
    EXPECT_EQ(Names(templates), (std::vector<std::string>{"Site.ttpl"}));
    EXPECT_FALSE(fs::exists(folder / "readme.txt"));

    // With `true` the file goes as well, so the second SetTemplateFolder meets a folder that was
    // used before but is now empty, and must not copy Site.ttpl again.
    templates.Delete(0, true);
    templates.SetTemplateFolder(folder.string());
    EXPECT_EQ(templates.Count(), 0);  // the user's deletion stands

    // The program's own share folder ships the default template.
    TOvelTemplates program;
    ASSERT_FALSE(program.ShippedFolder.empty());
    program.SetTemplateFolder((Dir / "fresh" / "Templates").string());
    // At least 0 rather than exactly 0, since the share folder may hold other templates too.
    EXPECT_GE(program.IndexOf(kDefaultTemplateName), 0);
}

TEST_F(TemplatesTest, ATemplateSavedFromOneProjectSetsAnotherProjectsRulesButNotItsIdentity) {
    TOvelTemplates templates;
    // The template folder is new, so shipped templates would be copied into it and the count of 1
    // expected after the second save would be wrong.
    templates.ShippedFolder.clear();
    templates.SetTemplateFolder((Dir / "Templates").string());
    TProject source(Dir.Path(), templates);
    TGeneral& general = source.Settings.General();
    // The values fall into two groups: name, address and description belong to the project and
    // must stay out of the template, while the password check and the rules set below must travel
    // with it.
    general.SetProjectName("Alpha");
    general.SetBaseURL({"http://alpha.example/docs/"});
    general.SetDescription({"alpha notes"});
    general.SetPassword("open sesame");
    general.SetLevelLimit(4);
    source.Settings.System().SetThreadsCount(2);
    source.Settings.ServerRules().SetServerRules(esrStartingProtocolAnd);
    source.Settings.ServerRules().SetFTP(true);
    source.Settings.DirectoryRules().SetDirectoryRules(edrKeywords);
    source.Settings.DirectoryRules().IncludedKeywords().Add("docs");
    source.Settings.FilterImagesFiles().FileExtensions().Add("png");
    source.Settings.FilterImagesFiles().FileMaxSize().SetSize(200);
    source.Settings.FilterImagesFiles().FileMaxSize().SetEnabled(true);
    // An ASSERT, because the rest of the test reads the file this call writes.
    ASSERT_TRUE(source.Document.SaveAsTemplate("Docs only.ttpl"));

    const std::string file = ReadFileBytes(Dir / "Templates" / "Docs only.ttpl");
    EXPECT_EQ(file.find("FProjectName"), std::string::npos);
    EXPECT_EQ(file.find("FBaseUrl"), std::string::npos);
    EXPECT_EQ(file.find("alpha notes"), std::string::npos);
    EXPECT_EQ(file.find("open sesame"), std::string::npos);  // a verifier only
    EXPECT_NE(file.find("[FQuickInfo]\r\nFReadyLinks=7"), std::string::npos);

    TProject target(Dir.Path(), templates);
    // The target gets an identity of its own before the template is applied, so an overwritten or
    // emptied field would show.
    target.Settings.General().SetProjectName("Beta");
    target.Settings.General().SetBaseURL({"http://beta.example/"});
    target.Settings.General().SetDescription({"beta"});
    target.Document.ApplyTemplate("Docs only.ttpl");
    const TProjectSettings& applied = target.Settings;
    EXPECT_EQ(applied.General().ProjectName(), "Beta");
    EXPECT_EQ(applied.General().BaseURL(), (std::vector<std::string>{"http://beta.example/"}));
    EXPECT_EQ(applied.General().Description(), (std::vector<std::string>{"beta"}));
    // The clear text was not in the file, yet the password is accepted: the stored verifier is
    // enough to check it.
    EXPECT_TRUE(applied.General().CheckPassword("open sesame"));
    EXPECT_EQ(applied.General().LevelLimit(), 4);
    EXPECT_EQ(applied.System().ThreadsCount(), 2);
    EXPECT_EQ(applied.ServerRules().ServerRules(), esrStartingProtocolAnd);
    EXPECT_TRUE(applied.ServerRules().FTP());
    EXPECT_EQ(applied.DirectoryRules().DirectoryRules(), edrKeywords);
    EXPECT_EQ(applied.DirectoryRules().IncludedKeywords().Text(), source.Settings.DirectoryRules().IncludedKeywords().Text());
    // The text form puts a semicolon after the entry, so the single "png" reads as "png;".
    EXPECT_EQ(applied.FilterImagesFiles().FileExtensions().Text(), "png;");
    EXPECT_EQ(applied.FilterImagesFiles().FileMaxSize().Size(), 200);

    EXPECT_THROW(target.Document.ApplyTemplate("Missing.ttpl"), std::out_of_range);

    // Saving under the same name replaces the template: one entry, no key of the old one left.
    WriteFileBytes(Dir / "Templates" / "Docs only.ttpl", file + "[Stale]\r\nKey=1\r\n");
    ASSERT_TRUE(source.Document.SaveAsTemplate("Docs only.ttpl"));
    EXPECT_EQ(templates.Count(), 1);
    EXPECT_EQ(ReadFileBytes(Dir / "Templates" / "Docs only.ttpl").find("[Stale]"), std::string::npos);

    // A name cannot lead out of the folder.
    EXPECT_FALSE(source.Document.SaveAsTemplate("../evil.ttpl"));
    // Taken literally, "../evil.ttpl" would lead from Dir/Templates up to Dir, so that is where a
    // stray file would turn up.
    EXPECT_FALSE(fs::exists(Dir / "evil.ttpl"));
    // Add refuses a bad name with an exception, where SaveAsTemplate returns false.
    EXPECT_THROW(templates.Add(".."), std::invalid_argument);
}

TEST_F(TemplatesTest, DeleteKeepsOrRemovesTheFile) {
    TOvelTemplates templates;
    templates.SetTemplateFolder(Dir.Path().string());
    for (const char* name : {"a.ttpl", "b.ttpl"}) templates.Add(name).Store().WriteInteger("FGeneral", "FLevelLimit", 1);
    // Positions follow the order of the Add calls: "a.ttpl" has index 0 and "b.ttpl" index 1.
    EXPECT_EQ(templates.IndexOf("b.ttpl"), 1);
    // Names are compared with regard to case, and -1 stands for not found.
    EXPECT_EQ(templates.IndexOf("B.ttpl"), -1);

    templates.Delete(templates.IndexOf("a.ttpl"), false);
    EXPECT_TRUE(fs::exists(Dir / "a.ttpl"));
    // Dropping "a.ttpl" moved "b.ttpl" from index 1 to 0, so the index is looked up again.
    templates.Delete(templates.IndexOf("b.ttpl"), true);
    EXPECT_FALSE(fs::exists(Dir / "b.ttpl"));
    // Both entries are gone, so even index 0 is out of range.
    EXPECT_THROW(templates.Delete(0, false), std::out_of_range);

    // A new scan finds "a.ttpl" again, as Delete with `false` dropped just the list entry.
    templates.SetTemplateFolder(Dir.Path().string());
    EXPECT_EQ(Names(templates), (std::vector<std::string>{"a.ttpl"}));
}

TEST_F(TemplatesTest, TheDescriptionSummarisesDepthServerAndDirectoryRules) {
    struct TCase {
        const char* Server;  // "FServerRules" section lines
        const char* Directory;
        const char* Summary;
    };
    // FServerRules picks the wording: 0 any protocol, 1 the starting one, where FFTP=1 makes no
    // difference, 2 the protocols whose flags are on, listed as HTTP, HTTPS, FTP. With 2 and no
    // flags the list after the colon is empty. DirectoryRules 0, 1 and 2 have a sentence each; a
    // missing key and the unknown value 9 are both described like 0.
    const TCase cases[] = {
        {"FServerRules=0", "DirectoryRules=0",
         "Loading from any protocol\r\nLoading files only from starting directory and below"},
        {"FServerRules=1\r\nFFTP=1", "DirectoryRules=1",
         "Loading only from starting protocol\r\nLoading files from all directories"},
        {"FServerRules=2\r\nFHTTP=0\r\nFHTTPS=0\r\nFFTP=1", "DirectoryRules=2",
         "Loading only from protocols : FTP\r\nLoading files using custom keywords configuration"},
        {"FServerRules=2\r\nFHTTP=1\r\nFHTTPS=1\r\nFFTP=1", "",
         "Loading only from protocols : HTTP HTTPS FTP\r\nLoading files only from starting directory and below"},
        {"FServerRules=2", "DirectoryRules=9",
         "Loading only from protocols :\r\nLoading files only from starting directory and below"},
    };
    TOvelTemplates templates;
    for (const TCase& c : cases) {
        WriteFileBytes(Dir / "t.ttpl", std::string("[FGeneral]\r\nFLevelLimit=6\r\n[FServerRules]\r\n") + c.Server +
                                           "\r\n[FDirectoryRules]\r\n" + c.Directory + "\r\n");
        // The same file is overwritten for each case, and setting the folder again makes the list
        // read the new content.
        templates.SetTemplateFolder(Dir.Path().string());
        ASSERT_EQ(templates.Count(), 1);
        // The parts are separated by CRLF: the name, a blank line, the depth taken from
        // FLevelLimit=6, then the two rule sentences.
        EXPECT_EQ(templates.Description(0), std::string("t.ttpl\r\n\r\nDownload Depth : 6\r\n") + c.Summary);
    }
}

TEST_F(TemplatesTest, SharedResourcesAreFoundFromTheEnvironmentOrTheSourceTree) {
    EXPECT_EQ(SharedResourceDir(), std::string(TESSARINE_SOURCE_DIR) + "/share");
    // The variable is set with a trailing slash, which the answer must not have.
    Env.Set("TESSARINE_SHARE_DIR", Dir.Path().string() + "/");
    EXPECT_EQ(SharedResourceDir(), Dir.Path().string());
    // A folder that does not exist is passed over, and the source tree's share folder is used
    // again.
    Env.Set("TESSARINE_SHARE_DIR", (Dir / "missing").string());
    EXPECT_EQ(SharedResourceDir(), std::string(TESSARINE_SOURCE_DIR) + "/share");
}

// ---------------------------------------------------------- Default.ttpl

// share/templates/Default.ttpl is this function's output; run the test with
// TESSARINE_WRITE_SHIPPED_TEMPLATES=1 to write it after changing the values.
TEST_F(TemplatesTest, TheShippedDefaultTemplateIsWhatTheSettingsWrite) {
    TProjectSettings settings;
    ApplyDefaultTemplateValues(settings);
    const fs::path generated = Dir / kDefaultTemplateName;
    {
        // The inner block ends the store's life before the file it writes is copied or compared.
        TOvelIniFile store(generated.string());
        settings.SaveSettings(store, /*templateMode=*/true, {});
    }
    const fs::path shipped = fs::path(TESSARINE_SOURCE_DIR) / "share" / "templates" / kDefaultTemplateName;
    // Just the first character is looked at: "1" rewrites the shipped file, while an unset or
    // empty variable or "0" leaves it alone. After a rewrite the comparison holds at once, as one
    // file is a copy of the other.
    if (const char* write = std::getenv("TESSARINE_WRITE_SHIPPED_TEMPLATES"); write != nullptr && *write == '1') {
        fs::create_directories(shipped.parent_path());
        fs::copy_file(generated, shipped, fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(fs::exists(shipped));
    // Compared byte for byte, so a changed default, key order or line end fails here until the
    // shipped file is written again.
    EXPECT_EQ(ReadFileBytes(shipped), ReadFileBytes(generated));

    // Applied to a new project it gives what a user expects, and leaves the project's identity.
    TProjectSettings project;
    project.General().SetProjectName("Mine");
    project.General().SetBaseURL({"http://mine.example/"});
    TOvelIniFile store(shipped.string());
    project.LoadSettings(store, /*templateMode=*/true);
    EXPECT_EQ(project.General().ProjectName(), "Mine");
    EXPECT_EQ(project.General().BaseURL(), (std::vector<std::string>{"http://mine.example/"}));
    EXPECT_EQ(project.General().LevelLimit(), 10);
    EXPECT_EQ(project.System().ConnectionTimeout(), 30);
    EXPECT_EQ(project.System().ThreadsCount(), 8);
    EXPECT_EQ(project.System().ThreadsPriority(), tpNormal);
    EXPECT_TRUE(project.TagsRecognition().TagsSensibility().Contains(eptRedirect));
    EXPECT_TRUE(project.TagsRecognition().TagsSensibility().Contains(eptAnchor));
    EXPECT_EQ(project.DirectoryRules().DirectoryRules(), edrOnlyStartingDirectory);
    EXPECT_FALSE(project.DirectoryRules().Enabled());
    // Samples from each filter; the full lists are already covered by the byte comparison.
    EXPECT_GE(project.FilterTextFiles().FileExtensions().IndexOfChecked("html"), 0);
    EXPECT_GE(project.FilterTextFiles().FileExtensions().IndexOfChecked("css"), 0);
    EXPECT_GE(project.FilterImagesFiles().FileExtensions().IndexOfChecked("webp"), 0);
    EXPECT_GE(project.FilterVideoFiles().FileExtensions().IndexOfChecked("mp4"), 0);
    EXPECT_GE(project.FilterAudioFiles().FileExtensions().IndexOfChecked("mp3"), 0);
    EXPECT_GE(project.FilterArchiveFiles().FileExtensions().IndexOfChecked("zip"), 0);
    EXPECT_EQ(project.FilterImagesFiles().FileLocation(), fflAySite);
    EXPECT_EQ(project.Passwords().NewPassAction(), eaPrompt);
}

}  // namespace
}  // namespace tessarine
