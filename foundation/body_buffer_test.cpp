#include "foundation/body_buffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TTempDir;

// Bytes that differ from one position to the next, so that a piece copied to
// the wrong place shows.
std::string Varied(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed + i / 4099) & 0xFF);
    return bytes;
}

std::string FileBytes(int fd) {
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

// A body that stays small is kept in memory; one that passes the limit moves
// to an unnamed file of the folder, wherever the limit falls inside a piece,
// and reads back, copies out and moves intact.
TEST(BodyBuffer, KeepsSmallBodiesInMemoryAndLargeOnesInAnUnnamedFile) {
    constexpr uint64_t kLimit = TBodyBuffer::kMemoryLimit;
    const struct {
        uint64_t Size;
        size_t Piece;
        bool InFile;
    } cases[] = {
        {0, 1000, false},
        {kLimit, 16384, false},
        {kLimit + 1, 16384, true},
        {3 * kLimit + 12345, 16384, true},
        {2 * kLimit + 7, 3 * kLimit, true},  // one piece larger than the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        TTempDir folder;
        const std::string expected = Varied(static_cast<size_t>(c.Size), static_cast<unsigned>(c.Size));
        TBodyBuffer body;
        body.SetFolder(folder.Path());
        for (size_t at = 0; at < expected.size(); at += c.Piece) {
            body.Append(std::string_view(expected).substr(at, c.Piece));
        }
        EXPECT_EQ(body.Size(), c.Size);
        EXPECT_EQ(body.InFile(), c.InFile);
        EXPECT_LE(body.MemoryBytes().size(), kLimit);
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "the body's file has no name";
        EXPECT_EQ(body.ReadAll(), expected);

        const int out = ::open(folder.Path().c_str(), O_TMPFILE | O_RDWR, 0600);
        ASSERT_GE(out, 0);
        ::pwrite(out, "head", 4, 0);
        body.WriteTo(out, 4);
        EXPECT_EQ(FileBytes(out), "head" + expected);
        ::close(out);

        TBodyBuffer moved = std::move(body);
        EXPECT_EQ(body.Size(), 0u);
        EXPECT_EQ(moved.TakeText(), expected);
        EXPECT_EQ(moved.Size(), 0u);
        EXPECT_FALSE(moved.InFile());
    }
}

TEST(BodyBuffer, AFolderThatCannotHoldTheFileFailsTheAppendAndKeepsTheBytes) {
    TTempDir folder;
    TBodyBuffer body;
    body.SetFolder(folder / "missing");
    const std::string first(TBodyBuffer::kMemoryLimit, 'a');
    body.Append(first);
    EXPECT_THROW(body.Append("b"), std::system_error);
    EXPECT_EQ(body.ReadAll(), first);
}

}  // namespace
}  // namespace tessarine
