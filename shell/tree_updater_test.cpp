/*
 * Tests the updater against a real model and a Qt main loop, and the tree stream byte by byte,
 * with damaged input and through a saved project file. Jobs run only when the loop turns, so a
 * test queues its URLs, waits on the loop until the updater is idle, and then looks at the model.
 * The last test fills a visible tree view with 100,000 links and checks that other work on the
 * loop gets its turn.
 */
#include "shell/tree_updater.h"

#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "project/project.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "shell/tree_stream.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TTempDir;
using testing::WaitOnLoop;

// Members are destroyed in reverse order, so Updater goes before the Model and Loop it points to;
// keep it declared last.
class TreeUpdater : public ::testing::Test {
protected:
    TQtMainLoop Loop;
    TSiteTreeModel Model;
    TOvelTreeUpdater Updater{Loop};

    void SetUp() override { Updater.SetTree(&Model); }

    // Both conditions are needed, because a disabled updater is idle while jobs still wait. A
    // failed ASSERT here ends only this helper, not the test that called it.
    void Settle(TOvelTreeUpdater& updater) {
        ASSERT_TRUE(WaitOnLoop([&] { return updater.Idle() && updater.PendingJobs() == 0; }));
    }
    void Add(const std::string& url, int image) {
        Updater.AddUrl(url, image);
        Settle(Updater);
    }
    void Delete(const std::string& url) {
        Updater.DeleteUrl(url);
        Settle(Updater);
    }
    // "caption[normal/selected/state]" of the children of a node, in order.
    static std::vector<std::string> Children(const TSiteNode& node) {
        std::vector<std::string> captions;
        for (const auto& child : node.Children) {
            captions.push_back(child->Caption + "[" + std::to_string(child->Normal) + "/" +
                               std::to_string(child->Selected) + "/" + std::to_string(child->State) + "]");
        }
        return captions;
    }
};

TEST_F(TreeUpdater, AddBuildsServerFoldersAndFileWithQuery) {
    const std::string url = "http://www.example.com/Docs/guide/page.html?lang=en&x=1";
    Add(url, 2);
    ASSERT_EQ(Model.Root().ChildCount(), 1);
    const TSiteNode& server = *Model.Root().Children[0];
    EXPECT_EQ(server.Caption, "http://www.example.com");
    // The server's images are tiServer, which is 5; in the folders' "[6/7/7]" the 6 is the closed
    // folder and the 7 the open one, used for both the selected and the state image.
    EXPECT_EQ(server.Normal, 5);
    EXPECT_TRUE(server.URL.empty());
    EXPECT_EQ(Children(server), std::vector<std::string>{"Docs[6/7/7]"});
    const TSiteNode& docs = *server.Children[0];
    EXPECT_EQ(Children(docs), std::vector<std::string>{"guide[6/7/7]"});
    EXPECT_TRUE(docs.URL.empty());
    const TSiteNode& guide = *docs.Children[0];
    EXPECT_EQ(Children(guide), std::vector<std::string>{"page.html?lang=en&x=1[2/2/2]"});
    EXPECT_EQ(guide.Children[0]->URL, url);
    EXPECT_EQ(Updater.FindNode(url), guide.Children[0].get());
    EXPECT_EQ(Updater.NodePath(&docs), "http://www.example.com/Docs/");
    // The server, "Docs", "guide" and the file make four; the model's root is not counted.
    EXPECT_EQ(Model.NodeCount(), 4u);

    // The same URL again with another image: only the file's normal and
    // selected images change.
    Add(url, 0);
    EXPECT_EQ(Children(guide), std::vector<std::string>{"page.html?lang=en&x=1[0/0/2]"});
    EXPECT_EQ(Model.NodeCount(), 4u);
}

