// The page analysis: one pass over a fetched HTML page that collects its
// links into a TOvelLevelLinks list and writes the page in its stored form,
// every recognised link replaced by the placeholder of its position in that
// list (engine/stored_page.h has the form and its reader).
//
// TOvelHTMLElements analyses synchronously on the calling thread; TOvelContent
// runs the same analysis on a content thread of its own and reports through
// events. Whatever the thread, one program-wide lock lets only one analysis
// run at a time in the whole program; it is held for the analysis alone
// (never while an event handler runs) and released on every exit path.
//
// The page keeps its own bytes and character set: only the rewritten
// attributes change, and the stored form's 0xA4 escape keeps the page's own
// bytes apart from the placeholders.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/connection_thread.h"
#include "engine/html_tokenizer.h"
#include "engine/html_writer.h"
#include "engine/links.h"
#include "foundation/link_kinds.h"

namespace tessarine {

// The analyser with its link list. One thread at a time uses an object; the
// list itself may be read from other threads (it locks itself), but its
// positions are the page's placeholders, so nobody but the analyser changes
// it while an analysis runs.
class TOvelHTMLElements {
public:
    TOvelHTMLElements();
    virtual ~TOvelHTMLElements();
    TOvelHTMLElements(const TOvelHTMLElements&) = delete;
    TOvelHTMLElements& operator=(const TOvelHTMLElements&) = delete;

    // Analyses `input` and returns its stored form (header + rewritten body),
    // which the analyser owns until the next analysis. The links found are
    // added to Links(), after any already there (positions, and so the
    // placeholders and header lines, count them all). Links() is indexed, so
    // a URL met again reuses its entry. Holds the program-wide analysis lock
    // throughout; an exception (out of memory) leaves the output empty.
    const std::string& Analyze(std::string_view input);
    // The stored form of the last analysis.
    const std::string& Output() const { return Output_; }

    // The level given to new links and, at once, to every link in the list.
    void SetLevel(int32_t level);
    int32_t Level() const { return Links_.Level(); }
    // The page's URL: the Page of every link found from now on, and the URL
    // of the stored form's "saved from" line. Not while an analysis runs.
    void SetPage(std::string url);
    const std::string& Page() const { return Page_; }

    TOvelLevelLinks& Links() { return Links_; }
    const TOvelLevelLinks& Links() const { return Links_; }

    // Whether the input is a style sheet rather than an HTML page: its
    // url() and @import links become placeholders, and the stored form has
    // no "saved from" line (a style sheet has no comment a browser skips
    // there). Not while an analysis runs.
    void SetStyleSheet(bool styleSheet) { StyleSheet_ = styleSheet; }
    bool StyleSheet() const { return StyleSheet_; }

protected:
    // Polled during an analysis (every few hundred tokens); when it answers
    // true the analysis stops at once and leaves an empty output.
    virtual bool StopRequested() const { return false; }
    // Hands the stored form over, leaving the analyser's output empty.
    std::string TakeOutput() { return std::move(Output_); }

private:
    // A raw link met before in this analysis, and the position it got.
    struct TKnownLink {
        std::string Raw;
        size_t Position = std::string::npos;
    };

    // The analysis proper; the caller holds the program-wide lock.
    void Run(std::string_view input);
    void ProcessTag(const THtmlToken& tag);
    // Makes the first <base href> the address later links resolve against.
    void TakeBase(const THtmlToken& tag);
    void ProcessLinkAttribute(const THtmlToken& tag, std::string_view name, TOvelPublishedTagsKind kind);
    // srcset, imagesrcset, style attributes, and the links of elements the
    // tokenizer does not tell apart (source, video, SVG image).
    void ProcessOtherLinks(const THtmlToken& tag);
    void ProcessSrcset(const THtmlToken& tag, std::string_view name);
    void ProcessStyleAttribute(const THtmlToken& tag);
    // The text of a <style> element.
    void ProcessStyleElement(const THtmlToken& text);
    void RunStyleSheet(std::string_view input);
    // Registers the links of style text that `fits` accepts and hands the
    // text over in pieces: `text` the bytes kept as written, `placeholder`
    // the position of each registered link. True when one was registered.
    template <class Text, class Placeholder, class Fits>
    bool RewriteStyleText(std::string_view css, Text text, Placeholder placeholder, Fits fits);
    // Relative links resolve against the page again; the table of known raw
    // links (one per thread, reused by every analysis on it) is emptied.
    void ResetLinkBase();
    void ProcessEventAttributes(const THtmlToken& tag);
    void ProcessEventAttribute(const THtmlToken& tag, size_t attribute);
    // Registers raw link `raw` (the list's entry for its URL, a new one when
    // none) and returns its position; npos for an empty `raw`.
    size_t Register(std::string_view raw, TOvelPublishedTagsKind kind);
    // An empty value to fill for the current tag; CommitValue makes it the
    // new value of `attribute`, otherwise the next NextValue reuses it.
    THtmlAttributeValue& NextValue();
    void CommitValue(const THtmlToken& tag, const THtmlAttribute& attribute);
    void ComposeOutput();

