/*
 * Drives the picture tab, its thumbnail list, the filter dialogs and the viewer window over a
 * small generated site. TGallerySite serves the pictures and keeps their sizes and bytes, so
 * expectations come from the same records the crawl fetched. The PictureBrowserTest suite crawls
 * the site once and shares that project between its tests; the dialog tests need no crawl, and the
 * window test crawls again in a project of its own. Loading is asynchronous: a test sets source,
 * folder and shown state, turns the loop with WaitOnLoop until the list is no longer busy, and
 * only then looks at the rows.
 */
#include "shell/picture_browser.h"

#include <QBuffer>
#include <QComboBox>
#include <QImageWriter>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <filesystem>
#include <map>

#include "foundation/image_kind.h"
#include "foundation/url_functions.h"
#include "options/default_template.h"
#include "project/project.h"
#include "shell/image_filter_forms.h"
#include "shell/image_list.h"
#include "shell/message_dialog.h"
#include "shell/project_form.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "shell/tree_updater.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"
#include "viewer/picture_view.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TTempDir;
using testing::WaitOnLoop;

// Used both to build the gallery and to check the counts. The count label is compared with a
// literal "300" in the first test, so a change here needs one there too.
constexpr int kGalleryPictures = 300;

// One served picture and what the test knows of it.
struct TServedPicture {
    // Site path with its query, if it has one. It is both the route on the server and, through
    // TGallerySite::Folder(), the link expected in the list.
    std::string Path;
    std::string ContentType;
    // The encoded body exactly as served. Stored sizes, the size filter and saved files are
    // compared with it.
    std::string Bytes;
    int Width = 0;
    int Height = 0;
    std::string Format;  // as a stored picture names it
};

// Encodes in memory. QBuffer writes straight into `bytes`, so the array is complete once write()
// returns, though the buffer is still open.
std::string Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes.toStdString();
}

// The site: /gallery/ with 300 pictures of many sizes (every fourth a JPEG,
// every tenth noisy and so larger), /other/ with three PNGs, a picture
// behind a script URL and a text file.
class TGallerySite {
public:
    // Builds both folder pages while the pictures are generated, then registers one route for each
    // entry in Pictures. The list ends up with 304 entries: 300 in the gallery, three PNGs and the
    // script picture.
    TGallerySite() {
        std::string gallery = "<html><body>";
        for (int i = 0; i < kGalleryPictures; ++i) {
            // True for i = 3, 7, ... 299, which gives 75 JPEGs and 225 PNGs.
            const bool jpeg = i % 4 == 3;
            TServedPicture picture;
            // Widths run from 16 to 135 and heights from 12 to 101, so the limits of 60 and 70 in
            // the filter test fall inside the ranges. Picture 20, for example, gets 16 + 140 % 120
            // = 36 by 12 + 220 % 90 = 52.
            picture.Width = 16 + (i * 7) % 120;
            picture.Height = 12 + (i * 11) % 90;
            QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
            image.fill(qRgb((i * 37) % 256, (i * 91) % 256, (i * 53) % 256));
            // These indexes are even and the JPEG ones are odd, so the noise goes into PNGs only.
            // Being lossless they keep all of it, and their bodies grow far beyond those of the
            // flat pictures.
            if (i % 10 == 0) {
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * y * 31 + i) % 256, (x * 17) % 256, y));
                }
            }
            char name[32];
            // Three digits are enough for indexes up to 299, as in "p007.jpg". The pages use the
            // bare name, which resolves against the folder's URL.
            std::snprintf(name, sizeof name, "p%03d.%s", i, jpeg ? "jpg" : "png");
            picture.Path = std::string("/gallery/") + name;
            picture.ContentType = jpeg ? "image/jpeg" : "image/png";
            picture.Format = jpeg ? "jpeg" : "png";
            picture.Bytes = Encode(image, jpeg ? "jpeg" : "png");
            gallery += std::string("<img src=\"") + name + "\">";
            Pictures.push_back(picture);
        }
        Server.Route("/gallery/", TFixtureResponse::Html(gallery + "</body></html>"));
        std::string other = "<html><body><a href=\"notes.txt\">notes</a><img src=\"show.php?id=1\">";
        for (int i = 0; i < 3; ++i) {
            const std::string name = "o" + std::to_string(i) + ".png";
            TServedPicture picture{"/other/" + name, "image/png", Encode(QImage(40, 30, QImage::Format_RGB32), "png"), 40, 30, "png"};
            other += "<img src=\"" + name + "\">";
            Pictures.push_back(picture);
        }
        QImage script(50, 20, QImage::Format_RGB32);
        script.fill(Qt::darkGreen);
        // The path keeps its query and has no image extension, so only the content type tells that
        // this is a picture.
        Pictures.push_back({"/other/show.php?id=1", "image/png", Encode(script, "png"), 50, 20, "png"});
        Server.Route("/other/", TFixtureResponse::Html(other + "</body></html>"));
        Server.Route("/other/notes.txt", TFixtureResponse::Text("text/plain", "just text"));
        // Text() takes the content type and the body as given, so it serves the binary pictures as
        // well as notes.txt.
        for (const TServedPicture& picture : Pictures) {
            Server.Route(picture.Path, TFixtureResponse::Text(picture.ContentType, picture.Bytes));
        }
        // The crawl starts here and reaches both folders through relative links.
        Server.Route("/index.html", TFixtureResponse::Html("<html><body><a href=\"gallery/\">gallery</a> "
                                                            "<a href=\"other/\">other</a></body></html>"));
    }
    // Takes picture paths as well as folders. The result is compared with the links of list rows,
    // so it has to be normalised in the same way as they are.
    std::string Folder(const std::string& path) const { return NormalizeURL(Server.URL(path)); }
    std::string StartURL() const { return Server.URL("/index.html"); }

    TFixtureServer Server;
    std::vector<TServedPicture> Pictures;
};

