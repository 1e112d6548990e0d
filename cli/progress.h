// The progress display of a crawl on the command line: on a terminal one line
// that is rewritten in place (at most five times a second), elsewhere (a log
// file, a pipe) one plain line every few seconds, and nothing when quiet.
//
// Main thread only; the stream outlives the object.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace tessarine::cli {

// What a crawl has done so far.
struct TCrawlFigures {
    int Downloaded = 0;  // links in the project's downloaded list
    int Queued = 0;      // waiting in the queue or being fetched
    int Failed = 0;
    int Ignored = 0;
    int64_t Fetched = 0;  // fetches ended by this run (done or failed)
    int64_t Bytes = 0;    // bytes received by this run
    int64_t InFlightBytes = 0;  // bytes received so far by the fetches still running
    double Seconds = 0;   // since this run started
    std::string CurrentURL;
};

enum class TProgressMode { Quiet, Terminal, Plain };

class TProgressLine {
public:
    static constexpr std::chrono::milliseconds kTerminalInterval{200};
    static constexpr std::chrono::seconds kPlainInterval{5};

    // `width`: the terminal's width in columns (Terminal mode).
    TProgressLine(std::ostream& err, TProgressMode mode, int width = 80);
    // Clears a terminal line still shown.
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // Terminal when `err` is the process's standard error and that is a
    // terminal, Plain otherwise; Quiet when `quiet`.
    static TProgressMode ModeFor(std::ostream& err, bool quiet);
    // The columns of the terminal on standard error (80 when unknown).
    static int TerminalWidth();

    // Shows the figures when the interval since the last display has passed
    // (or at once with `force`).
    void Update(const TCrawlFigures& figures, bool force = false);
    // The same for any text (the saving step, for instance).
    void Show(const std::string& text, bool force = false);
    // Removes the terminal line, so that the next output starts on a clean line.
    void Clear();
    // Writes a line of its own (a message during the crawl) without mixing
    // it into the progress line.
    void Message(const std::string& line);

    TProgressMode Mode() const { return Mode_; }

    // The text of one display, at most `width` - 1 characters (0: no limit);
    // the current URL is shortened from the middle to fit.
    static std::string Format(const TCrawlFigures& figures, size_t width);

private:
    std::ostream& Err_;
    const TProgressMode Mode_;
    const size_t Width_;
    bool LineShown_ = false;
    std::chrono::steady_clock::time_point LastShown_{};
    bool ShownOnce_ = false;
};

}  // namespace tessarine::cli
