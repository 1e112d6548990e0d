/*
 * Wraps the program's options, options file, downloads and project windows in the interfaces that
 * plug-ins call. Calls made through Guarded or GuardedCall turn an exception into a log entry and
 * a fallback value, so it does not travel into the plug-in's code. TPluginAutomation is the
 * starting point: it hands out the options, and itself as the document list, from which a plug-in
 * gets a view of a project window. The views refer to the program's own objects and must not be
 * used after those are gone.
 */
#include "plugins/plugin_host_views.h"

#include "engine/download.h"
#include "foundation/log_sink.h"
#include "shell/main_form.h"
#include "shell/message_dialog.h"
#include "shell/project_form.h"

namespace tessarine {
namespace {

// Runs `body`; an exception becomes `fallback` (and a log entry).
template <class Body, class Result>
Result Guarded(const char* where, Body&& body, Result fallback) {
    // Result is deduced from `fallback`, and what `body` returns is converted to it. That is why
    // callers spell out types such as int32_t{...} and std::string().
    try {
        return body();
    } catch (...) {
        // Has to stay inside the handler, where the caught exception is still the current one.
        LogCaught(where);
        return fallback;
    }
}

// For bodies without a result of their own: reaching the end gives prOk, an exception prFailed.
int32_t GuardedCall(const char* where, const std::function<void()>& body) {
    return Guarded(
        where,
        [&] {
            body();
            return int32_t{plugin::prOk};
        },
        int32_t{plugin::prFailed});
}

}  // namespace

// ---------------------------------------------------------------- options

int32_t TPluginOptionsView::GetUserAgent(std::string& value) {
    // If UserAgent() throws, the assignment is not reached and `value` keeps what it held, so the
    // result has to be looked at first.
    return GuardedCall("plug-ins: user agent", [&] { value = Options_.UserAgent(); });
}

int32_t TPluginOptionsView::GetLanguage(std::string& value) {
    return GuardedCall("plug-ins: language", [&] { value = Options_.Language(); });
}

int32_t TPluginOptionsView::Save() {
    // Two kinds of failure end in prFailed: SaveOptions answering anything but kOptionsOk, and an
    // exception.
    return Guarded("plug-ins: saving the options",
                   [&] { return Options_.SaveOptions() == kOptionsOk ? int32_t{plugin::prOk} : int32_t{plugin::prFailed}; },
                   int32_t{plugin::prFailed});
}

// ---------------------------------------------------------------- options file

std::string TPluginStoreView::ReadString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) {
    // When the read throws, the caller's default comes back, so a plug-in cannot tell this from a
    // key that really holds that value.
    return Guarded("plug-ins: reading the options", [&] { return Store_.ReadString(section, key, defaultValue); },
                   defaultValue);
}

int32_t TPluginStoreView::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) {
    return Guarded("plug-ins: reading the options", [&] { return Store_.ReadInteger(section, key, defaultValue); },
                   defaultValue);
}

bool TPluginStoreView::ReadBool(const std::string& section, const std::string& key, bool defaultValue) {
    return Guarded("plug-ins: reading the options", [&] { return Store_.ReadBool(section, key, defaultValue); },
                   defaultValue);
}

void TPluginStoreView::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // The method returns nothing, so GuardedCall's prFailed is dropped and an exception while
    // writing shows up in the log alone.
    GuardedCall("plug-ins: writing the options", [&] { Store_.WriteString(section, key, value); });
}

void TPluginStoreView::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    GuardedCall("plug-ins: writing the options", [&] { Store_.WriteInteger(section, key, value); });
}

void TPluginStoreView::WriteBool(const std::string& section, const std::string& key, bool value) {
    GuardedCall("plug-ins: writing the options", [&] { Store_.WriteBool(section, key, value); });
}

bool TPluginStoreView::SectionExists(const std::string& section) {
    // An exception also gives false, so false does not prove that the section is missing.
    return Guarded("plug-ins: reading the options", [&] { return Store_.SectionExists(section); }, false);
}

bool TPluginStoreView::ValueExists(const std::string& section, const std::string& key) {
    return Guarded("plug-ins: reading the options", [&] { return Store_.ValueExists(section, key); }, false);
}

void TPluginStoreView::EraseSection(const std::string& section) {
    GuardedCall("plug-ins: writing the options", [&] { Store_.EraseSection(section); });
}

// ---------------------------------------------------------------- download

plugin::TOvelState TPluginDownloadView::State() { return static_cast<plugin::TOvelState>(Engine_.State()); }

std::string TPluginDownloadView::ProjectName() {
    return Guarded("plug-ins: project name", [&] { return Engine_.ProjectName(); }, std::string());
}

std::vector<std::string> TPluginDownloadView::StartURLs() {
    return Guarded(
        "plug-ins: start URLs",
        [&] { return Engine_.StartURLs(); },
        std::vector<std::string>());
}

