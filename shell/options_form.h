// TOptionsForm ("Settings"): the modal dialog in which the user edits the
// program-wide options: connection, dial-up, disconnect and exit, the two
// proxies, external browsers, download folder, integration, confirmations,
// help compiler, toolbar look, the image-viewer pages and the plug-in list.
// A navigation tree on the left chooses the page; the header names it.
//
// The dialog fills its controls from the options when it is created and
// writes them back only on OK or Apply (WriteBack); it never saves the
// options itself: ShowOptionsDialog does, after OK. Lists are edited on
// working copies owned by the dialog.
//
// Every control has an object name (the tests and the screenshots find
// them by it). GUI thread only; the options outlive the dialog.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "options/options.h"

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessarine {

class THeaderBand;
class TImageFiltersSettingsForm;

enum TOptionsPage : int {
    opConnection,
    opDialUp,
    opDisconnect,
    opProxyHTTP,
    opProxyFTP,
    opBrowsers,
    opDirectories,
    opIntegration,
    opConfirmations,
    opHelpCompiler,
    opPlugins,
    opLookAndStyle,
    opImageFilters,
    opThumbnails,
    opSlideShow,
    opPageCount
};

class TOptionsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(TOvelOptions& options, QWidget* parent = nullptr);
    ~TOptionsForm() override;

    void ShowPage(TOptionsPage page);
    TOptionsPage CurrentPage() const { return Current_; }
    QString PageTitle() const;
    QTreeWidget* Navigation() const { return Tree_; }
    // The widget of a page (to look at or screenshot it).
    QWidget* Page(TOptionsPage page) const;

    // Writes every control back into the options, in the fixed order; stops
    // at an unreadable time box (after showing why) and answers false.
    bool WriteBack();

    // What the browse buttons ask (tests replace them); empty: nothing chosen.
    std::function<std::optional<std::string>(const std::string& current)> ChooseFolder;
    std::function<std::optional<std::string>()> ChooseProgram;
    std::function<std::optional<std::string>(const std::string& current)> FindCompiler;
    // Shows the "Invalid Entry" error (tests replace it).
    std::function<void(const std::string& text)> ShowInvalidEntry;

    // A page built by another part of the program (the plug-in manager)
    // replaces the plug-in list page when set before a dialog is created.
    using TPageFactory = std::function<QWidget*(TOvelOptions& options, QWidget* parent)>;
    static void SetPluginsPageFactory(TPageFactory factory);

protected:
    void done(int result) override;

private:
    struct TControls;
    void BuildNavigation();
    void BuildPages();
    QWidget* BuildConnectionPage();
    QWidget* BuildDialUpPage();
    QWidget* BuildDisconnectPage();
    QWidget* BuildProxyPage(bool ftp);
    QWidget* BuildBrowsersPage();
    QWidget* BuildDirectoriesPage();
    QWidget* BuildIntegrationPage();
    QWidget* BuildConfirmationsPage();
    QWidget* BuildHelpCompilerPage();
    QWidget* BuildPluginsPage();
    QWidget* BuildLookAndStylePage();
    QWidget* BuildSlideShowPage();
    void UpdateDialUpEnables();
    void FillToolFields();
    void ShowFreeSpace();
    void WriteIntegration();
    void WriteBrowsers();

    TOvelOptions& Options_;
    std::unique_ptr<TControls> C_;
    // Working copy of the external browsers; the viewers and editors have no
    // page and stay as they are.
    TOvelUtilityApps Browsers_;
    bool Filling_ = false;
    // The image-viewer dialog whose filter and thumbnail groups are shown
    // on the image pages; it keeps their working copies.
    TImageFiltersSettingsForm* ImagePages_ = nullptr;
    THeaderBand* Header_ = nullptr;
    QTreeWidget* Tree_ = nullptr;
    QStackedWidget* Stack_ = nullptr;
    QWidget* Pages_[opPageCount] = {};
    TOptionsPage Current_ = opConnection;
};

// A time of day (days since 1899-12-30; the date is ignored) as the time
// boxes show it, "hh:nn".
QString FormatTimeBox(double days);

// Shows the dialog modally; after OK saves the options and reports a
// failing save as an error. True when OK was pressed.
bool ShowOptionsDialog(TOvelOptions& options, QWidget* parent);

}  // namespace tessarine