    TOvelLevelLinks Links_{true};
    std::string Page_;
    // What relative links resolve against: the page itself, or the address its
    // first <base href> names (as a browser resolves them). Shared by the
    // links found on the page.
    std::shared_ptr<const std::string> LinkBase_;
    bool BaseSeen_ = false;
    bool StyleSheet_ = false;
    std::string Output_;

    // State of one analysis.
    THtmlWriter* Writer_ = nullptr;
    TOvelPublishedTagsKind ScriptKind_ = eptUnknown;  // tag kind of links a script scan registers
    bool StyleElementOpen_ = false;  // the last token opened a <style> element
    std::vector<THtmlAttributeEdit> Edits_;
    std::vector<THtmlAttributeValue> Values_;
    size_t ValuesUsed_ = 0;
    std::vector<std::pair<uint8_t, size_t>> Events_;  // (event number, attribute) of the current tag
    // Raw links with a URL met lately, by hash of their text (one per slot,
    // the latest wins): a link a page repeats is found again without making
    // and resolving a link. A miss only costs the full registration. The
    // analysing thread's table, while an analysis runs.
    std::vector<TKnownLink>* Known_ = nullptr;
    std::string DecodeScratch_;
    std::string CleanScratch_;
};

// The analyser of one fetch page, analysing on its own content thread.
//
// Threads: Analyze, SetBase, SetPage, SetLevel and Wait are called by the
// owner, one call at a time and never from the handlers; Abort and Running
// from any thread. The events run on the content thread, one after another;
// set them before the first analysis. Exceptions from handlers are dropped.
//
// One analysis raises OnAnalyzeStart, then either OnAnalyzed and OnDone, or
// OnAborted when Abort() came before the outcome was settled. An analysis
// that fails (out of memory) also ends with OnAborted, so that the page is
// always completed.
class TOvelContent : public TOvelHTMLElements {
public:
    TOvelContent();
    // Stops a running analysis and joins its thread. Events that have not
    // begun by then are not raised any more; one already running is waited
    // for, so the owner should call Abort and Wait itself while the state its
    // handlers use is still there.
    ~TOvelContent() override;

    // Keeps `input`, clears the links and analyses on the content thread. A
    // running analysis is first stopped without raising any of its events.
    // std::logic_error when called from one of the events.
    void Analyze(std::string input);
    // The same, called by the connection that fetched the page as the last
    // step of its (pooled) thread: the analysis runs on that thread right
    // after the connection's work, without waking another one.
    void AnalyzeAfterThisTask(std::string input);
    // The priority of the content thread; also while an analysis runs.
    void SetPriority(TThreadPriority priority);
    // When `url` differs from Page(): it becomes the page URL, and a kept
    // input is analysed again (as Analyze does).
    void SetBase(const std::string& url);
    // Marks the running analysis aborted; it stops soon after and raises
    // OnAborted. No effect when none runs or its outcome is already settled.
    void Abort();
    // From Analyze until the last event of that analysis has returned.
    bool Running() const { return Running_.load(std::memory_order_acquire); }
    // Joins the content thread; returns at once on the content thread itself.
    void Wait();

    std::function<void()> OnAnalyzeStart;
    std::function<void(TOvelLevelLinks& links)> OnAnalyzed;
    // The stored form, moved out of the analyser (Output() is empty after).
    std::function<void(std::string&& storedForm)> OnDone;
    std::function<void()> OnAborted;

protected:
    bool StopRequested() const override { return Aborted_.load(std::memory_order_relaxed); }

private:
    void Start(std::string input, TOvelConnectionThread::TStart start);
    void RunThread();
    // Stops a running analysis without its events and joins its thread.
    void StopQuietly();
    bool OnContentThread() const { return ContentThread_.load() == std::this_thread::get_id(); }
    template <class Handler, class... Args>
    void Raise(const Handler& handler, Args&&... args);

    std::string Input_;
    bool HasInput_ = false;
    TThreadPriority Priority_ = tpNormal;
    std::unique_ptr<TOvelConnectionThread> Thread_;
    // The content thread's id while it runs; set by the thread itself, as
    // Thread_ may still be being assigned when it starts.
    std::atomic<std::thread::id> ContentThread_{};
    std::atomic<bool> Running_{false};
    std::atomic<bool> Aborted_{false};
    std::atomic<bool> Quiet_{false};  // no more events for the running analysis
    std::mutex Outcome_;              // settles OnDone against a late Abort
    bool Settled_ = false;            // guarded by Outcome_
};

}  // namespace tessarine
