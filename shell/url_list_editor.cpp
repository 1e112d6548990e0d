/*
 * Decides which texts may enter a list of start URLs and lets the user edit that list. A typed
 * text passes IsAddableURL, is normalized, is compared with the rows by KeyOf and only then
 * becomes a row; the rows themselves are the only store. Being addable is not the same as being
 * valid, so a row can be accepted and still be drawn red and fail Validate. Selecting a row copies
 * it into the edit and enables the buttons, and ResetEdit restores the state without a selection.
 * Changed is emitted when the list is edited, not when the selection moves.
 */
#include "shell/url_list_editor.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/url_functions.h"
#include "shell/busy_window.h"
#include "shell/url_select_form.h"

namespace tessarine {
namespace {

// Searching backwards from position 0 tries that position alone, so the rest of the text is never
// scanned.
bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Folds A to Z only, whatever the locale, and leaves the bytes of UTF-8 characters as they are.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The comparison key of a list entry: without fragment, scheme and server
// in lower case; the path and query keep their case (SameURL).
std::string KeyOf(const std::string& url) {
    std::string key = url.substr(0, url.find('#'));
    const size_t folded = URLCaseFreeLength(key);
    return Lower(key.substr(0, folded)) + key.substr(folded);
}

// Draws a valid URL blue and underlined, an invalid one red.
class TUrlDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // Has to come first: it fills the option from the model and would overwrite the font and
        // colours set below.
        QStyledItemDelegate::initStyleOption(option, index);
        // Tested anew whenever the row is drawn, so the colour follows a changed text without any
        // stored state.
        const bool valid = IsValidStartURL(index.data().toString().toStdString());
        option->font.setUnderline(valid);
        const QColor color = valid ? QColor(Qt::blue) : QColor(Qt::red);
        option->palette.setColor(QPalette::Text, color);
        // A selected row is painted with this colour instead of Text, so an invalid URL needs a
        // light red here to stay recognizable on the highlight.
        option->palette.setColor(QPalette::HighlightedText, valid ? option->palette.color(QPalette::HighlightedText)
                                                                  : QColor(255, 200, 200));
    }
};

}  // namespace

bool IsValidStartURL(const std::string& url) {
    const std::string server = Lower(ServerOf(url));
    for (const char* scheme : {"http://", "https://", "ftp://"}) {
        if (!StartsWith(server, scheme)) continue;
        const std::string host = HostNameOf(server.substr(std::string_view(scheme).size()));
        const size_t dots = static_cast<size_t>(std::count(host.begin(), host.end(), '.'));
        return dots >= 2 && host.back() != '.';
    }
    return false;
}

bool IsWebAddress(const std::string& text) {
    // The kind and the written scheme must agree: a text that is classified as absolute but begins
    // with another scheme is refused.
    const TOvelLinkKind kind = ClassifyLink(text, "");
    const std::string lower = Lower(text);
    return (kind == lkAbsolute && (StartsWith(lower, "http://") || StartsWith(lower, "https://"))) ||
           (kind == lkFTP && StartsWith(lower, "ftp://"));
}

bool IsAddableURL(const std::string& text) {
    if (!IsWebAddress(text)) return false;
    // IsWebAddress has made sure that "//" is there, and the first one belongs to the scheme.
    const std::string rest = text.substr(text.find("//") + 2);
    const size_t dot = rest.find('.');
    return dot != std::string::npos && dot != 0 && rest.find_last_of('.') != rest.size() - 1;
}

// ---------------------------------------------------------------- TUrlsListBox

TUrlsListBox::TUrlsListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("TUrlsListBox"));
    // The view does not take ownership of its delegate; the parent given here is what deletes it.
    setItemDelegate(new TUrlDelegate(this));
    setUniformItemSizes(false);
}

std::vector<std::string> TUrlsListBox::URLs() const {
    std::vector<std::string> urls;
    urls.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i) urls.push_back(item(i)->text().toStdString());
    return urls;
}

// Takes the entries as they are, neither normalized nor checked for duplicates, so invalid ones
// stay visible in red.
void TUrlsListBox::SetURLs(const std::vector<std::string>& urls) {
    clear();
    for (const std::string& url : urls) addItem(QString::fromStdString(url));
}

