/*
 * Keeps the open project windows and the index of the active one, and brings the tab pages and the
 * owner's command target along. A window is created hidden by NewProjectWindow and becomes a tab
 * through Dock. CloseWindow asks about unsaved work and Discard does not, but both end in Remove,
 * which takes the window apart in a fixed order. Switching goes through SetDocIndex, which
 * deactivates the old window before the new one receives the commands.
 */
#include "shell/documents.h"

#include <QApplication>
#include <QTabWidget>

#include "shell/busy_window.h"

namespace tessarine {

TDocuments::TDocuments(IDocumentsOwner& owner, QTabWidget& pages) : Owner_(owner), Pages_(pages) {}

TDocuments::~TDocuments() {
    // The index is cleared before the windows are destroyed, so Active() answers null meanwhile.
    // They go from last to first, without OnCloseDoc.
    if (TWWWDocForm* active = Active()) active->Deactivate();
    DocIndex_ = -1;
    while (!Windows_.empty()) Windows_.pop_back();
}

void* TDocuments::QueryInterface(const TGUID& iid) {
    // The cast matters because the result is a void pointer: it must point at the IOvelDocuments
    // part of the object, not at its start.
    if (iid == IOvelDocuments::IID) return static_cast<IOvelDocuments*>(this);
    return TComponentInterfaced::QueryInterface(iid);
}

TWWWDocForm& TDocuments::NewProjectWindow() {
    auto window = std::make_unique<TWWWDocForm>(Owner_.ProjectServices(), &Pages_);
    window->hide();
    TWWWDocForm& added = *window;
    Windows_.push_back(std::move(window));
    // The window is already in the list when the handler runs. The reference stays good as the
    // list grows, since the vector moves pointers, not windows.
    if (OnNewDoc) OnNewDoc(added);
    return added;
}

void TDocuments::Dock(TWWWDocForm& window) {
    const int index = Pages_.addTab(&window, QString::fromStdString(window.ProjectCaption()));
    window.show();
    Pages_.setCurrentIndex(index);
}

void TDocuments::Discard(TWWWDocForm& window) {
    const int index = IndexOfWindow(&window);
    if (index >= 0) Remove(index);
}

TWWWDocForm* TDocuments::Items(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Windows_[static_cast<size_t>(index)].get();
}

int TDocuments::IndexOfWindow(const TWWWDocForm* window) const {
    for (int i = 0; i < Count(); ++i) {
        if (Windows_[static_cast<size_t>(i)].get() == window) return i;
    }
    return -1;
}

int TDocuments::DownloadingCount() const {
    try {
        int count = 0;
        for (const auto& window : Windows_) {
            if (window->Engine().State() == edsDownload) ++count;
        }
        return count;
    } catch (...) {
        return 0;
    }
}

void TDocuments::CloseAll() {
    while (Count() > 0) {
        // Index 0 each time, because the remaining windows move down after a removal.
        if (!CloseWindow(0)) break;
    }
}

bool TDocuments::CloseWindow(int index) {
    TWWWDocForm* window = Items(index);
    if (window == nullptr) return false;
    // Changed bookmarks are unsaved work too.
    if (window->Doc().Changed() || window->Bookmarks().Changed()) {
        TOvelOptions* options = Owner_.ProjectServices().Options;
        // Without options nobody can be asked, and the changes are discarded.
        const bool discard = options == nullptr || options->CloseDocument(window);
        if (!discard && !window->SaveDocument()) return false;
    }
    Remove(index);
    return true;
}

// `index` must be valid. The window leaves the list first, so the handler and the events processed
// below no longer find it there, while `owned` keeps it alive until it is hidden and off its tab.
void TDocuments::Remove(int index) {
    TWWWDocForm* window = Items(index);
    // Compared before the erase, which shifts the later indexes.
    const bool active = index == DocIndex_;
    std::unique_ptr<TWWWDocForm> owned = std::move(Windows_[static_cast<size_t>(index)]);
    Windows_.erase(Windows_.begin() + index);
    if (OnCloseDoc) OnCloseDoc(*window);
    if (active) {
        window->Deactivate();
        Owner_.AttachCommands(nullptr);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->hide();
    QApplication::processEvents();
    const int page = Pages_.indexOf(window);
    // removeTab does not delete the page; the reset below does.
    if (page >= 0) Pages_.removeTab(page);
    owned.reset();
    QApplication::restoreOverrideCursor();
    DocIndex_ = -1;
}

int TDocuments::IndexOf(IOvelDocumentForm* window) const {
    for (int i = 0; i < Count(); ++i) {
        if (static_cast<IOvelDocumentForm*>(Windows_[static_cast<size_t>(i)].get()) == window) return i;
    }
    return -1;
}

int TDocuments::IndexOfCaption(const std::string& caption) const {
    for (int i = 0; i < Count(); ++i) {
        if (Windows_[static_cast<size_t>(i)]->ProjectCaption() == caption) return i;
    }
    return -1;
}

int TDocuments::IndexOfFileName(const std::string& fileName) const {
    for (int i = 0; i < Count(); ++i) {
        if (Windows_[static_cast<size_t>(i)]->Doc().DocName() == fileName) return i;
    }
    return -1;
}

void TDocuments::SetDocIndex(int index) {
    if (index == DocIndex_) return;
    // Fetched before DocIndex_ changes, because Active() reads it.
    TWWWDocForm* previous = Active();
    if (previous != nullptr) previous->Deactivate();
    // An index outside the list, such as -1, means that no window is active.
    if (index < 0 || index >= Count()) {
        DocIndex_ = -1;
        Owner_.AttachCommands(nullptr);
        return;
    }
    DocIndex_ = index;
    Owner_.AttachCommands(Active());
}

}  // namespace tessarine