// Sets up a crawl of the test site. The template values go in first, because applied later they
// could overwrite the settings made below.
void Configure(TOvelDownload& engine, const std::string& start) {
    engine.ChangeSettings([&](TProjectSettings& s) {
        ApplyDefaultTemplateValues(s);
        s.General().SetProjectName("Gallery");
        s.General().SetBaseURL({start});
        // A picture is two links away from the start page (index, folder page, picture), and the
        // limit has to leave room for that.
        s.General().SetLevelLimit(3);
        s.System().SetThreadsCount(8);
        s.System().SetFetchesPerTick(0);
        s.System().SetRetriesOnFailed(0);
        s.System().SetConnectionTimeout(30);
        // The extensions that occur in the site's picture URLs; php is there for show.php?id=1.
        for (const char* e : {"png", "jpg", "php"}) s.FilterImagesFiles().FileExtensions().Add(e);
    });
}

// The gallery crawled once for all tests of the suite.
class PictureBrowserTest : public ::testing::Test {
protected:
    // The order of the members matters. Project is built from Loop and Cache and so comes last; on
    // destruction it goes first, while the loop, the server and the cache folder still exist.
    struct TShared {
        TQtMainLoop Loop;
        TGallerySite Site;
        TTempDir Cache;
        TOvelProject Project{Loop, Cache.Path().string()};
    };
    // Crawls the site and waits for the end. ASSERT_TRUE only leaves this function: after a
    // timeout Shared is still set, and it is the count check in SetUp that stops the tests from
    // running on a partial crawl.
    static void SetUpTestSuite() {
        Shared = std::make_unique<TShared>();
        TOvelDownload& engine = Shared->Project.Engine();
        Configure(engine, Shared->Site.StartURL());
        engine.Start();
        ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady; }, 120s));
        // The engine being ready does not stand for the document's own jobs being done, so these
        // are waited for separately before a test reads bodies.
        Shared->Project.Document().WaitForJobs();
    }
    // Takes the project, server and loop down at the end of the suite instead of leaving them to
    // static destruction after main.
    static void TearDownTestSuite() { Shared.reset(); }
    static inline std::unique_ptr<TShared> Shared;

    void SetUp() override {
        ASSERT_NE(Shared, nullptr);
        // 300 gallery pictures, three PNGs and the script picture. It is a lower bound because the
        // site also has pages and a text file.
        ASSERT_GE(Shared->Project.Engine().Ready().Count(), kGalleryPictures + 4);
    }

    // Pictures of a folder (as the test served them) that pass `accepts`.
    static int Expected(const std::string& folder, const std::function<bool(const TServedPicture&)>& accepts) {
        // `folder` is a site path such as "/gallery/", not a full URL. rfind with position 0 can
        // match only at the start, which makes it a prefix test.
        int count = 0;
        for (const TServedPicture& picture : Shared->Site.Pictures) {
            if (picture.Path.rfind(folder, 0) == 0 && accepts(picture)) ++count;
        }
        return count;
    }

    // The tests wait on this directly after SetFolder or SetShown, with no turn of the loop
    // between, so the list has to be busy from that call on. Otherwise the wait would end at once
    // on an empty or old list.
    static bool Loaded(TOvelImageList& list) { return !list.Busy(); }
};

// A document that counts the bodies read through it.
class TCountingDocument final : public IOvelDocument {
public:
    // Only borrows `inner`, which has to outlive this object and each list that reads through it.
    explicit TCountingDocument(IOvelDocument& inner) : Inner_(inner) {}
    // Atomic, so LoadContent may run on another thread while the test reads the number.
    std::atomic<int> Loads{0};
    // Hands out what the inner document returns, so calls made through such an interface do not
    // pass the counter.
    void* QueryInterface(const TGUID& iid) override { return Inner_.QueryInterface(iid); }
    void DeleteLink(std::string_view url) override { Inner_.DeleteLink(url); }
    int32_t ReadInteger(std::string_view url, std::string_view key) override { return Inner_.ReadInteger(url, key); }
    double ReadFloat(std::string_view url, std::string_view key) override { return Inner_.ReadFloat(url, key); }
    uint8_t GetStatus(std::string_view url) override { return Inner_.GetStatus(url); }
    void ReadString(std::string_view url, std::string_view key, std::string& value) override {
        Inner_.ReadString(url, key, value);
    }
    TDocResult LoadContent(std::string_view url, std::string& content) override {
        // Counted before the read, so a read that fails counts too.
        ++Loads;
        return Inner_.LoadContent(url, content);
    }
    // The writing calls below do nothing, so what a list writes through them cannot reach the
    // document that the suite's tests share.
    void WriteInteger(std::string_view, std::string_view, int32_t) override {}
    void WriteFloat(std::string_view, std::string_view, double) override {}
    void SetStatus(std::string_view, uint8_t) override {}
    void WriteString(std::string_view, std::string_view, std::string_view) override {}
    void SaveContent(std::string_view, std::string_view) override {}
    // The saving calls report failure, since nothing is written.
    bool Save(bool) override { return false; }
    bool SaveAs(bool) override { return false; }
    bool SaveAsTemplate(const std::string&) override { return false; }
    void ApplyTemplate(const std::string&) override {}

private:
    IOvelDocument& Inner_;
};

