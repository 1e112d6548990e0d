/*
 * Holds two dialogs over one shared template list and a helper that prepares description text.
 * Neither dialog applies or saves anything itself: it ends with accept and leaves the choice to be
 * read through TemplateName. Both identify a template by name and look up its index when they need
 * it. In the apply dialog, Fill and each change of selection lead to SelectionChanged, which sets
 * the description and the buttons. In the save dialog the name is checked in accept, before the
 * dialog may close.
 */
#include "shell/template_forms.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "options/templates.h"
#include "shell/dialog_buttons.h"
#include "shell/header_band.h"
#include "shell/message_dialog.h"

namespace tessarine {

// A failure to read comes back as text in place of the description, so one broken template shows
// its error in the pane and the dialog stays usable for the others.
QString TemplateDescription(TOvelTemplates& templates, int index) {
    try {
        return QString::fromStdString(templates.Description(index)).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    } catch (const std::exception& error) {
        return QStringLiteral("The template cannot be read: ") + QString::fromLocal8Bit(error.what());
    }
}

// ---------------------------------------------------------------- apply and delete

TTemplatesForm::TTemplatesForm(TOvelTemplates& templates, QWidget* parent)
    : QDialog(parent),
      Templates_(templates),
      List_(new QListWidget(this)),
      Description_(new QPlainTextEdit(this)),
      Apply_(new QPushButton(QStringLiteral("&Apply"), this)),
      Delete_(new QPushButton(QStringLiteral("&Delete"), this)) {
    setObjectName(QStringLiteral("TTemplatesForm"));
    setWindowTitle(QStringLiteral("Apply Template"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new THeaderBand(QStringLiteral("Project templates"),
                                      QStringLiteral("Load the settings of a template into the active project"), this));
    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addWidget(List_, 1);
    Description_->setReadOnly(true);
    body->addWidget(Description_, 1);
    layout->addLayout(body, 1);
    auto* note = new QLabel(
        QStringLiteral("The project keeps its name, start URLs and description; every other setting is replaced."), this);
    note->setWordWrap(true);
    note->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(Delete_);
    buttons->addStretch(1);
    buttons->addWidget(Apply_);
    buttons->addWidget(cancel);
    Apply_->setDefault(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press
    // Delete while it has the focus. With this off, Enter goes to Apply, the default button.
    Delete_->setAutoDefault(false);
    layout->addLayout(buttons);
    connect(Apply_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Delete_, &QPushButton::clicked, this, &TTemplatesForm::DeleteSelected);
    connect(List_, &QListWidget::itemSelectionChanged, this, &TTemplatesForm::SelectionChanged);
    connect(List_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Runs after the widgets are laid out and connected, since it selects a row and sets the
    // description and both buttons.
    Fill();
    resize(560, 360);
}

// Rebuilds the list from the templates and selects the first row, so after a deletion the
// selection returns to the top and not to a neighbour of the deleted row.
void TTemplatesForm::Fill() {
    List_->clear();
    for (int i = 0; i < Templates_.Count(); ++i) List_->addItem(QString::fromStdString(Templates_.Get(i).Name()));
    if (List_->count() > 0) List_->setCurrentRow(0);
    // Called directly because an empty list has no row to select: this is what then clears the
    // description and disables both buttons.
    SelectionChanged();
}

void TTemplatesForm::SelectionChanged() {
    const std::string name = TemplateName();
    // -1 stands for no selection, and a negative result of IndexOf for a name the list does not
    // hold; both end in an empty description and disabled buttons.
    const int index = name.empty() ? -1 : Templates_.IndexOf(name);
    Description_->setPlainText(index >= 0 ? TemplateDescription(Templates_, index) : QString());
    Apply_->setEnabled(index >= 0);
    Delete_->setEnabled(index >= 0);
}

// Having a current item is not enough: Qt keeps the current item apart from the selection, so an
// item can stay current after it has been deselected.
std::string TTemplatesForm::TemplateName() const {
    const QListWidgetItem* item = List_->currentItem();
    return item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

void TTemplatesForm::DeleteSelected() {
    const std::string name = TemplateName();
    // The method is public and can be called without the button, so it cannot rely on Delete being
    // disabled and looks for a selection itself.
    const int index = name.empty() ? -1 : Templates_.IndexOf(name);
    if (index < 0) return;
    // Any answer other than Yes keeps the template.
    if (ShowMessageBox("Do you want to delete " + name + " ?", mtConfirmation, {mbYes, mbNo}, "Delete confirmation") !=
        mrYes) {
        return;
    }
    Templates_.Delete(index, true);
    // The deleted name has to leave the view, and the selection has to move to a template that
    // still exists.
    Fill();
}

// ---------------------------------------------------------------- save as

TSaveTemplateForm::TSaveTemplateForm(TOvelTemplates& templates, QWidget* parent)
    : QDialog(parent),
      Templates_(templates),
      Name_(new QLineEdit(this)),
      Existing_(new QListWidget(this)),
      Ok_(new QPushButton(QStringLiteral("&Save"), this)) {
    setObjectName(QStringLiteral("TSaveTemplateForm"));
    setWindowTitle(QStringLiteral("Save project settings as template"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new THeaderBand(
        QStringLiteral("Save as template"),
        QStringLiteral("New projects can start from this project's settings"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addWidget(new QLabel(QStringLiteral("Template name :"), this));
    body->addWidget(Name_);
    auto* note = new QLabel(
        QStringLiteral("The template keeps every setting except the project name, start URLs and description."), this);
    note->setWordWrap(true);
    body->addWidget(note);
    body->addWidget(new QLabel(QStringLiteral("Existing templates :"), this));
    body->addWidget(Existing_, 1);
    layout->addLayout(body, 1);
    for (int i = 0; i < Templates_.Count(); ++i) Existing_->addItem(QString::fromStdString(Templates_.Get(i).Name()));
    AddAcceptRow(*this, *layout, *Ok_);
    // A name of spaces only counts as empty, as it does in accept, which trims too.
    connect(Name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { Ok_->setEnabled(!text.trimmed().isEmpty()); });
    // Choosing an existing template replaces the typed text by its name. Saving under it unchanged
    // then leads to the replace question in accept.
    connect(Existing_, &QListWidget::currentTextChanged, Name_, &QLineEdit::setText);
    resize(500, 340);
}

// "shop" becomes "shop.ttpl" and "shop.ttpl" stays as it is. The comparison is case-sensitive, so
// "shop.TTPL" becomes "shop.TTPL.ttpl". An empty field yields the bare extension, so the result is
// a usable name only once accept has let it through.
std::string TSaveTemplateForm::TemplateName() const {
    QString name = Name_->text().trimmed();
    if (!name.endsWith(QLatin1String(TOvelTemplates::kExtension))) name += QLatin1String(TOvelTemplates::kExtension);
    return name.toStdString();
}

// Each early return skips QDialog::accept, so the dialog stays open with the typed text and the
// user can correct it.
void TSaveTemplateForm::accept() {
    const QString typed = Name_->text().trimmed();
    if (typed.isEmpty()) return;
    // Looks at the typed text, before the extension is added: afterwards "." and ".." could no
    // longer be recognised by comparison. A "/" would make the name a path into another folder.
    if (typed.contains(QLatin1Char('/')) || typed == QLatin1String(".") || typed == QLatin1String("..")) {
        ShowMessageBox("A template name cannot hold \"/\" and cannot be \".\" or \"..\".", mtError, {mbOK},
                       "Invalid template name");
        return;
    }
    // The lookup uses the completed name, so typing "shop" also finds an existing "shop.ttpl" and
    // asks before replacing it.
    const std::string name = TemplateName();
    if (Templates_.IndexOf(name) >= 0 &&
        ShowMessageBox("The template " + name + " exists. Do you want to replace it ?", mtConfirmation, {mbYes, mbNo},
                       "Replace template") != mrYes) {
        return;
    }
    QDialog::accept();
}

}  // namespace tessarine
