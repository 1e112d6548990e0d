// The project template dialogs of the main window: TTemplatesForm picks a
// template of the templates folder to apply to the active project (and
// deletes templates), TSaveTemplateForm names the template the active
// project's settings are saved as.
//
// Ownership: the template list is the main window's and outlives the
// dialogs. Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tessarine {

class TOvelTemplates;

// A template's description for showing: its lines separated by "\n".
QString TemplateDescription(TOvelTemplates& templates, int index);

class TTemplatesForm final : public QDialog {
    Q_OBJECT
public:
    explicit TTemplatesForm(TOvelTemplates& templates, QWidget* parent = nullptr);

    // The selected template's name; empty when none.
    std::string TemplateName() const;
    // Asks, then deletes the selected template and its file.
    void DeleteSelected();

    QListWidget* List() const { return List_; }
    QPlainTextEdit* DescriptionView() const { return Description_; }
    QPushButton* ApplyButton() const { return Apply_; }
    QPushButton* DeleteButton() const { return Delete_; }

private:
    void Fill();
    void SelectionChanged();

    TOvelTemplates& Templates_;
    QListWidget* List_;
    QPlainTextEdit* Description_;
    QPushButton* Apply_;
    QPushButton* Delete_;
};

class TSaveTemplateForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSaveTemplateForm(TOvelTemplates& templates, QWidget* parent = nullptr);

    // The file name of the template: the typed name with ".ttpl" added when missing.
    std::string TemplateName() const;
    QLineEdit* NameEdit() const { return Name_; }
    QListWidget* Existing() const { return Existing_; }

    // OK: refuses a name that cannot be a file of the folder and asks
    // before an existing template is replaced.
    void accept() override;

private:
    TOvelTemplates& Templates_;
    QLineEdit* Name_;
    QListWidget* Existing_;
    QPushButton* Ok_;
};

}  // namespace tessarine