// The first URL creates the server node and gives it its URL. The second passes through "a", which
// stays without one, and ends at "b".
TEST_F(TreeUpdater, UrlsWithoutFileGiveTheirFolderOrServerTheUrl) {
    Add("http://www.example.com/", 2);
    Add("http://www.example.com/a/b/", 2);
    const TSiteNode& server = *Model.Root().Children[0];
    EXPECT_EQ(server.URL, "http://www.example.com/");
    const TSiteNode& a = *server.Children[0];
    EXPECT_TRUE(a.URL.empty());
    EXPECT_EQ(a.Children[0]->URL, "http://www.example.com/a/b/");
    EXPECT_EQ(Updater.FindNode("http://www.example.com/a/b/"), a.Children[0].get());
}

TEST_F(TreeUpdater, CaptionsDifferingInCaseShareANode) {
    Add("http://www.example.com/Docs/Index.HTML", 2);
    Add("HTTP://WWW.EXAMPLE.COM/docs/index.html", 0);
    // The server, one folder and one file: the second URL found all three nodes of the first. The
    // image 0 checked next shows that it also updated the file.
    EXPECT_EQ(Model.NodeCount(), 3u);
    EXPECT_EQ(Model.Root().Children[0]->Children[0]->Children[0]->Normal, 0);
    EXPECT_NE(Updater.FindNode("http://www.example.com/DOCS/index.html"), nullptr);
}

// The delete removes "only.html", then "b", "a" and the server in turn, since each loses its only
// child. The two nodes left are the other server and its file.
TEST_F(TreeUpdater, DeletingTheOnlyFileRemovesItsFolderAndServer) {
    Add("http://www.example.com/a/b/only.html", 2);
    Add("http://www.other.com/x.html", 2);
    Delete("http://www.example.com/a/b/only.html");
    ASSERT_EQ(Model.Root().ChildCount(), 1);
    EXPECT_EQ(Model.Root().Children[0]->Caption, "http://www.other.com");
    EXPECT_EQ(Model.NodeCount(), 2u);
    // A URL the tree does not know changes nothing.
    Delete("http://www.other.com/missing/y.html");
    EXPECT_EQ(Model.NodeCount(), 2u);
}

TEST_F(TreeUpdater, DeletingANodeWithChildrenKeepsItWithoutUrlUntilItIsAddedAgain) {
    Add("http://www.example.com/a/", 2);
    Add("http://www.example.com/a/x.html", 2);
    Delete("http://www.example.com/a/");
    // The folder still holds "x.html", so the delete may clear its URL but must not remove the
    // node.
    TSiteNode* a = Updater.FindNode("http://www.example.com/a/");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->URL.empty());
    EXPECT_EQ(a->ChildCount(), 1);
    // The link comes back (moved to another list): its node stands for it again.
    Add("http://www.example.com/a/", 0);
    // `a` was looked up before the second add. It can still be read because the add fills in the
    // URL of the existing node instead of making a new one.
    EXPECT_EQ(a->URL, "http://www.example.com/a/");
}

TEST_F(TreeUpdater, NodesWithChildrenComeFirstThenCaptionsCaseSensitively) {
    for (const char* url : {"http://h.example.com/b.html", "http://h.example.com/A.html", "http://h.example.com/z/",
                            "http://h.example.com/C.html", "http://h.example.com/c/d.html"}) {
        Add(url, 2);
    }
    const TSiteNode& server = *Model.Root().Children[0];
    const auto captions = [&] {
        std::vector<std::string> out;
        for (const auto& child : server.Children) out.push_back(child->Caption);
        return out;
    };
    // "c" leads because it holds "d.html". The rest have no children, "z" among them, and sort by
    // character code, which puts the capitals "A" and "C" before "b".
    EXPECT_EQ(captions(), (std::vector<std::string>{"c", "A.html", "C.html", "b.html", "z"}));
    // "z" gets a child and moves up among the folders.
    Add("http://h.example.com/z/q.html", 2);
    EXPECT_EQ(captions(), (std::vector<std::string>{"c", "z", "A.html", "C.html", "b.html"}));
    // The model's rows follow the same order.
    const QModelIndex serverIndex = Model.index(0, 0);
    // Checks the Qt side as well: the text at each row must match the node order, and every row
    // must lead back to the server as its parent.
    for (int row = 0; row < Model.rowCount(serverIndex); ++row) {
        EXPECT_EQ(Model.index(row, 0, serverIndex).data().toString().toStdString(), captions()[static_cast<size_t>(row)]);
        EXPECT_EQ(Model.parent(Model.index(row, 0, serverIndex)), serverIndex);
    }
}

