// Byte sources and sinks for the LHA codec: an archive is read through random
// access (a file or a buffer), written through an output that can patch a
// header after its member data, and members stream out into any sink. None of
// these classes is shared between threads; each object is used by one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tessarine {

// Random-access bytes of an archive or of a member's source.
class TLhaSource {
public:
    virtual ~TLhaSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to `size` bytes at `offset`; fewer only at the end. Throws
    // ELhaError when the underlying file fails.
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t size) const = 0;
};

// A file opened read-only; its size is taken when it is opened. A range of
// it (`size` bytes from `offset`) reads as if it were the whole file; it
// must lie within the file.
class TLhaFileSource final : public TLhaSource {
public:
    explicit TLhaFileSource(const std::filesystem::path& path);
    TLhaFileSource(const std::filesystem::path& path, uint64_t offset, uint64_t size);
    ~TLhaFileSource() override;
    TLhaFileSource(const TLhaFileSource&) = delete;
    TLhaFileSource& operator=(const TLhaFileSource&) = delete;

    uint64_t Size() const override { return Size_; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) const override;

private:
    std::filesystem::path Path_;
    int Fd_ = -1;
    uint64_t Start_ = 0;
    uint64_t Size_ = 0;
};

// `size` bytes of another source from `offset` on, read as a source of their
// own; the other source must outlive it. The range must lie within it.
class TLhaSourceRange final : public TLhaSource {
public:
    TLhaSourceRange(const TLhaSource& source, uint64_t offset, uint64_t size);

    uint64_t Size() const override { return Size_; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) const override;

private:
    const TLhaSource& Source_;
    uint64_t Start_;
    uint64_t Size_;
};

// Bytes in memory, either owned or viewed (the viewed buffer must outlive it).
class TLhaMemorySource final : public TLhaSource {
public:
    explicit TLhaMemorySource(std::string_view bytes) : View_(bytes) {}
    explicit TLhaMemorySource(std::string&& bytes) : Owned_(std::move(bytes)), View_(Owned_) {}
    TLhaMemorySource(const TLhaMemorySource&) = delete;
    TLhaMemorySource& operator=(const TLhaMemorySource&) = delete;

    uint64_t Size() const override { return View_.size(); }
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) const override;

private:
    std::string Owned_;
    std::string_view View_;
};

// Sequential consumer of bytes.
class TLhaSink {
public:
    virtual ~TLhaSink() = default;
    virtual void Write(const void* data, size_t size) = 0;
};

// Appends to a string owned by the caller.
class TLhaStringSink final : public TLhaSink {
public:
    explicit TLhaStringSink(std::string& target) : Target_(target) {}
    void Write(const void* data, size_t size) override { Target_.append(static_cast<const char*>(data), size); }

private:
    std::string& Target_;
};

// Where an archive is written: sequential writes, plus going back to finish a
// header once its member's sizes and checksum are known.
class TLhaOutput : public TLhaSink {
public:
    virtual uint64_t Position() const = 0;
    virtual void WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    // Drops everything from `size` on; writing continues there.
    virtual void Truncate(uint64_t size) = 0;
    // Makes everything written so far durable.
    virtual void Flush() = 0;
};

// A file created (or emptied) for writing, with a write buffer.
class TLhaFileOutput final : public TLhaOutput {
public:
    // Creates or empties `path` (a link at `path` is refused, not followed).
    explicit TLhaFileOutput(const std::filesystem::path& path);
    // Creates `path`, which must not exist yet; nullptr when it does.
    static std::unique_ptr<TLhaFileOutput> CreateNew(const std::filesystem::path& path);
    // Closes the file; bytes still in the buffer are dropped unless Close or
    // Flush ran (a file abandoned after an error is not worth completing).
    ~TLhaFileOutput() override;
    TLhaFileOutput(const TLhaFileOutput&) = delete;
    TLhaFileOutput& operator=(const TLhaFileOutput&) = delete;

    void Write(const void* data, size_t size) override;
    uint64_t Position() const override { return Position_; }
    void WriteAt(uint64_t offset, const void* data, size_t size) override;
    void Truncate(uint64_t size) override;
    // Writes the buffer out and syncs the file to disk.
    void Flush() override;
    // Writes the buffer out and closes (without a sync); further writes fail.
    void Close();

private:
    TLhaFileOutput(const std::filesystem::path& path, int fd);
    void WriteBuffer();
    void WriteAll(uint64_t offset, const char* data, size_t size);

    std::filesystem::path Path_;
    int Fd_ = -1;
    uint64_t Position_ = 0;      // logical end, including the buffer
    uint64_t BufferStart_ = 0;   // file offset of Buffer_[0]
    std::string Buffer_;
};

// An archive built in memory.
class TLhaMemoryOutput final : public TLhaOutput {
public:
    void Write(const void* data, size_t size) override { Bytes_.append(static_cast<const char*>(data), size); }
    uint64_t Position() const override { return Bytes_.size(); }
    void WriteAt(uint64_t offset, const void* data, size_t size) override;
    void Truncate(uint64_t size) override { Bytes_.resize(size); }
    void Flush() override {}

    const std::string& Bytes() const { return Bytes_; }
    std::string TakeBytes() { return std::move(Bytes_); }

private:
    std::string Bytes_;
};

}  // namespace tessarine
