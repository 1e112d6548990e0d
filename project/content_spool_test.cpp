/*
 * Checks the content spool on its own and together with the archive. The first test follows
 * storing, replacing, erasing and clearing through the index and the size of the file. The second
 * hands the spool's ranges to an archive save and reads the members back, then asks for a range
 * the file does not have.
 */
#include "project/content_spool.h"
#include "project/lha_archive.h"
#include "project/lha_test_data.h"
#include "testsupport/test_util.h"

#include <gtest/gtest.h>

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
        // The block ends the spool's life, so that the removal of its file can be checked
        // afterwards.
        TContentSpool spool(file);
        spool.Put("tmp1.~tmp", "first");
        // The length is given because a plain literal would end at the zero byte: 4 + 1 + 4 = 9.
        spool.Put("tmp2.~tmp", std::string("with\0zero", 9));
        spool.Put("TMP1.~TMP", "first, again");  // names are compared without regard to case
        spool.Put("tmp3.~tmp", "");
        EXPECT_EQ(spool.Count(), 3u);
        EXPECT_EQ(spool.Read("tmp1.~tmp"), "first, again");
        EXPECT_EQ(spool.Read("tmp2.~tmp"), std::string("with\0zero", 9));
        EXPECT_EQ(spool.Read("tmp3.~tmp"), "");
        EXPECT_EQ(spool.Read("tmp4.~tmp"), std::nullopt);

        EXPECT_TRUE(spool.Erase("tmp2.~TMP"));
        EXPECT_FALSE(spool.Erase("tmp2.~tmp"));
        EXPECT_FALSE(spool.Contains("tmp2.~tmp"));

        // In the order stored, the replaced body where it was stored last.
        const std::vector<TContentSpool::TEntry> entries = spool.Entries();
        // TMP1 was last stored by the third Put and tmp3 by the fourth, so they come in that order
        // once tmp2 is erased.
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
    // These edits name ranges of the spool file, so the spool must stay alive and uncleared until
    // Apply has read them.
    for (const TContentSpool::TEntry& entry : spool.Entries()) {
        edits.AddFileRange(spool.Path(), entry.Offset, entry.Size, entry.Name, entry.DosTime);
    }
    archive.Apply(edits);
    ASSERT_EQ(archive.Members().size(), bodies.size());
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        EXPECT_EQ(archive.ReadMember(name), body);
        EXPECT_NE(archive.Find(name)->DosTime, 0u);
    }

    TLhaEdits outside;
    // Starts 10 bytes before the end and asks for 20, so the last 10 do not exist.
    outside.AddFileRange(spool.Path(), fs::file_size(spool.Path()) - 10, 20, "tmp9.~tmp", 0);
    EXPECT_ANY_THROW(archive.Apply(outside)) << "a range past the end of the file";
    EXPECT_EQ(archive.Members().size(), bodies.size()) << "a failed save leaves the archive as it was";
}

}  // namespace
}  // namespace tessarine
