// The bytes of one response body as they arrive. A small body stays in
// memory; once a body passes kMemoryLimit its bytes move to a temporary file
// and every later byte is written there, so that a large body (an image, an
// archive, a video, or a server that never stops sending) never sits whole
// in memory: what a fetch holds in memory is bounded by kMemoryLimit whatever
// the body's size.
//
// The file is made without a name (O_TMPFILE, else a name removed at once),
// in the folder given by SetFolder (the document's working folder, so that
// copying the body into the document's spool stays on one file system), or
// the system's temporary folder. Nothing is left behind, not even after a
// crash; the space is freed when the buffer goes.
//
// Ownership: owns its memory and its file descriptor; movable, not copyable.
//
// Threads: one thread at a time; the const members may be called from
// several threads at once once the buffer is no longer changed (the file is
// only read with pread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessarine {

class TBodyBuffer {
public:
    // Bytes kept in memory before the body moves to its file.
    static constexpr uint64_t kMemoryLimit = uint64_t{1} << 20;

    TBodyBuffer() = default;
    // A body given whole (a page written by the program): kept in memory.
    explicit TBodyBuffer(std::string bytes);
    ~TBodyBuffer();
    TBodyBuffer(TBodyBuffer&& other) noexcept;
    TBodyBuffer& operator=(TBodyBuffer&& other) noexcept;
    TBodyBuffer(const TBodyBuffer&) = delete;
    TBodyBuffer& operator=(const TBodyBuffer&) = delete;

    // Where the file of a large body is made; empty: the system's temporary
    // folder. Kept by Clear; a move takes it along with the bytes.
    void SetFolder(std::filesystem::path folder) { Folder_ = std::move(folder); }
    const std::filesystem::path& Folder() const { return Folder_; }

    // Adds bytes at the end. Throws std::system_error when the file cannot
    // be made or written; the bytes added before are then still there.
    void Append(std::string_view bytes);
    // Forgets the bytes and closes the file.
    void Clear();

    uint64_t Size() const { return Size_; }
    bool Empty() const { return Size_ == 0; }
    bool InFile() const { return Fd_ >= 0; }
    // The bytes while they are in memory; empty once they are in the file.
    std::string_view MemoryBytes() const { return Memory_; }

    // Every byte in one string (read from the file when there). Throws
    // std::system_error when the file cannot be read.
    std::string ReadAll() const;
    // As ReadAll, moving the memory instead of a copy; the buffer is then empty.
    std::string TakeText();
    // Writes every byte to the file `fd` from `offset` on (in the kernel
    // when both are files). Throws std::system_error on failure.
    void WriteTo(int fd, uint64_t offset) const;

private:
    void MoveToFile();
    void WriteAtEnd(std::string_view bytes);
    void CloseFile();

    std::filesystem::path Folder_;
    std::string Memory_;
    int Fd_ = -1;
    uint64_t Size_ = 0;
};

}  // namespace tessarine
