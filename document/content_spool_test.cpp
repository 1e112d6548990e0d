/*
 * Checks the spool alone, then together with the archive writer and the packer's thread. The spool
 * tests cover lookup by name, storing order and clearing, and that ranges of its file turn into
 * readable members. The packer test fills two spools with the same bodies, compresses only one
 * ahead, and expects both archives to agree. The last test plays the packer's part by hand, so
 * that a body can change between being picked and being stored.
 */
#include "document/content_packer.h"
#include "document/content_spool.h"
#include "archive/lha_archive.h"
#include "archive/lha_test_data.h"
#include "testsupport/test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace tessarine {
namespace {

using lha_test::HtmlLikeText;
using lha_test::RandomBytes;
using testing::TTempDir;
namespace fs = std::filesystem;

TEST(ContentSpool, KeepsReplacesAndForgetsBodiesByName) {
    TTempDir temp;
    const fs::path file = temp / "content.~spool";
    {
        TContentSpool spool(file);
        spool.Put("tmp1.~tmp", "first");
        // The length is given because a plain literal would be cut at the zero byte.
        spool.Put("tmp2.~tmp", std::string("with\0zero", 9));
        spool.Put("TMP1.~TMP", "first, again");  // names are compared without regard to case
        // An empty body takes no room in the file but still has an entry, so Read gives an empty
        // string and not nullopt.
        spool.Put("tmp3.~tmp", "");
        EXPECT_EQ(spool.Count(), 3u);
        EXPECT_EQ(spool.Read("tmp1.~tmp"), "first, again");
        EXPECT_EQ(spool.Read("tmp2.~tmp"), std::string("with\0zero", 9));
        EXPECT_EQ(spool.Read("tmp3.~tmp"), "");
        EXPECT_EQ(spool.Read("tmp4.~tmp"), std::nullopt);

        // Another spelling finds the body too; the next call finds nothing left.
        EXPECT_TRUE(spool.Erase("tmp2.~TMP"));
        EXPECT_FALSE(spool.Erase("tmp2.~tmp"));
        EXPECT_FALSE(spool.Contains("tmp2.~tmp"));

        // In the order stored, the replaced body where it was stored last.
        const std::vector<TContentSpool::TEntry> entries = spool.Entries();
        // The four puts got serials 1 to 4. TMP1 was stored again as 3 and tmp3 is 4, while tmp2,
        // with 2, is erased.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].Name, "TMP1.~TMP");
        EXPECT_EQ(entries[0].Size, 12u);
        EXPECT_EQ(entries[1].Name, "tmp3.~tmp");
        EXPECT_NE(entries[0].DosTime, 0u);

        spool.Clear();
        EXPECT_EQ(spool.Count(), 0u);
        EXPECT_EQ(fs::file_size(file), 0u);
        spool.Put("tmp5.~tmp", "after clearing");
        EXPECT_EQ(spool.Read("tmp5.~tmp"), "after clearing");
    }
    EXPECT_FALSE(fs::exists(file)) << "the spool removes its file";
}

TEST(ContentSpool, BodiesBecomeMembersFromTheirRangeOfTheFile) {
    TTempDir temp;
    TContentSpool spool(temp / "content.~spool");
    // One body above the size the save compresses in memory, so that both
    // ways of adding a member are taken.
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"tmp1.~tmp", HtmlLikeText(3000, 1)},
        {"tmp2.~tmp", RandomBytes(2000, 2)},
        {"tmp3.~tmp", HtmlLikeText(5u << 20, 3)},
        {"tmp4.~tmp", HtmlLikeText(100, 4)},
    };
    for (const auto& [name, body] : bodies) spool.Put(name, body);

    TLhaArchive archive(temp / "project.tsw");
    TLhaEdits edits;
    // No body was compressed ahead here, so each one is added as a plain range of the spool's
    // file.
    spool.AddMembersTo(edits);
    archive.Apply(edits);
    ASSERT_EQ(archive.Members().size(), bodies.size());
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        EXPECT_EQ(archive.ReadMember(name), body);
        EXPECT_NE(archive.Find(name)->DosTime, 0u);
    }

    TLhaEdits outside;
    // Starts 10 bytes before the end and asks for 20, so 10 are missing. The error is expected
    // from Apply, not from this call.
    outside.AddFileRange(spool.Path(), fs::file_size(spool.Path()) - 10, 20, "tmp9.~tmp", 0);
    EXPECT_ANY_THROW(archive.Apply(outside)) << "a range past the end of the file";
    EXPECT_EQ(archive.Members().size(), bodies.size()) << "a failed save leaves the archive as it was";
}

TLhaEdits EditsOf(const TContentSpool& spool) {
    TLhaEdits edits;
    spool.AddMembersTo(edits);
    return edits;
}