TEST_F(TreeUpdater, DisabledUpdaterQueuesAndTheNextEnableRunsTheJobs) {
    Updater.SetEnabled(false);
    Updater.AddUrl("http://www.example.com/a.html", 2);
    Updater.AddUrl("http://www.example.com/b.html", 2);
    // Idle although two jobs wait, because Queue schedules a batch only while enabled.
    EXPECT_TRUE(Updater.Idle());
    EXPECT_EQ(Updater.PendingJobs(), 2u);
    Updater.SetEnabled(true);
    // SetEnabled marks the updater busy itself, so this holds before the loop has run anything.
    EXPECT_FALSE(Updater.Idle());
    Settle(Updater);
    // One server and two files, so both jobs that waited were run.
    EXPECT_EQ(Model.NodeCount(), 3u);

    // Without a tree a batch discards the jobs.
    Updater.SetTree(nullptr);
    Updater.AddUrl("http://www.example.com/c.html", 2);
    // The updater is enabled here, so the job does get a batch; RunSlice finds no tree, clears the
    // queue and goes idle, which ends the wait.
    Settle(Updater);
    Updater.SetTree(&Model);
    EXPECT_EQ(Updater.FindNode("http://www.example.com/c.html"), nullptr);
}

TEST_F(TreeUpdater, LongTextsAndHintsFollowTheImage) {
    Add("http://www.example.com/s.php?query=abcdefghijklmnopqrstuvwxyz", 3);
    const TSiteNode& file = *Model.Root().Children[0]->Children[0];
    // The caption has 38 characters, 12 up to the "=" and 26 letters. The display text keeps the
    // first 25, up to "m", and adds two dots.
    EXPECT_EQ(TSiteTreeModel::DisplayText(file.Caption), "s.php?query=abcdefghijklm..");
    // The hint joins the full URL and the status text for image 3. The server node, which has no
    // URL here, gives an empty hint.
    EXPECT_EQ(TSiteTreeModel::HintText(file), file.URL + "\nStatus : Failed");
    EXPECT_EQ(TSiteTreeModel::HintText(*Model.Root().Children[0]), "");
}

TEST(TreeStream, OneNodeIsWrittenInTheChunkLayout) {
    TSiteNode node;
    node.Caption = "s";
    node.Normal = node.Selected = node.State = 5;
    const std::string bytes = SaveNodeStream(node);
    // The sizes add up from the inside. The base chunk holds 4+4+2+1+1+1+4 = 17 bytes. The record
    // holds 6 for the caption, 5 for the empty URL and 12 for the three images, 23 in all. The
    // node chunk holds both with their 8-byte headers: 8+17+8+23 = 56, or 38 hex. Each literal is
    // given its length because the bytes contain zeros, where a plain conversion to a string would
    // stop.
    const std::string expected = std::string("\x45\x20\x56\x00\x54\x00\x02\x00\x20\x00\x46\x20", 12) +
                                 std::string("\x01\x00\x00\x00", 4) +                        // one node
                                 std::string("\x01\x00\x00\x00\x38\x00\x00\x00", 8) +       // node chunk, 56
                                 std::string("\x02\x00\x00\x00\x11\x00\x00\x00", 8) +       // base chunk, 17
                                 std::string("\x00\x00\x00\x00\x12\x00\x00\x00", 8) +       // no children, height 18
                                 std::string("\x81\x00\x00\x00\x00\x00\x00\x00\x00", 9) +   // states, 3 bytes, reserved
                                 std::string("\x04\x00\x00\x00\x17\x00\x00\x00", 8) +       // user data, 23
                                 std::string("\x02\x00\x00\x00s\x00\x01\x00\x00\x00\x00", 11) +
                                 std::string("\x05\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00", 12);
    EXPECT_EQ(bytes, expected);
}

