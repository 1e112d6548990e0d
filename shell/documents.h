// TDocuments: the open project windows of the main window, in the order of
// its page control's tabs, with the active one (`DocIndex`). Plug-ins reach
// it through IOvelDocuments (the automation object hands it out).
//
// Ownership: owns the project windows (a window docked as a tab has the
// page control as its Qt parent; the list deletes it, which takes the tab
// away). Threads: the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interfaced.h"
#include "shell/project_form.h"

class QTabWidget;

namespace tessarine {

class IOvelDocuments : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{5D35A6FB-6C2F-5146-BB6B-A67994CECA27}");
    virtual int Count() const = 0;
    // Projects whose engine downloads (0 when asking raised).
    virtual int DownloadingCount() const = 0;
    virtual void CloseAll() = 0;
    virtual bool CloseWindow(int index) = 0;
    virtual int IndexOf(IOvelDocumentForm* window) const = 0;
    virtual int IndexOfCaption(const std::string& caption) const = 0;
    virtual int IndexOfFileName(const std::string& fileName) const = 0;
    virtual int DocIndex() const = 0;
    virtual void SetDocIndex(int index) = 0;
    virtual IOvelDocumentForm* ActiveDocument() const = 0;
    virtual IOvelDocumentForm* Document(int index) const = 0;

protected:
    ~IOvelDocuments() = default;
};

// What the list needs from its owner, the main window.
class IDocumentsOwner {
public:
    // The services every new project window gets.
    virtual TProjectServices ProjectServices() = 0;
    // Makes `window` the active window's command target, or clears the
    // target (null).
    virtual void AttachCommands(TWWWDocForm* window) = 0;
    // The page of `window` becomes the current one.
    virtual void ShowPage(TWWWDocForm* window) = 0;

protected:
    ~IDocumentsOwner() = default;
};

class TDocuments final : public TComponentInterfaced, public IOvelDocuments {
public:
    TDocuments(IDocumentsOwner& owner, QTabWidget& pages);
    ~TDocuments() override;

    void* QueryInterface(const TGUID& iid) override;

    // A new, hidden project window at the end of the list (not docked yet).
    TWWWDocForm& NewProjectWindow();
    // Docks `window` as the last page and makes it the current one.
    void Dock(TWWWDocForm& window);
    // Takes `window` away without any question (a failed open).
    void Discard(TWWWDocForm& window);
    TWWWDocForm* Items(int index) const;
    int IndexOfWindow(const TWWWDocForm* window) const;
    TWWWDocForm* Active() const { return Items(DocIndex_); }

    // IOvelDocuments
    int Count() const override { return static_cast<int>(Windows_.size()); }
    int DownloadingCount() const override;
    // Closes the first window while windows remain; stops at a window that
    // refuses, leaving it and the ones after it open.
    void CloseAll() override;
    // The close-document rule (discard, or save first and close only when
    // the save succeeded); true when the window was closed.
    bool CloseWindow(int index) override;
    int IndexOf(IOvelDocumentForm* window) const override;
    int IndexOfCaption(const std::string& caption) const override;
    int IndexOfFileName(const std::string& fileName) const override;
    int DocIndex() const override { return DocIndex_; }
    void SetDocIndex(int index) override;
    IOvelDocumentForm* ActiveDocument() const override { return Active(); }
    IOvelDocumentForm* Document(int index) const override { return Items(index); }

    std::function<void(TWWWDocForm& window)> OnNewDoc;
    std::function<void(TWWWDocForm& window)> OnCloseDoc;

private:
    void Remove(int index);

    IDocumentsOwner& Owner_;
    QTabWidget& Pages_;
    std::vector<std::unique_ptr<TWWWDocForm>> Windows_;
    int DocIndex_ = -1;
};

}  // namespace tessarine
