// The error every LHA reading and writing operation raises: a damaged or
// hostile archive, a member that cannot be stored, or a failing file.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessarine {

class ELhaError : public std::runtime_error {
public:
    // `offset` is the archive offset of the faulty header or data, when known.
    ELhaError(const std::string& message, std::string member = {}, std::optional<uint64_t> offset = {});

    // The message without the archive, member and offset in front.
    const std::string& Detail() const { return Detail_; }
    const std::string& Member() const { return Member_; }
    std::optional<uint64_t> Offset() const { return Offset_; }

private:
    std::string Detail_;
    std::string Member_;
    std::optional<uint64_t> Offset_;
};

}  // namespace tessarine