TEST(TreeStream, DamagedStreamsAreRefusedAndLeaveTheTreeAsItWas) {
    TQtMainLoop loop;
    TSiteTreeModel model;
    TOvelTreeUpdater updater(loop);
    updater.SetTree(&model);
    updater.AddUrl("http://www.example.com/a/b.html", 0);
    // Waiting for Idle is enough here: AddUrl clears it at once, and the batch sets it again only
    // when no job is left.
    ASSERT_TRUE(testing::WaitOnLoop([&] { return updater.Idle(); }));
    const std::string good = SaveTreeStream(model.Root());

    // Returns the same bytes whatever entry is asked for; an empty optional plays the part of a
    // missing entry.
    class TReader final : public IDownloadArchiveReader {
    public:
        std::optional<std::string> Bytes;
        std::optional<std::string> Read(std::string_view) override { return Bytes; }
    } reader;
    // The cuts fall on an empty stream, inside the 12-byte identifier, right after the node count
    // (12 + 4 = 16), inside the header of the first base chunk (bytes 24 to 31), and one byte
    // before the end.
    for (size_t cut : {size_t{0}, size_t{5}, size_t{16}, size_t{30}, good.size() - 1}) {
        reader.Bytes = good.substr(0, cut);
        EXPECT_THROW(LoadTreeStream(*reader.Bytes), ETreeStreamError) << cut;
        updater.LoadFromArchive(reader, "AllTree.dat");
        // The server, the folder "a" and the file "b.html" from the first add must survive each
        // failed load.
        EXPECT_EQ(model.NodeCount(), 3u);
    }
    std::string huge = good;
    huge[20] = '\x7F';  // a node chunk far larger than the stream
    EXPECT_THROW(LoadTreeStream(huge), ETreeStreamError);
    // A missing entry leaves the tree too.
    reader.Bytes.reset();
    updater.LoadFromArchive(reader, "AllTree.dat");
    EXPECT_EQ(model.NodeCount(), 3u);
}

// Compares two trees node by node: captions, URLs, images and order.
void ExpectSameTree(const TSiteNode& a, const TSiteNode& b, size_t& compared) {
    ASSERT_EQ(a.Caption, b.Caption);
    ASSERT_EQ(a.URL, b.URL);
    ASSERT_EQ(a.Normal, b.Normal);
    ASSERT_EQ(a.Selected, b.Selected);
    ASSERT_EQ(a.State, b.State);
    // Must come before the loop, which uses the indexes of `a` on the children of `b`.
    ASSERT_EQ(a.ChildCount(), b.ChildCount()) << a.Caption;
    // Reached only when all the checks above passed. A failed ASSERT ends just this call and the
    // caller goes on with the next sibling, so a total that is too low also shows a mismatch.
    ++compared;
    for (size_t i = 0; i < a.Children.size(); ++i) ExpectSameTree(*a.Children[i], *b.Children[i], compared);
}