TEST(ContentPacker, BodiesCompressedAheadSaveAsTheSameArchive) {
    TTempDir temp;
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"tmp1.~tmp", HtmlLikeText(3000, 1)},
        {"tmp2.~tmp", RandomBytes(2000, 2)},  // does not compress: stored
        {"tmp3.~tmp", HtmlLikeText(TContentPacker::kLargestPacked + 1, 3)},  // left to the save
        {"tmp4.~tmp", ""},
    };
    TContentSpool ahead(temp / "ahead.~spool");
    TContentSpool atSave(temp / "at-save.~spool");
    std::recursive_mutex lock;
    {
        // Declared after the spool and the lock it refers to, and in a block of its own: its
        // thread is joined at the end of the block, so the code below may read the spool without
        // the lock.
        TContentPacker packer(ahead, lock);
        for (const auto& [name, body] : bodies) {
            {
                std::lock_guard guard(lock);
                ahead.Put(name, body);
            }
            packer.Wake();
            atSave.Put(name, body);
        }
        ASSERT_TRUE(testing::WaitFor([&] {
            std::lock_guard guard(lock);
            // Three of the four: the third body is 4194305 bytes, one above the bound, and the
            // empty one counts as compressed too.
            return ahead.PackedCount() == bodies.size() - 1;
        }));
    }
    // The clock may have moved on between the two spools' puts.
    const std::vector<TContentSpool::TEntry> times = ahead.Entries();
    for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(times[i].Packed.has_value(), i != 2) << bodies[i].first;

    TLhaArchive packed(temp / "packed.tsw");
    packed.Apply(EditsOf(ahead));
    TLhaArchive plain(temp / "plain.tsw");
    plain.Apply(EditsOf(atSave));
    ASSERT_EQ(packed.Members().size(), bodies.size());
    // Both spools were filled in the same order and add their members by serial, so equal indexes
    // mean the same name.
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i].first);
        const TLhaMember& a = packed.Members()[i];
        const TLhaMember& b = plain.Members()[i];
        EXPECT_EQ(a.Method, b.Method);
        EXPECT_EQ(a.CompressedSize, b.CompressedSize);
        EXPECT_EQ(a.Crc, b.Crc);
        EXPECT_EQ(packed.ReadMember(bodies[i].first), bodies[i].second);
    }
}

TEST(ContentSpool, WorkOnABodyThatChangedMeanwhileIsDropped) {
    TTempDir temp;
    TContentSpool spool(temp / "content.~spool");
    const auto compress = [&](const TContentSpool::TPackWork& work) {
        const std::string body = spool.ReadRange(work.Entry.Offset, work.Entry.Size);
        return TLhaWriter::PrepareData(work.Entry.Name, body, TLhaMethod::Lh5, {});
    };
    const std::vector<std::function<void()>> changes = {
        [&] { spool.Put("tmp1.~tmp", HtmlLikeText(900, 5)); },  // stored again
        [&] { spool.Erase("tmp1.~tmp"); },
        [&] { spool.Clear(); },
    };
    // Round 0 picks serial 1 and stores serial 2 over it, so the serials differ. In round 1 the
    // queue holds 2 and 3; NextToPack skips the stale 2 and hands out 3, which the erase then
    // leaves without a slot. In round 2 Clear changes the generation.
    for (size_t i = 0; i < changes.size(); ++i) {
        spool.Put("tmp1.~tmp", HtmlLikeText(1000, 4));
        const std::optional<TContentSpool::TPackWork> work = spool.NextToPack(1u << 20);
        ASSERT_TRUE(work) << i;
        const TLhaPreparedMember member = compress(*work);
        changes[i]();
        EXPECT_FALSE(spool.StorePacked(*work, member)) << i;
        EXPECT_EQ(spool.PackedCount(), 0u) << i;
    }

    spool.Clear();
    spool.Put("tmp1.~tmp", HtmlLikeText(1000, 4));
    spool.Put("tmp2.~tmp", HtmlLikeText(5000, 6));
    // The first call takes tmp1; the second drops tmp2, as 5000 is above 4999, and finds the queue
    // empty.
    EXPECT_FALSE(spool.NextToPack(4999) && spool.NextToPack(4999)) << "the second body is too large";
    // Stored anew to queue it again, since the call above has dequeued it.
    spool.Put("tmp1.~tmp", HtmlLikeText(1000, 4));
    const std::optional<TContentSpool::TPackWork> work = spool.NextToPack(1u << 20);
    ASSERT_TRUE(work);
    EXPECT_TRUE(spool.StorePacked(*work, compress(*work)));
    EXPECT_EQ(spool.PackedCount(), 1u);
    EXPECT_EQ(spool.Read("tmp1.~tmp"), HtmlLikeText(1000, 4)) << "the body itself stays readable";
    // Record overwrites the slot that had a member, which takes the count from 1 back to 0.
    spool.Put("tmp1.~tmp", "new");
    EXPECT_EQ(spool.PackedCount(), 0u) << "a body stored again is compressed again";
}

}  // namespace
}  // namespace tessarine