// Loads the gallery while a second timer runs on the same loop, and records at each gauge step how
// many turns that timer has had. Afterwards every row is compared with the picture that was
// served.
TEST_F(PictureBrowserTest, ThreeHundredThumbnailsArriveWhileTheLoopKeepsTurning) {
    TPictureBrowser browser(Shared->Loop, nullptr);
    browser.resize(900, 600);
    // Showing the widget does not start a load. That takes SetShown(true) further down, so source
    // and folder can be set first and the label checked while it still reads 0.
    browser.show();
    browser.SetSource(&Shared->Project.Engine().Ready(), &Shared->Project.Document());
    browser.SetFolder(Shared->Site.Folder("/gallery/"));
    // Nothing loads while the tab is hidden.
    EXPECT_EQ(browser.CountLabel()->text(), QStringLiteral("  0 pictures"));
    // Other work on the loop: its turns and the longest wait between two.
    int ticks = 0;
    // Set before SetShown, so time spent inside that call falls into the first measured interval.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++ticks;
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    // With interval 0 the timer fires whenever the event loop comes round, so `ticks` grows only
    // while the load gives control back.
    other.start(0);
    std::vector<int> gauge;
    std::vector<int> ticksAtGauge;
    // Connected before the load starts, so that the gauge's first step is recorded as well.
    QObject::connect(browser.Gauge(), &QProgressBar::valueChanged, [&](int value) {
        gauge.push_back(value);
        ticksAtGauge.push_back(ticks);
    });
    // Starts the load. The label and the gauge have to change within this call, as they are
    // checked before the loop turns again.
    browser.SetShown(true);
    EXPECT_EQ(browser.CountLabel()->text(), QStringLiteral("  Loading ..."));
    EXPECT_TRUE(browser.Gauge()->isVisibleTo(&browser));
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(browser.List()); }, 120s));
    other.stop();
    EXPECT_EQ(browser.List().Count(), kGalleryPictures);
    EXPECT_EQ(browser.CountLabel()->text(), QStringLiteral("  300 pictures"));
    // isVisibleTo asks about the gauge relative to the browser, so the answer does not depend on
    // the window really being on a screen.
    EXPECT_FALSE(browser.Gauge()->isVisibleTo(&browser));
    // The loop ran other work between the gauge's steps (how many turns depends on the machine's speed,
    // so the test asks only that the load was not one long blocking call), and the gauge climbed.
    ASSERT_FALSE(ticksAtGauge.empty());
    // Each entry is the turn count at one gauge step. Had the whole load run in one call, the
    // first and the last entry would be equal.
    EXPECT_GT(ticksAtGauge.back(), ticksAtGauge.front());
    // The longest wait is printed for information only; no check depends on it.
    std::cerr << "loop turns during the load: " << ticks << ", longest wait "
              << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms\n";
    ASSERT_GT(gauge.size(), 10u);
    // The handler is still connected when the load ends, so a gauge that jumped back to a lower
    // value at that point would also fail here.
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    // The rows say what the pictures are.
    std::map<std::string, const TServedPicture*> served;
    // Indexed by the full link. The pointers stay valid because Pictures does not change after the
    // site is built. at() below throws for a row whose link was never served, which fails the
    // test.
    for (const TServedPicture& picture : Shared->Site.Pictures) served[Shared->Site.Folder(picture.Path)] = &picture;
    for (int row = 0; row < browser.List().Count(); ++row) {
        const TOvelThumbImage& item = browser.List().Item(row);
        const TServedPicture& picture = *served.at(item.Link);
        EXPECT_EQ(item.Width, picture.Width) << item.Link;
        EXPECT_EQ(item.Height, picture.Height) << item.Link;
        EXPECT_EQ(item.StoredSize, static_cast<int64_t>(picture.Bytes.size())) << item.Link;
        const std::string type = picture.Format == "png" ? "PNG" : "JPEG";
        // Width, height, stored format and type name. Picture 20 gives "36 X 52 png (PNG)",
        // picture 3 gives "37 X 45 jpeg (JPEG)".
        EXPECT_EQ(item.Caption, std::to_string(picture.Width) + " X " + std::to_string(picture.Height) + " " +
                                    picture.Format + " (" + type + ")");
    }
}

