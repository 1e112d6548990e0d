// TNewProjectForm ("New Project"): where a user starts a project, either a
// standard one ("Blank Project" or "Wizard") or one based on a template of
// the templates folder. It collects the start URLs, the project name and
// file name (both follow the first URL's host until the user edits them)
// and the three Build switches; the main window applies the results to a
// new project window. TNewProjectActForm asks what to do next with a new
// blank project.
//
// Ownership: the options and the template list are the program's and
// outlive the dialog. Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace tessarine {

class TOvelOptions;
class TOvelTemplates;
class TUrlListEditor;

// What a new project starts with; the main window applies it to a new
// project window.
struct TNewProjectValues {
    std::string ProjectName;
    std::vector<std::string> URLs;
    std::string FileName;      // empty: the document stays untitled
    std::string TemplateName;  // empty: the default settings
    bool BuildReadyTree = false;
    bool BuildIgnored = true;
    bool BuildEmails = false;
};

class TNewProjectForm final : public QDialog {
    Q_OBJECT
public:
    enum TPage { npStandard = 0, npTemplate = 1 };
    enum TProjectType { ptNone = -1, ptBlank = 0, ptWizard = 1 };

    // `options` (download folder) and `templates` may be null.
    TNewProjectForm(TOvelOptions* options, TOvelTemplates* templates, QWidget* parent = nullptr);

    // "Using Template": the template page alone, with its own header.
    void ShowTemplatePageOnly();
    void SetPage(TPage page);

    TPage Page() const;
    TProjectType ProjectType() const;
    std::string TemplateName() const;
    std::string ProjectName() const;
    std::vector<std::string> URLs() const;
    std::string FileName() const;
    bool BuildReadyTree() const;
    bool BuildIgnored() const;
    bool BuildEmails() const;
    // The results together; the template only on the template page.
    TNewProjectValues Values() const;
    // The numbered error lines OK would show; empty when all is complete.
    std::string Errors() const;
    // The file name proposed for the first URL's host in `folder`: host +
    // ".tsw", else host + N + ".tsw" for the first N from 0 that is free.
    static std::string ProposedFileName(const std::string& folder, const std::string& firstURL);

    TUrlListEditor& Editor() const { return *Editor_; }
    QListWidget* Types() const { return Types_; }
    QListWidget* Templates() const { return TemplateList_; }
    QLineEdit* NameEdit() const { return Name_; }
    QLineEdit* FileEdit() const { return File_; }
    QPushButton* MoreButton() const { return More_; }
    QWidget* BuildRow() const { return BuildRow_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildStandardPage();
    QWidget* BuildTemplatePage();
    void FillTemplates();
    void DeleteTemplate();
    void TemplateChanged();
    void TypeChanged();
    void AutoName();
    void ChooseFile();
    void ShowMore(bool more);
    std::string DownloadFolder() const;

    TOvelOptions* Options_;
    TOvelTemplates* TemplateSource_;
    bool AutoFileName_ = true;
    bool AutoProjectName_ = true;
    QWidget* Header_;
    QTreeWidget* Pages_;
    QStackedWidget* Stack_;
    QListWidget* Types_ = nullptr;
    QLabel* TypeLabel_ = nullptr;
    QListWidget* TemplateList_ = nullptr;
    QLineEdit* UsingTemplate_ = nullptr;
    TUrlListEditor* Editor_;
    QLineEdit* Name_;
    QLineEdit* File_;
    QPushButton* More_;
    QWidget* BuildRow_;
    QCheckBox* BuildReady_;
    QCheckBox* BuildIgnored_;
    QCheckBox* BuildEmails_;
};

// "What do you want to do next ?" after a new blank project.
class TNewProjectActForm final : public QDialog {
    Q_OBJECT
public:
    explicit TNewProjectActForm(QWidget* parent = nullptr);
    bool DownloadNow() const;
    QRadioButton* CustomizeButton() const { return Customize_; }
    QRadioButton* DownloadButton() const { return Download_; }

private:
    QRadioButton* Customize_;
    QRadioButton* Download_;
};

}  // namespace tessarine