// The counts are taken from the engine at each call and not kept here, so two calls may give
// different numbers.
int32_t TPluginDownloadView::ReadyCount() { return Engine_.Ready().Count(); }
int32_t TPluginDownloadView::QueueCount() { return Engine_.Queue().Count(); }
int32_t TPluginDownloadView::WorkingCount() { return Engine_.Working().Count(); }
int32_t TPluginDownloadView::FailedCount() { return Engine_.Failed().Count(); }
int32_t TPluginDownloadView::IgnoredCount() { return Engine_.Ignored().Count(); }
int32_t TPluginDownloadView::EmailCount() { return Engine_.Emails().Count(); }

// ---------------------------------------------------------------- project windows

TPluginDocumentFormView::TPluginDocumentFormView(TWWWDocForm& window) : Window_(window), Download_(window.Engine()) {}

std::string TPluginDocumentFormView::Caption() { return Window_.ProjectCaption(); }

std::string TPluginDocumentFormView::FileName() {
    return Guarded(
        "plug-ins: project file name",
        [&] {
            std::string name = Window_.Doc().DocName();
            // A document still named kUntitled is reported as an empty string, so a plug-in can
            // test for a missing file name without knowing the placeholder.
            return name == TOvelDocument::kUntitled ? std::string() : name;
        },
        std::string());
}

// ---------------------------------------------------------------- automation

TPluginAutomation::TPluginAutomation(TMainForm& main, TOvelOptions& options) : Main_(main), Options_(options) {}

int32_t TPluginAutomation::Get_Documents(plugin::IOvelDocuments*& value) {
    // This object is itself the document list, so the pointer is borrowed and lives no longer than
    // the automation object.
    value = static_cast<plugin::IOvelDocuments*>(this);
    return plugin::prOk;
}

int32_t TPluginAutomation::Get_Options(plugin::IOvelOptions*& value) {
    value = &Options_;
    return plugin::prOk;
}

int32_t TPluginAutomation::Get_Templates(void*& value) {
    // The call succeeds with a null pointer, so the caller has to test the pointer as well as the
    // result.
    value = nullptr;
    return plugin::prOk;
}

void TPluginAutomation::ShowMessage(const std::string& text, const std::string& caption) {
    GuardedCall("plug-ins: message", [&] { ShowMessageBox(text, mtInformation, {mbOK}, caption); });
}

bool TPluginAutomation::AskYesNo(const std::string& text, const std::string& caption) {
    // Only the Yes button gives true; any other answer, or an exception, counts as no.
    return Guarded("plug-ins: question",
                   [&] { return ShowMessageBox(text, mtConfirmation, {mbYes, mbNo}, caption) == mrYes; }, false);
}

// Returns the view kept for a window, making it on first use, so repeated calls give the same
// pointer while the window stays in the list. Views_ owns the view: once the window has left the
// list, the next call destroys it, and pointers a plug-in still holds are dead.
plugin::IOvelDocumentForm* TPluginAutomation::ViewOf(TWWWDocForm* window) {
    TDocuments& documents = Main_.Documents();
    // Views of windows that have closed go; a window is never asked for
    // after its view went, as the plug-in reached it through this object.
    std::erase_if(Views_, [&](const auto& entry) { return documents.IndexOfWindow(entry.first) < 0; });
    // Tested after the sweep, so even a call without a window clears out old views.
    if (window == nullptr) return nullptr;
    auto& view = Views_[window];
    // The lookup has just added an empty entry for a new window. Should making the view throw,
    // that entry stays null and the next call tries again.
    if (view == nullptr) view = std::make_unique<TPluginDocumentFormView>(*window);
    return view.get();
}

int32_t TPluginAutomation::Count() { return Main_.Documents().Count(); }
int32_t TPluginAutomation::DownloadingCount() { return Main_.Documents().DownloadingCount(); }
int32_t TPluginAutomation::DocIndex() { return Main_.Documents().DocIndex(); }

void TPluginAutomation::SetDocIndex(int32_t index) {
    GuardedCall("plug-ins: activating a project", [&] {
        // An index outside the list is ignored without a log entry: with three projects, 0 to 2
        // are accepted. The same number then selects the page, so pages and documents have to be
        // in the same order.
        if (index < 0 || index >= Main_.Documents().Count()) return;
        Main_.Pages()->setCurrentIndex(index);
        Main_.SyncTabs();
    });
}

// A null window from Active() passes through ViewOf as nullptr, which the plug-in has to check
// for.
plugin::IOvelDocumentForm* TPluginAutomation::ActiveDocument() { return ViewOf(Main_.Documents().Active()); }
plugin::IOvelDocumentForm* TPluginAutomation::Document(int32_t index) { return ViewOf(Main_.Documents().Items(index)); }

int32_t TPluginAutomation::IndexOfCaption(const std::string& caption) {
    return Main_.Documents().IndexOfCaption(caption);
}

int32_t TPluginAutomation::IndexOfFileName(const std::string& fileName) {
    return Main_.Documents().IndexOfFileName(fileName);
}

}  // namespace tessarine
