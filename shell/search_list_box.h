// TSearchListBox: the result list of the content search in a project
// window's "Find" pane. Each hit is a row of three lines: the page title,
// a snippet of the text around the match (grey) and the URL (underlined,
// blue until the hit has been opened, then grey). Rows appear as the search
// finds them; over the title or URL line the cursor is a hand, and a click
// there raises OnNavigateLink with the hit's URL.
//
// The search itself is search/content_search.h, over the project's
// downloaded pages; this list starts it, shows its hits and raises its
// begin, progress and end events for the window's progress box.
//
// Ownership: owns the search; the project and the main loop outlive it.
// Destroying it stops a running search and waits for it.
// Threads: GUI thread only (the search hands its events to it).
#pragma once

#include <QListWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/main_loop.h"
#include "project/project.h"
#include "search/content_search.h"

namespace tessarine {

class TSearchListBox final : public QListWidget {
    Q_OBJECT
public:
    // Where a point of a row lies.
    enum TRowLine : uint8_t { rlNone, rlTitle, rlSnippet, rlURL };

    TSearchListBox(IMainLoop& mainLoop, QWidget* parent = nullptr);
    ~TSearchListBox() override;

    // The project whose downloaded pages are searched (set once).
    void SetOvelDownload(TOvelProject* project);
    bool ProcessText() const { return ProcessText_; }
    void SetProcessText(bool value) { ProcessText_ = value; }
    bool ProcessTitle() const { return ProcessTitle_; }
    void SetProcessTitle(bool value) { ProcessTitle_ = value; }

    // Clears the rows and, unless a search runs (which goes on adding its
    // rows), searches for `term`.
    void Start(const std::string& term);
    // Ends a running search after its current page.
    void Cancel();
    bool Idle() const;
    // The term of the last search.
    std::string Term() const;

    // A row's texts and whether its hit has been opened.
    std::string RowTitle(int row) const;
    std::string RowSnippet(int row) const;
    std::string RowURL(int row) const;
    bool RowOpened(int row) const;
    // Which line of which row lies under `point` (viewport coordinates).
    TRowLine LineAt(const QPoint& point, int* row = nullptr) const;
    // Opens a row's hit as a click on its URL does.
    void OpenRow(int row);

    std::function<void()> OnSearchBegin;
    std::function<void(uint8_t percent, const std::string& page, bool& cancel)> OnSearchProgress;
    std::function<void()> OnSearchEnd;
    std::function<void(const std::string& link)> OnNavigateLink;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void AddHit(const TSearchHit& hit);

    IMainLoop& Loop_;
    std::unique_ptr<TContentSearch> Search_;
    bool ProcessText_ = true;
    bool ProcessTitle_ = true;
};

}  // namespace tessarine
