/*
 * Renders crawl figures as one line of text and writes it at a pace set by the mode. Update
 * formats the figures and passes them to Show, which drops calls that come too early, while Clear
 * and Message keep other output apart from a line still on the terminal. They share LineShown_:
 * Show sets it on a terminal and Clear resets it. Dropped text is not kept for later, so a final
 * state needs force.
 */
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <ostream>

#include "foundation/format_text.h"
#include "foundation/shown_text.h"

namespace tessarine::cli {
namespace {

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut from the middle to at most `room` bytes, never inside a UTF-8 sequence.
std::string ShortenMiddle(const std::string& text, size_t room) {
    // For 20 bytes and a room of 10, head is 3 and the tail starts at 16, giving 3 + 3 + 4 bytes.
    // Stepping off continuation bytes moves head down and tailStart up, so the result can only get
    // shorter.
    if (text.size() <= room) return text;
    if (room < 5) return {};
    size_t head = (room - 3) / 2;
    while (head > 0 && IsContinuationByte(text[head])) --head;
    size_t tailStart = text.size() - (room - 3 - (room - 3) / 2);
    while (tailStart < text.size() && IsContinuationByte(text[tailStart])) ++tailStart;
    return text.substr(0, head) + "..." + text.substr(tailStart);
}

}  // namespace

// A width of 10 or less, negative ones included, becomes 80 before the cast to size_t, so Width_ -
// 1 cannot wrap around.
TProgressLine::TProgressLine(std::ostream& err, TProgressMode mode, int width)
    : Err_(err), Mode_(mode), Width_(width > 10 ? static_cast<size_t>(width) : 80) {}

TProgressLine::~TProgressLine() { Clear(); }

TProgressMode TProgressLine::ModeFor(std::ostream& err, bool quiet) {
    if (quiet) return TProgressMode::Quiet;
    return &err == &std::cerr && ::isatty(STDERR_FILENO) ? TProgressMode::Terminal : TProgressMode::Plain;
}

int TProgressLine::TerminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string TProgressLine::Format(const TCrawlFigures& f, size_t width) {
    const double rate = f.Seconds > 0 ? static_cast<double>(f.Fetched) / f.Seconds : 0.0;
    std::string text = std::to_string(f.Downloaded) + " downloaded, " + std::to_string(f.Queued) + " queued, " +
                       std::to_string(f.Failed) + " failed | " + OneDecimal(rate) + " pages/s | " +
                       FormatSize(f.Bytes);
    // A large or slow body shows as it arrives, not only once it is done.
    if (f.InFlightBytes > 0) text += " + " + FormatSize(f.InFlightBytes) + " in flight";
    if (!f.CurrentURL.empty()) {
        const std::string url = ShownURL(f.CurrentURL);
        const std::string separator = " | ";
        if (width == 0) {
            text += separator + url;
        } else if (text.size() + separator.size() + 10 < width) {
            // With width 80 and 60 bytes so far, the room is 80 - 1 - 60 - 3 = 16. The condition
            // above guarantees at least 10.
            text += separator + ShortenMiddle(url, width - 1 - text.size() - separator.size());
        }
    }
    if (width != 0 && text.size() > width - 1) text.resize(width - 1);
    return text;
}

void TProgressLine::Update(const TCrawlFigures& figures, bool force) {
    if (Mode_ == TProgressMode::Quiet) return;
    Show(Mode_ == TProgressMode::Terminal
             ? Format(figures, Width_)
             : "[" + std::to_string(static_cast<long long>(figures.Seconds)) + " s] " + Format(figures, 0),
         force);
}

void TProgressLine::Show(const std::string& text, bool force) {
    if (Mode_ == TProgressMode::Quiet) return;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = Mode_ == TProgressMode::Terminal
                              ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(kTerminalInterval)
                              : std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPlainInterval);
    // LastShown_ starts at the clock's epoch, which may be recent, so ShownOnce_ lets the first
    // call through.
    if (!force && ShownOnce_ && now - LastShown_ < interval) return;
    LastShown_ = now;
    ShownOnce_ = true;
    // The terminal's last column stays free, because a full line can wrap the cursor to the next
    // row, where a carriage return no longer reaches the start.
    const std::string shown = ShownText(text);
    if (Mode_ == TProgressMode::Terminal) {
        // Carriage return and "erase to end of line": the line is rewritten in place.
        Err_ << '\r' << (shown.size() < Width_ ? shown : shown.substr(0, Width_ - 1)) << "\x1b[K" << std::flush;
        LineShown_ = true;
    } else {
        Err_ << shown << '\n' << std::flush;
    }
}

void TProgressLine::Clear() {
    if (!LineShown_) return;
    Err_ << "\r\x1b[K" << std::flush;
    LineShown_ = false;
}

// Quiet mode does not suppress messages.
void TProgressLine::Message(const std::string& line) {
    Clear();
    Err_ << ShownText(line) << '\n' << std::flush;
}

}  // namespace tessarine::cli