// Checks the thumbnail cache from both sides: a small bound is never exceeded during a long load,
// and a cache with enough room saves reading the bodies again.
TEST_F(PictureBrowserTest, TheCacheStaysWithinItsBoundAndSparesTheDocumentOnReturn) {
    TCountingDocument document(Shared->Project.Document());
    // 614400 bytes. A thumbnail of 128 x 96 x 4 takes 49152, so twelve of that size fit and the
    // thirteenth does not.
    const int64_t bound = 600 * 1024;
    TOvelImageList list(Shared->Loop, nullptr, bound);
    list.SetSource(&Shared->Project.Engine().Ready(), &document);
    list.SetShown(true);
    list.SetFolder(Shared->Site.Folder("/gallery/"));
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(list); }, 120s));
    EXPECT_EQ(list.Count(), kGalleryPictures);
    // 300 thumbnails of 128 x 96 x 4 bytes would take 14.7 MB.
    EXPECT_LE(list.Cache().PeakBytes(), bound);
    EXPECT_GT(list.Cache().Count(), 0u);
    EXPECT_LT(list.Cache().Count(), static_cast<size_t>(kGalleryPictures));

    // With room for everything, coming back reads no picture again.
    TOvelImageList roomy(Shared->Loop);
    roomy.SetSource(&Shared->Project.Engine().Ready(), &document);
    roomy.SetShown(true);
    roomy.SetFolder(Shared->Site.Folder("/other/"));
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(roomy); }, 60s));
    // The three PNGs and the script picture; the folder's page and notes.txt are not rows.
    EXPECT_EQ(roomy.Count(), 4);
    // The counter is shared with the first list and already holds the reads of "/other/", so only
    // the difference from here on is checked.
    const int reads = document.Loads.load();
    roomy.SetFolder(Shared->Site.Folder("/gallery/"));
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(roomy); }, 120s));
    roomy.SetFolder(Shared->Site.Folder("/other/"));
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(roomy); }, 60s));
    EXPECT_EQ(roomy.Count(), 4);
    // Had the return to "/other/" read its four pictures again, the difference would be 304.
    EXPECT_EQ(document.Loads.load() - reads, kGalleryPictures);  // the gallery once, "other" from the cache
}

// Replaces a folder whose load has just begun and checks that neither rows nor an end notice of
// the first load come through.
TEST_F(PictureBrowserTest, SwitchingFoldersCancelsTheOldWork) {
    TCountingDocument document(Shared->Project.Document());
    TOvelImageList list(Shared->Loop);
    list.SetSource(&Shared->Project.Engine().Ready(), &document);
    list.SetShown(true);
    int ends = 0;
    list.OnLoadEnd = [&] { ++ends; };
    list.SetFolder(Shared->Site.Folder("/gallery/"));
    // Follows with no turn of the loop between, so the gallery's load is dropped before the loop
    // could deliver any of its results.
    list.SetFolder(Shared->Site.Folder("/other/"));
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(list); }, 60s));
    // Let anything still queued arrive: a row of the old folder must not.
    const uint64_t before = Shared->Loop.TasksRun();
    ASSERT_TRUE(WaitOnLoop([&] { return Shared->Loop.TasksRun() == before || ends >= 1; }, 5s));
    EXPECT_EQ(list.Count(), 4);
    for (int row = 0; row < list.Count(); ++row) EXPECT_NE(list.Item(row).Link.find("/other/"), std::string::npos);
    // One end for two SetFolder calls: the cancelled load must not report one.
    EXPECT_EQ(ends, 1);
    // The gallery's run stopped long before its 300 pictures.
    EXPECT_LT(document.Loads.load(), kGalleryPictures);
    // A picture behind a script URL with an image content type is listed;
    // the text file is not.
    bool script = false;
    for (int row = 0; row < list.Count(); ++row) script = script || list.Item(row).Link.find("show.php") != std::string::npos;
    EXPECT_TRUE(script);
}

