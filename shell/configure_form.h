// TConfigureForm ("Properties"): every setting of one project on pages
// chosen in a left tree. The controls are filled from a copy of the
// engine's settings when the dialog is created; OK writes them back in one
// ChangeSettings call (so a running crawl sees the rules before or after,
// never half changed); Cancel writes nothing. The deleted-links page is
// applied by the caller after OK (ApplyDeletedLinks).
//
// Ownership: the engine outlives the dialog. Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessarine {

class THeaderBand;
class TOvelDownload;
class TSettingsPage;
class TGeneralPage;
class TSystemPage;
class TSecurityPage;
class TFileCategoryPage;
class TTagsPage;
class TServerFiltersPage;
class TFolderFiltersPage;
class TFileFiltersPage;
class TLinkTranslationPage;
class TPasswordsPage;

class TConfigureForm final : public QDialog {
    Q_OBJECT
public:
    // The pages, numbered as the page tree names them.
    enum TPage {
        cpGeneral = 0,
        cpSystem = 1,
        cpArchive = 2,
        cpAudio = 3,
        cpImages = 4,
        cpText = 5,
        cpVideo = 6,
        cpTags = 7,
        cpServerFilters = 8,
        cpFolderFilters = 9,
        cpFileFilters = 10,
        cpLinkTranslation = 11,
        cpPasswords = 12,
        cpSecurity = 14,
        cpDeletedLinks = 15,
    };
    static const std::vector<TPage>& Pages();

    explicit TConfigureForm(TOvelDownload& engine, QWidget* parent = nullptr);

    void ShowPage(TPage page);
    TPage CurrentPage() const;
    QString HeaderTitle() const;
    // The tree node with this caption (the first, top-level nodes first).
    QTreeWidgetItem* Node(const QString& caption) const;
    QTreeWidget* Tree() const { return Tree_; }

    TGeneralPage& General() const;
    TSystemPage& System() const;
    TSecurityPage& Security() const;
    TFileCategoryPage& Category(TPage page) const;
    TTagsPage& Tags() const;
    TServerFiltersPage& ServerFilters() const;
    TFolderFiltersPage& FolderFilters() const;
    TFileFiltersPage& FileFilters() const;
    TLinkTranslationPage& LinkTranslation() const;
    TPasswordsPage& Passwords() const;
    QPlainTextEdit* DeletedEdit() const { return Deleted_; }
    QPushButton* OkButton() const { return Ok_; }

    // Whether the deleted-links text was edited, and its lines.
    bool DeletedChanged() const { return DeletedChanged_; }
    std::vector<std::string> DeletedLines() const;

    // OK: refuses an invalid start-URL list, else writes every page.
    void accept() override;

private:
    void BuildTree();
    QWidget* BuildDeletedPage();
    void AddPage(TPage page, QWidget* widget);
    void NodeChanged(QTreeWidgetItem* item);
    void LoadFromEngine();
    void WriteToEngine();

    TOvelDownload& Engine_;
    bool Loading_ = false;
    bool DeletedChanged_ = false;
    THeaderBand* Header_;
    QTreeWidget* Tree_;
    QStackedWidget* Stack_;
    std::map<TPage, QWidget*> Pages_;
    std::vector<TSettingsPage*> SettingsPages_;
    QPlainTextEdit* Deleted_ = nullptr;
    QPushButton* Ok_;
};

// After OK with an edited deleted-links page: the URLs no longer listed
// leave the engine's deleted links, the new ones are deleted from the
// project (each line in project form; empty lines and bare schemes skipped).
void ApplyDeletedLinks(TOvelDownload& engine, const std::vector<std::string>& lines);

}  // namespace tessarine