int TUrlsListBox::IndexOfURL(const std::string& url) const {
    const std::string key = KeyOf(url);
    for (int i = 0; i < count(); ++i) {
        if (KeyOf(item(i)->text().toStdString()) == key) return i;
    }
    return -1;
}

bool TUrlsListBox::Validate() const {
    const std::vector<std::string> urls = URLs();
    // The test for an empty list is needed because all_of is true for an empty range.
    return !urls.empty() && std::all_of(urls.begin(), urls.end(), IsValidStartURL);
}

// ---------------------------------------------------------------- TUrlListEditor

TUrlListEditor::TUrlListEditor(QWidget* parent)
    : QWidget(parent),
      Edit_(new QLineEdit(QString::fromLatin1(kEmptyEdit), this)),
      Browse_(new QPushButton(QStringLiteral("..."), this)),
      List_(new TUrlsListBox(this)),
      Add_(new QPushButton(QStringLiteral("< &Add"), this)),
      Change_(new QPushButton(QStringLiteral("&Change"), this)),
      Remove_(new QPushButton(QStringLiteral("&Remove >"), this)) {
    setObjectName(QStringLiteral("TUrlListEditor"));
    Edit_->setObjectName(QStringLiteral("urlEdit"));
    Browse_->setObjectName(QStringLiteral("openLinkButton"));
    Browse_->setToolTip(QStringLiteral("Open Link"));
    Browse_->setFixedWidth(Browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    Add_->setObjectName(QStringLiteral("addButton"));
    Change_->setObjectName(QStringLiteral("changeButton"));
    Remove_->setObjectName(QStringLiteral("removeButton"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(Edit_);
    editRow->addWidget(Browse_);
    layout->addLayout(editRow, 0, 0);
    layout->addWidget(Add_, 0, 1);
    // The list spans three rows, and the last of them takes the extra height, so the buttons
    // beside it stay at the top.
    layout->addWidget(List_, 1, 0, 3, 1);
    layout->addWidget(Change_, 1, 1);
    layout->addWidget(Remove_, 2, 1, Qt::AlignTop);
    auto* hint = new QLabel(QStringLiteral("(Press F11 for direct input mode)"), this);
    hint->setEnabled(false);
    layout->addWidget(hint, 4, 0, 1, 2);
    layout->setRowStretch(3, 1);
    List_->setMinimumHeight(80);

    // Key presses reach the focused child first; the filters let the editor see F11 and Enter
    // before the edit or the list does.
    Edit_->installEventFilter(this);
    List_->installEventFilter(this);
    connect(Add_, &QPushButton::clicked, this, &TUrlListEditor::Add);
    connect(Change_, &QPushButton::clicked, this, &TUrlListEditor::Change);
    connect(Remove_, &QPushButton::clicked, this, &TUrlListEditor::Remove);
    connect(Browse_, &QPushButton::clicked, this, &TUrlListEditor::OpenLink);
    connect(List_, &QListWidget::itemSelectionChanged, this, &TUrlListEditor::SelectionChanged);
    // Nothing is selected yet, so this disables the two buttons that need a row.
    SelectionChanged();
}

void TUrlListEditor::SetURLs(const std::vector<std::string>& urls) {
    List_->SetURLs(urls);
    ResetEdit();
    emit Changed();
}

void TUrlListEditor::ResetEdit() {
    // Clearing the selection would otherwise call SelectionChanged, which calls this method again.
    const QSignalBlocker block(List_);
    List_->clearSelection();
    // Change and Remove go by the current row, not by the selection, so that has to be cleared
    // too.
    List_->setCurrentRow(-1);
    Edit_->setText(QString::fromLatin1(kEmptyEdit));
    Change_->setEnabled(false);
    Remove_->setEnabled(false);
}

void TUrlListEditor::Add() {
    const std::string text = Edit_->text().trimmed().toStdString();
    if (!IsAddableURL(text)) return;
    const std::string url = NormalizeURL(text);
    // A URL that is already listed is not added again: its row is selected and Changed is not
    // emitted.
    int row = List_->IndexOfURL(url);
    if (row < 0) {
        List_->addItem(QString::fromStdString(url));
        row = List_->count() - 1;
        emit Changed();
    }
    {
        const QSignalBlocker block(List_);
        List_->setCurrentRow(row);
    }
    Edit_->setText(QString::fromLatin1(kEmptyEdit));
    Change_->setEnabled(true);
    Remove_->setEnabled(true);
}

void TUrlListEditor::Change() {
    const std::string text = Edit_->text().trimmed().toStdString();
    const int row = List_->currentRow();
    if (!IsAddableURL(text) || row < 0) return;
    const std::string url = NormalizeURL(text);
    const int other = List_->IndexOfURL(url);
    // The new text equals another row, so the edited row is removed and the other one selected.
    // Removing row 1 moves row 3 up to 2, hence other - 1; a row above the removed one keeps its
    // number.
    if (other >= 0 && other != row) {
        delete List_->takeItem(row);
        List_->setCurrentRow(other < row ? other : other - 1);
    } else {
        List_->item(row)->setText(QString::fromStdString(url));
    }
    emit Changed();
}

// Looks only at the current row; the text in the edit plays no part.
void TUrlListEditor::Remove() {
    const int row = List_->currentRow();
    if (row < 0) return;
    delete List_->takeItem(row);
    // Taking the current row makes a neighbour current. Clearing that keeps a repeated call from
    // removing the next entry as well.
    ResetEdit();
    emit Changed();
}

void TUrlListEditor::AddPendingText() {
    const QString text = Edit_->text().trimmed();
    if (text == QLatin1String("http://") || text == QLatin1String("ftp://") || text == QLatin1String("https://")) return;
    // Compared as typed and then normalized, because SetURLs may have stored a row that was never
    // normalized. Returning here leaves the edit and the selection alone, while Add would reset
    // them.
    if (List_->IndexOfURL(text.toStdString()) >= 0) return;
    if (List_->IndexOfURL(NormalizeURL(text.toStdString())) >= 0) return;
    Add();
}

void TUrlListEditor::SetFromLines(const QString& text) {
    SetBusy(true);
    List_->clear();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return left by lines that end in CR LF.
        const std::string entry = line.trimmed().toStdString();
        if (entry.empty()) continue;
        // Looser than Add: the rule about dots is not applied. Other lines are dropped without a
        // message.
        if (!IsWebAddress(entry)) continue;
        const std::string url = NormalizeURL(entry);
        // The first of several equal lines wins and the order of the lines is kept.
        if (List_->IndexOfURL(url) < 0) List_->addItem(QString::fromStdString(url));
    }
    SetBusy(false);
    ResetEdit();
    emit Changed();
}

void TUrlListEditor::DirectInput() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("urlsInput"));
    dialog.setWindowTitle(QStringLiteral("Url(s) input"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Type or paste the URLs, one per line:"), &dialog));
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setObjectName(QStringLiteral("urlsMemo"));
    QStringList lines;
    // OK rebuilds the list from this text alone, so the present entries have to be in it to
    // survive.
    for (const std::string& url : URLs()) lines << QString::fromStdString(url);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(memo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(480, 300);
    if (dialog.exec() == QDialog::Accepted) SetFromLines(memo->toPlainText());
}

void TUrlListEditor::OpenLink() {
    // Calling an empty std::function would throw, so an unset source becomes an empty list of
    // groups.
    TUrlSelectForm form(LinkSource ? LinkSource() : std::vector<TLinkGroup>{}, this);
    if (form.exec() != QDialog::Accepted) return;
    // Only the edit changes. The selection stays, so the link can then be added or can replace the
    // selected row.
    Edit_->setText(QString::fromStdString(form.Link()));
    Edit_->setFocus();
}

void TUrlListEditor::SelectionChanged() {
    QListWidgetItem* item = List_->currentItem();
    // An item can be current without being selected, for example after it was deselected, and then
    // counts as no selection.
    if (item == nullptr || !item->isSelected()) {
        ResetEdit();
        return;
    }
    Edit_->setText(item->text());
    Change_->setEnabled(true);
    Remove_->setEnabled(true);
}

// Reached when the focus is on a child without a filter, such as a button, which passes unused
// keys on to its parent.
void TUrlListEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F11) {
        DirectInput();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TUrlListEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F11) {
            DirectInput();
            return true;
        }
        // Enter in the edit adds instead of pressing the dialog's default button.
        if (watched == Edit_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Add();
            // Consumed even when Add refuses the text, so the dialog does not close on a bad
            // entry.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tessarine