TEST(TreeStream, TenThousandNodesSurviveASaveAndOpenOfTheProjectFile) {
    TQtMainLoop loop;
    TTempDir cache;
    TTempDir files;
    const std::string file = (files / "tree.tsw").string();
    TSiteTreeModel saved;
    {
        TOvelProject project(loop, cache.Path().string());
        TOvelTreeUpdater updater(loop);
        updater.SetTree(&saved);
        project.Engine().SetAllTreeUpdater(&updater);
        // 10 servers, 10 folders each, 99 files per folder (with images
        // 0..4 and some queries): 10,000 nodes with the folders.
        for (int s = 0; s < 10; ++s) {
            for (int f = 0; f < 10; ++f) {
                for (int p = 0; p < 99; ++p) {
                    std::string url = "http://site" + std::to_string(s) + ".example.com/folder" + std::to_string(f) +
                                      "/Page" + std::to_string(p) + ".html";
                    // Pages 0, 7, 14 and so on get a query, so page 14 is stored under the caption
                    // "Page14.html?id=14", the name looked up at the end of the test.
                    if (p % 7 == 0) url += "?id=" + std::to_string(p);
                    updater.AddUrl(url, p % 5);
                }
            }
        }
        // The save writes what the model holds at that moment, so all the jobs must have run
        // first.
        ASSERT_TRUE(testing::WaitOnLoop([&] { return updater.Idle() && updater.PendingJobs() == 0; }));
        ASSERT_EQ(saved.NodeCount(), 10u + 100u + 9900u);
        ASSERT_TRUE(project.SaveAs(file));
        // The updater is declared after the project and destroyed before it, so the engine must
        // let go of it first. The same holds for the second pair below.
        project.Engine().SetAllTreeUpdater(nullptr);
    }
    TOvelProject reopened(loop, cache.Path().string());
    TSiteTreeModel loaded;
    TOvelTreeUpdater updater(loop);
    // The tree must be set before Open, since LoadFromArchive returns without reading when there
    // is none.
    updater.SetTree(&loaded);
    reopened.Engine().SetAllTreeUpdater(&updater);
    ASSERT_TRUE(reopened.Open(file));
    reopened.Engine().SetAllTreeUpdater(nullptr);
    size_t compared = 0;
    ExpectSameTree(saved.Root(), loaded.Root(), compared);
    // ExpectSameTree also counts the root, which NodeCount leaves out, hence the one more.
    EXPECT_EQ(compared, saved.NodeCount() + 1);
    EXPECT_EQ(loaded.NodeCount(), saved.NodeCount());
    // The lookups work on the loaded tree.
    EXPECT_NE(updater.FindNode("http://site3.example.com/folder4/Page14.html?id=14"), nullptr);
}

TEST(TreeUpdaterFill, HundredThousandLinksFillInSlicesThatLetTheLoopRun) {
    TQtMainLoop loop;
    TSiteTreeModel model;
    QTreeView view;
    view.setModel(&model);
    view.resize(400, 600);
    view.show();
    TOvelTreeUpdater updater(loop);
    updater.SetTree(&model);
    // The first folders are open while they fill, as a user would have them.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &view, [&](const QModelIndex& parent, int, int) {
        if (!parent.isValid() || !parent.parent().isValid()) view.expand(parent);
    });
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    // An interval of 0 makes the timer fire whenever the event loop gets a turn, so `ticks` grows
    // only if the batch gives control back between slices.
    other.start(0);
    for (int f = 0; f < 100; ++f) {
        for (int p = 0; p < 1000; ++p) {
            updater.AddUrl("http://www.example.com/f" + std::to_string(f) + "/p" + std::to_string(p) + ".html", 2);
        }
    }
    // All 100,000 jobs were queued without the loop running, so the whole fill happens inside this
    // wait.
    ASSERT_TRUE(testing::WaitOnLoop([&] { return updater.Idle() && updater.PendingJobs() == 0; },
                                    std::chrono::minutes(4)));
    other.stop();
    EXPECT_EQ(model.NodeCount(), 1u + 100u + 100000u);
    // Other work ran between the slices of the batch.
    EXPECT_GT(ticks, 5);
    EXPECT_NE(updater.FindNode("http://www.example.com/f99/p999.html"), nullptr);
}

}  // namespace
}  // namespace tessarine