// Puts five filters into the browser, picks each through the combo box and compares the row count
// with the number of served pictures that pass the same condition.
TEST_F(PictureBrowserTest, FiltersNarrowTheList) {
    TOvelImageViewer settings;
    // Each filter starts from the defaults and gets one condition, so a wrong count points to that
    // condition.
    const auto add = [&](const char* name, const std::function<void(TImageFilter&)>& set) {
        TImageFilter filter;
        filter.Name = name;
        set(filter);
        settings.ImageFilters.push_back(filter);
    };
    add("narrow", [](TImageFilter& f) { f.FileWidthSmaller = true, f.FileWidthSmallerValue = 60; });
    add("tall", [](TImageFilter& f) { f.FileHeightLarger = true, f.FileHeightLargerValue = 70; });
    // The type list has an effect only with AllImagesTypes off. It is cleared first so that a
    // single type remains, and the rows must then match the pictures stored as "jpeg".
    add("jpeg only", [](TImageFilter& f) { f.AllImagesTypes = false, f.ImageTypes.fill(false), f.ImageTypes[20] = true; });
    // The value is in whole kilobytes, and the comparison is strict after integer division. A body
    // of 2047 bytes gives 1 and is left out, one of 2048 gives 2 and stays.
    add("over 1 Kb", [](TImageFilter& f) { f.FileSizeLarger = true, f.FileSizeLargerValue = 1; });
    // No type chosen means no picture, not every picture.
    add("no type", [](TImageFilter& f) { f.AllImagesTypes = false, f.ImageTypes.fill(false); });
    TPictureBrowser browser(Shared->Loop, nullptr);
    browser.Settings() = settings;
    browser.SetSource(&Shared->Project.Engine().Ready(), &Shared->Project.Document());
    browser.SetFolder(Shared->Site.Folder("/gallery/"));
    browser.SetShown(true);
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(browser.List()); }, 120s));
    // Parallel to the filters added above: entry f is the condition of filter f, so the two lists
    // must keep the same order. The limits are strict, so a width of 60 is not narrow and a height
    // of 70 is not tall.
    const std::function<bool(const TServedPicture&)> expected[] = {
        [](const TServedPicture& p) { return p.Width < 60; },
        [](const TServedPicture& p) { return p.Height > 70; },
        [](const TServedPicture& p) { return p.Format == "jpeg"; },
        [](const TServedPicture& p) { return p.Bytes.size() / 1024 > 1; },
        [](const TServedPicture&) { return false; },
    };
    QComboBox* box = browser.FilterBox();
    for (int f = 0; f < 5; ++f) {
        // Dropping the box down turns the filter off and lists the filters.
        box->showPopup();
        box->hidePopup();
        EXPECT_EQ(browser.List().Filter(), -1);
        ASSERT_EQ(box->count(), 5);
        EXPECT_EQ(box->itemText(f), QString::fromStdString(settings.ImageFilters[static_cast<size_t>(f)].Name));
        box->setCurrentIndex(f);
        // setCurrentIndex does not emit activated(), which Qt sends only for a choice made by the
        // user, so the test sends it itself.
        emit box->activated(f);
        ASSERT_TRUE(WaitOnLoop([&] { return Loaded(browser.List()); }, 120s));
        const int want = Expected("/gallery/", expected[f]);
        EXPECT_EQ(browser.List().Count(), want) << settings.ImageFilters[static_cast<size_t>(f)].Name;
        EXPECT_EQ(browser.CountLabel()->text(), QStringLiteral("  %1 pictures").arg(want));
    }
    // Keeps the comparison above from passing on nothing: the site must hold narrow pictures as
    // well as others, and some above the size limit.
    EXPECT_GT(Expected("/gallery/", expected[0]), 0);
    EXPECT_LT(Expected("/gallery/", expected[0]), kGalleryPictures);
    EXPECT_GT(Expected("/gallery/", expected[3]), 0);
}

// Walks through the small folder with the stepping actions, then tries the preview, the saving
// actions, the wallpaper styles and a missing viewer library. Dialogs are replaced by hooks that
// record or answer.
TEST_F(PictureBrowserTest, SteppingPreviewAndSaving) {
    TPictureBrowser browser(Shared->Loop, nullptr);
    browser.resize(900, 600);
    browser.show();
    browser.SetSource(&Shared->Project.Engine().Ready(), &Shared->Project.Document());
    browser.SetFolder(Shared->Site.Folder("/other/"));
    browser.SetShown(true);
    ASSERT_TRUE(WaitOnLoop([&] { return Loaded(browser.List()); }, 60s));
    TOvelImageList& list = browser.List();
    ASSERT_EQ(list.Count(), 4);
    EXPECT_FALSE(browser.Action("SaveCurrent")->isEnabled());
    // Prior and Next without a selection, Prior on the first and Next on
    // the last change nothing.
    browser.Next();
    EXPECT_TRUE(list.SelectedRows().empty());
    browser.First();
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});
    browser.Prior();
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});
    browser.Next();
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{1});
    browser.Last();
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{3});
    browser.Next();
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{3});
    // The preview shows the selected picture.
    EXPECT_EQ(browser.ShownLink(), list.Item(3).Link);
    // The loop has not turned since the selection changed, so the preview has to be filled by the
    // time the stepping call returns.
    EXPECT_TRUE(browser.Preview().HasImage());
    EXPECT_EQ(browser.Preview().Image().width(), list.Item(3).Width);
    EXPECT_TRUE(browser.Action("SaveCurrent")->isEnabled());
    browser.Action("ZoomMore")->trigger();
    // Read after one step up, so the check compares two neighbouring steps and does not depend on
    // the percentage the preview started with.
    const int zoomed = browser.Preview().ZoomPercent();
    browser.Action("ZoomLess")->trigger();
    EXPECT_EQ(browser.Preview().ZoomPercent(), zoomed - 10);
    browser.Action("FitWidth")->trigger();
    EXPECT_EQ(browser.Preview().ZoomMode(), zmFitWidth);

    std::vector<std::string> said;
    // The answer to every message. With mrNo the question about overwriting is declined, so the
    // second save to the same path returns false.
    int answer = mrNo;
    browser.Message = [&](const std::string& text, int, const std::string&, bool) {
        said.push_back(text);
        return answer;
    };
    TTempDir folder;
    const QString png = QString::fromStdString((folder / "shown.png").string());
    ASSERT_TRUE(browser.SaveShownTo(png));
    EXPECT_EQ(QImage(png).size(), browser.Preview().Image().size());
    EXPECT_FALSE(browser.SaveShownTo(QString::fromStdString((folder / "noext").string())));
    EXPECT_EQ(said.back(), "An extension must be specifed to indicate\r the file format.");
    EXPECT_FALSE(browser.SaveShownTo(png));
    EXPECT_EQ(said.back(), "File " + png.toStdString() + " exists.\r Overwrite ?");

    // Three selected: a folder is asked for and each stored body is written
    // unchanged under its URL's file name.
    browser.ChooseFolder = [&](const QString& title) {
        EXPECT_EQ(title, QStringLiteral("Choose destination folder"));
        return QString::fromStdString(folder.Path().string());
    };
    // SelectOnly drops the earlier selection of row 3; the next two calls add to it, leaving rows
    // 0 to 2.
    list.SelectOnly(0);
    list.SetRowSelected(1, true);
    list.SetRowSelected(2, true);
    browser.Action("SaveSelected")->trigger();
    EXPECT_EQ(said.back(), "Tessarine saved selected images in the specified location");
    for (int row = 0; row < 3; ++row) {
        // The query is cut off before the name is taken, so /other/show.php?id=1 is expected as
        // "show.php".
        const std::string name = FileNameOf(StripQueryAndFragment(list.Item(row).Link));
        std::string served;
        // Finds the served body by its normalised link. Without a match `served` stays empty and
        // the comparison with the written file fails.
        for (const TServedPicture& picture : Shared->Site.Pictures) {
            if (Shared->Site.Folder(picture.Path) == list.Item(row).Link) served = picture.Bytes;
        }
        EXPECT_EQ(testing::ReadFileBytes(folder / name), served) << name;
    }
    // Cancel in the folder dialog writes nothing.
    browser.ChooseFolder = [](const QString&) { return QString(); };
    const size_t before = said.size();
    browser.Action("SaveAll")->trigger();
    // Cancelling also stays silent: the notice about saved images must not appear.
    EXPECT_EQ(said.size(), before);
    // Wallpaper styles: "Wallpaper" and "Tiled" 0, "Centered" 1, "Stretch" 2.
    std::vector<int> styles;
    // Receives the style in place of the desktop, so triggering the actions records numbers only.
    // They arrive in the order of the names below.
    browser.SetWallpaperStyle = [&](int style) { styles.push_back(style); };
    for (const char* name : {"Wallpaper", "WallpaperTiled", "WallpaperCentered", "WallpaperStretch"}) {
        browser.Action(name)->trigger();
    }
    EXPECT_EQ(styles, (std::vector<int>{0, 0, 1, 2}));
    // Without the viewer library the program says so.
    TTempDir empty;
    // An empty folder holds no library, so loading it fails and the message names the file.
    browser.LibraryFolder = empty.Path().string();
    browser.Action("Viewer")->trigger();
    EXPECT_NE(said.back().find("libglimmet.so could not be loaded"), std::string::npos) << said.back();
}

