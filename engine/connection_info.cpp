/*
 * Turns the raw counts of a transfer into figures and display texts, and writes the texts that
 * report a refused body or an overrun deadline. The constructor derives speed and remaining time
 * once. The text methods then format the stored values and measure nothing themselves, so all
 * texts of one record describe the same moment.
 */
#include "engine/connection_info.h"

#include "engine/html_references.h"
#include "foundation/format_text.h"

namespace tessarine {

// Each figure builds on an earlier one, so the fields must stay declared in the order
// ElapsedSeconds_, Speed_, RemainingSeconds_. With 1000 bytes in total, 2000 ms gone and 250 bytes
// received, that gives 2 s, 125 bytes per second and 6 s left.
TOvelConnectionInfo::TOvelConnectionInfo(int64_t totalSize, int64_t elapsedMilliseconds, int64_t bytesReceived)
    : BytesReceived_(bytesReceived),
      ElapsedSeconds_(static_cast<double>(elapsedMilliseconds) / 1000.0),
      TotalSize_(totalSize),
      Speed_(ElapsedSeconds_ > 0 ? static_cast<double>(bytesReceived) / ElapsedSeconds_ : 0.0),
      RemainingSeconds_(Speed_ > 0 && totalSize > 0 ? static_cast<double>(totalSize - bytesReceived) / Speed_ : 0.0) {}

std::string TOvelConnectionInfo::ReceivedText() const { return FormatSize(BytesReceived_); }

std::string TOvelConnectionInfo::TotalText() const { return FormatSize(TotalSize_); }

std::string TOvelConnectionInfo::ElapsedText() const { return FormatDuration(static_cast<int64_t>(ElapsedSeconds_)); }

std::string TOvelConnectionInfo::SpeedText() const {
    // Before any time has passed the speed is 0: "0 Bytes/sec".
    return FormatSize(static_cast<int64_t>(Speed_)) + "/sec";
}

std::string TOvelConnectionInfo::RemainingText() const {
    if (RemainingSeconds_ == 0 || TotalSize_ == 0 || Speed_ == 0) return "Unknown";
    return FormatDuration(static_cast<int64_t>(RemainingSeconds_));
}

std::string IgnoredPageText(int64_t size, const std::string& url) {
    std::string text =
        "<HTML><TITLE>Page Ignored</TITLE><BODY><P align=center>Tessarine ignored this page because ";
    text += FormatSize(size);
    text += " is not in the size bounds allowed size specified for this kind of file."
            "<br> If you want to browse this file click <a href=\"";
    AppendHtmlAttributeText(text, url, '"');
    text += "\">here</a> to get the online copy</P></BODY></HTML>";
    return text;
}

std::string RequestDeadlineText(int32_t seconds) {
    return "The request took longer than its deadline of " + std::to_string(seconds) + " seconds";
}

}  // namespace tessarine
