// TIntegrationActForm ("Add page to project wizard"): where links that
// arrive from outside (a browser, the clipboard, another start of the
// program) go: a new download project, a project that is open, or a project
// file on disk; the URL list can be edited before OK.
//
// Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace tessarine {

class TUrlListEditor;

class TIntegrationActForm final : public QDialog {
    Q_OBJECT
public:
    enum TChoice { icNewProject, icOpenProject, icProjectFile };

    explicit TIntegrationActForm(QWidget* parent = nullptr);

    // Adds `url` unless listed already (compared without fragment and case).
    void AddURL(const std::string& url);
    std::vector<std::string> URLs() const;
    // The open projects' entries; none disables "The project is already open:".
    void SetOpenProjects(const std::vector<std::string>& entries);
    TChoice Choice() const;
    int OpenProjectIndex() const;
    std::string ProjectFile() const;
    bool AddToStartURLs() const;
    // The error lines OK would show; empty when the choice is complete.
    std::string Errors() const;

    QRadioButton* NewProjectButton() const { return NewProject_; }
    QRadioButton* AppendButton() const { return Append_; }
    QRadioButton* OpenProjectButton() const { return OpenProject_; }
    QRadioButton* ProjectFileButton() const { return FileChoice_; }
    QComboBox* Projects() const { return Projects_; }
    QLineEdit* FileEdit() const { return File_; }
    TUrlListEditor& Editor() const { return *Editor_; }

    void accept() override;

private:
    void UpdatePanel();

    QRadioButton* NewProject_;
    QRadioButton* Append_;
    QWidget* Panel_;
    QRadioButton* OpenProject_;
    QComboBox* Projects_;
    QRadioButton* FileChoice_;
    QLineEdit* File_;
    QCheckBox* AddToStart_;
    TUrlListEditor* Editor_;
};

}  // namespace tessarine
