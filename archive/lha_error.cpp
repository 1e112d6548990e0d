/*
 * Builds the exception text by putting the known context in front of the message.
 */
#include "archive/lha_error.h"

namespace tessarine {
namespace {

std::string FullMessage(const std::string& message, const std::string& member, std::optional<uint64_t> offset) {
    std::string text = "LHA archive";
    if (!member.empty()) text += ", member \"" + member + "\"";
    if (offset) text += ", offset " + std::to_string(*offset);
    return text + ": " + message;
}

}  // namespace

// The base class is initialized first, so FullMessage reads `member` before it is moved into
// Member_.
ELhaError::ELhaError(const std::string& message, std::string member, std::optional<uint64_t> offset)
    : std::runtime_error(FullMessage(message, member, offset)),
      Detail_(message),
      Member_(std::move(member)),
      Offset_(offset) {}

}  // namespace tessarine