// Works on a dialog that is never shown: the switches enable their fields, and Value() returns
// both the edits and what was left alone.
TEST(ImageFilterForms, TheFilterDialogEnablesItsFieldsAndGivesTheFilterBack) {
    TImageFilter filter;
    filter.Name = "Mine";
    filter.FileWidthLarger = true;
    filter.FileWidthLargerValue = 300;
    TImageFilterForm form(filter);
    EXPECT_EQ(form.NameEdit()->text(), QStringLiteral("Mine"));
    // Field 3 belongs to the larger width, which the filter has switched on; field 0 belongs to
    // the smaller file size, which it has not. The flags in the result below show which is which.
    EXPECT_TRUE(form.ValueField(3)->isEnabled());
    EXPECT_FALSE(form.ValueField(0)->isEnabled());
    form.Switch(0)->setChecked(true);
    EXPECT_TRUE(form.ValueField(0)->isEnabled());
    form.ValueField(0)->setValue(25);
    EXPECT_FALSE(form.DateField(true)->isEnabled());
    form.DateSwitch(true)->setChecked(true);
    EXPECT_TRUE(form.DateField(true)->isEnabled());
    // The type boxes count only without "all types".
    EXPECT_FALSE(form.TypeBox(15)->isEnabled());
    form.AllTypes()->setChecked(false);
    EXPECT_TRUE(form.TypeBox(15)->isEnabled());
    EXPECT_EQ(form.TypeBox(17), nullptr);  // no extension has that number
    form.UncheckAll()->click();
    form.TypeBox(15)->setChecked(true);
    TImageFilter value = form.Value();
    EXPECT_TRUE(value.FileSizeSmaller);
    EXPECT_EQ(value.FileSizeSmallerValue, 25);
    EXPECT_TRUE(value.FileWidthLarger);
    EXPECT_EQ(value.FileWidthLargerValue, 300);
    EXPECT_TRUE(value.ImageNewer);
    EXPECT_FALSE(value.AllImagesTypes);
    // Type 15 was checked by hand after everything was cleared. Type 17 has no box that could
    // clear it and is expected to be on.
    for (int t = 0; t < kImageTypeCount; ++t) EXPECT_EQ(value.ImageTypes[size_t(t)], t == 15 || t == 17) << t;
    form.CheckAll()->click();
    value = form.Value();
    for (int t = 0; t < kImageTypeCount; ++t) EXPECT_TRUE(value.ImageTypes[size_t(t)]) << t;
}

// Follows a list of three filters through move, add, change and remove, and checks that sliders
// and preview agree with the resulting thumbnail size.
TEST(ImageFilterForms, TheSettingsDialogEditsTheListAndTheThumbnails) {
    TOvelImageViewer settings;
    settings.Thumbnails.Width = 128;
    for (const char* name : {"one", "two", "three"}) {
        TImageFilter filter;
        filter.Name = name;
        settings.ImageFilters.push_back(filter);
    }
    TImageFiltersSettingsForm form(settings);
    // The size sliders count in tens: 128 / 10 gives 12. The way back is 12 x 10, so the width
    // comes out as 120 below although its slider is never moved.
    EXPECT_EQ(form.WidthSlider()->value(), 12);
    QListWidget* list = form.FilterList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(form.UpButton()->isEnabled());
    EXPECT_TRUE(form.DownButton()->isEnabled());
    EXPECT_TRUE(form.QuickInfo()->toPlainText().contains(QStringLiteral("Name: one")));
    // Moves "one" below "two", and the selection goes with it. The order is now two, one, three.
    form.DownButton()->click();
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("one"));
    EXPECT_FALSE(form.DownButton()->isEnabled() && list->currentRow() == 2);
    // Add and change go through the filter dialog; Cancel keeps things.
    bool ok = true;
    // Stands in for the filter dialog. It changes the name even when it returns false, so a
    // cancelled edit has to be thrown away by the form.
    form.EditFilter = [&](TImageFilter& filter) {
        filter.Name = "edited";
        return ok;
    };
    // The new filter goes to the end and becomes current: two, one, three, edited.
    form.AddButton()->click();
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 3);
    ok = false;
    form.ChangeButton()->click();
    EXPECT_EQ(list->count(), 4);
    // "two" is now the first row and gets renamed, so two rows are called "edited". Removing the
    // first one later leaves one, three, edited, which is the order checked at the end.
    list->setCurrentRow(0);
    ok = true;
    form.ChangeButton()->click();
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("edited"));
    bool confirm = false;
    form.ConfirmRemove = [&] { return confirm; };
    form.RemoveButton()->click();
    EXPECT_EQ(list->count(), 4);
    confirm = true;
    form.RemoveButton()->click();
    EXPECT_EQ(list->count(), 3);
    form.HeightSlider()->setValue(8);
    form.BorderSlider()->setValue(3);
    form.StretchBox()->setChecked(true);
    const TOvelImageViewer value = form.Value();
    EXPECT_EQ(value.Thumbnails.Width, 120);
    EXPECT_EQ(value.Thumbnails.Height, 80);
    EXPECT_EQ(value.Thumbnails.ThumbBorder, 3);
    EXPECT_TRUE(value.Thumbnails.StretchSmall);
    ASSERT_EQ(value.ImageFilters.size(), 3u);
    EXPECT_EQ(value.ImageFilters[0].Name, "one");
    EXPECT_EQ(value.ImageFilters[1].Name, "three");
    EXPECT_EQ(value.ImageFilters[2].Name, "edited");
    ASSERT_NE(form.Preview()->pixmap().size(), QSize(0, 0));
    // The preview is drawn at the size the sliders stand for: 12 and 8 give 120 x 80.
    EXPECT_EQ(form.Preview()->pixmap().size(), QSize(120, 80));
}

}  // namespace
}  // namespace tessarine

namespace tessarine {
namespace {

// The tab inside a project window: the site tree chooses the folder, the
// tab loads once it is shown, and the viewer opens from the program's
// folder. With TESSARINE_SCREENSHOT_DIR set (under a real display) the tab
// and the viewer are saved as pictures there.
TEST(PictureBrowserWindow, TheTabFollowsTheSiteTreeAndOpensTheViewer) {
    // The loop, options and cache folder are declared before the form and so outlive it; the form
    // reaches them through pointers and paths in `services`.
    TQtMainLoop loop;
    TGallerySite site;
    TTempDir config;
    TTempDir cache;
    TOvelOptions options(&loop, config.Path().string());
    TProjectServices services;
    services.Loop = &loop;
    services.Options = &options;
    services.CacheFolder = cache.Path().string();
    TWWWDocForm form(services);
    form.resize(1200, 800);
    form.show();
    Configure(form.Engine(), site.StartURL());
    form.Engine().Start();
    ASSERT_TRUE(WaitOnLoop([&] { return form.Engine().State() == edsReady; }, 120s));
    form.Doc().WaitForJobs();
    // The tree is filled after the crawl in jobs of its own. LocateInTree needs the folders to be
    // there, so the updater has to be idle with nothing pending.
    ASSERT_TRUE(WaitOnLoop([&] { return form.AllTreeUpdater().Idle() && form.AllTreeUpdater().PendingJobs() == 0; }));

    TPictureBrowser& pictures = form.Pictures();
    form.LocateInTree(site.Folder("/gallery/"));
    EXPECT_EQ(pictures.List().Folder(), site.Folder("/gallery/"));
    EXPECT_EQ(pictures.List().Count(), 0);  // the tab is not shown yet
    form.BrowseTabs()->setCurrentWidget(&pictures);
    // The count is part of the condition because a list that has not begun to load is not busy
    // either.
    ASSERT_TRUE(WaitOnLoop([&] { return !pictures.List().Busy() && pictures.List().Count() == kGalleryPictures; }, 120s));
    // A file chosen in the tree stands for its folder.
    form.LocateInTree(site.Folder("/other/o1.png"));
    // Waiting for four rows also keeps the gallery's old rows from ending the wait too early.
    ASSERT_TRUE(WaitOnLoop([&] { return !pictures.List().Busy() && pictures.List().Count() == 4; }, 60s));
    form.LocateInTree(site.Folder("/gallery/"));
    ASSERT_TRUE(WaitOnLoop([&] { return !pictures.List().Busy() && pictures.List().Count() == kGalleryPictures; }, 120s));
    // Row 20 stays selected to the end; its link is what the viewer's title is compared with.
    pictures.List().SelectOnly(20);
    EXPECT_TRUE(pictures.Preview().HasImage());

    const QString shots = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
    // Saves a picture of a window, or does nothing when the variable is not set, so callers
    // outside the block below need not check first.
    const auto shoot = [&](QWidget& window, const QString& name) {
        if (shots.isEmpty()) return;
        // Whatever is still to be laid out and painted, first.
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        QScreen* screen = window.screen();
        const QRect frame = window.frameGeometry();
        // Under X11 the picture is taken from the screen and includes the window's frame. On other
        // platforms grab() paints the widget itself, without a frame.
        const QPixmap shot = screen != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
                                 ? screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                 : window.grab();
        EXPECT_TRUE(shot.save(shots + QLatin1Char('/') + name, "PNG"));
    };
    if (!shots.isEmpty()) {
        // The viewer fills its window with the picture and starts in select mode.
        options.ImageViewer().ImageSize = vzFullPage;
        options.ImageViewer().ImageCursor = vmSelect;
        form.TreeDock()->show();
        pictures.Preview().SetZoomMode(zmFitToPage);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        shoot(form, QStringLiteral("browse-images-tab.png"));
        pictures.Action("ViewDetails")->trigger();
        shoot(form, QStringLiteral("browse-images-details.png"));
        pictures.Action("ViewThumbnails")->trigger();
        // The two filter dialogs, with a filter in the list.
        TImageFilter filter;
        filter.Name = "Large JPEG pictures";
        filter.FileSizeLarger = true;
        filter.FileSizeLargerValue = 20;
        filter.FileWidthLarger = true;
        filter.FileWidthLargerValue = 640;
        filter.AllImagesTypes = false;
        options.ImageViewer().ImageFilters = {filter};
        TImageFiltersSettingsForm settingsForm(options.ImageViewer(), &form);
        settingsForm.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&settingsForm));
        shoot(settingsForm, QStringLiteral("image-filters-settings.png"));
        settingsForm.hide();
        TImageFilterForm filterForm(filter, &form);
        filterForm.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&filterForm));
        shoot(filterForm, QStringLiteral("image-filter.png"));
        filterForm.hide();
    }

    // The viewer: loaded from the program's folder, shows the selected
    // picture, and is closed here once it is up.
    QString title;
    bool edited = false;
    QTimer closer;
    // The title is checked right after the viewer action returns, so this timer has to fire while
    // that action is still running. It reads the title and closes the viewer.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != QStringLiteral("TImageForm") || !widget->isVisible()) continue;
            title = widget->windowTitle();
            // Runs once, on the first tick that finds the viewer. The timer is stopped because
            // waiting for exposure and taking the picture both process events, and a tick in
            // between would close the window. After the restart `edited` is set, so the next tick
            // goes on to close().
            if (!shots.isEmpty() && !edited) {
                edited = true;
                closer.stop();
                // A selection dragged with the mouse (the library's own classes
                // are not this program's, so only Qt's are used on them).
                auto* view = widget->findChild<QAbstractScrollArea*>(QStringLiteral("pictureView"));
                if (view != nullptr) {
                    // A scroll area gets its mouse input through the viewport, so the events are
                    // sent there and the points are in its coordinates.
                    QWidget* area = view->viewport();
                    // The drag is placed around the middle of the view. In one of 800 x 600 it
                    // goes from (200, 180) to (550, 400).
                    const QPoint from(area->width() / 2 - 200, area->height() / 2 - 120);
                    const QPoint to(area->width() / 2 + 150, area->height() / 2 + 100);
                    // The last value is the set of buttons held once the event has happened, hence
                    // none for the release.
                    for (auto [type, at, buttons] : {std::tuple{QEvent::MouseButtonPress, from, Qt::LeftButton},
                                                     std::tuple{QEvent::MouseMove, to, Qt::LeftButton},
                                                     std::tuple{QEvent::MouseButtonRelease, to, Qt::NoButton}}) {
                        QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
                        // sendEvent delivers before it returns, so an event on the stack is
                        // enough.
                        QApplication::sendEvent(area, &event);
                    }
                }
                EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
                shoot(*widget, QStringLiteral("image-viewer.png"));
                closer.start(20);
                return;
            }
            widget->close();
        }
    });
    // Has to run before the action is triggered, as nothing else here closes the viewer.
    closer.start(20);
    std::vector<std::string> said;
    pictures.Message = [&](const std::string& text, int, const std::string&, bool) {
        said.push_back(text);
        return static_cast<int>(mrOk);
    };
    pictures.Action("Viewer")->trigger();
    // A message here would mean that the viewer was not opened. The text after << is evaluated
    // only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_EQ(title, QString::fromStdString(pictures.List().Item(20).Link));
}

}  // namespace
}  // namespace tessarine
