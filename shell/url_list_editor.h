// The start-URL list editor shared by the new-project dialog, the project
// wizards and the properties dialog: a URL edit (starting as "http://")
// with a button that opens "Open Link", the list itself (TUrlsListBox, which
// draws a URL that fails the start-URL test in red), the "< &Add",
// "&Change" and "&Remove >" buttons and the F11 direct input mode.
//
// Threads: the GUI thread only.
#pragma once

#include <QListWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessarine {

struct TLinkGroup;

// Whether `url` may be a project's start URL: its server part (scheme and
// host, with the "www." completion), in lower case, begins with "http://",
// "https://" or "ftp://", and its host holds at least two dots and some text
// after the last one.
bool IsValidStartURL(const std::string& url);

// Whether a text is an absolute http, https or ftp address.
bool IsWebAddress(const std::string& text);

// Whether a typed text may be added to the list: an absolute http, https or
// ftp address whose text after "//" holds a dot that is neither its first
// nor its last character.
bool IsAddableURL(const std::string& text);

// The list of start URLs: one line per URL, blue and underlined, a URL that
// fails IsValidStartURL red and plain.
class TUrlsListBox final : public QListWidget {
    Q_OBJECT
public:
    explicit TUrlsListBox(QWidget* parent = nullptr);

    std::vector<std::string> URLs() const;
    void SetURLs(const std::vector<std::string>& urls);
    // The row holding `url`, compared without fragment and case; -1 when none.
    int IndexOfURL(const std::string& url) const;
    // At least one URL, and every URL valid.
    bool Validate() const;
};

class TUrlListEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kEmptyEdit = "http://";

    explicit TUrlListEditor(QWidget* parent = nullptr);

    std::vector<std::string> URLs() const { return List_->URLs(); }
    void SetURLs(const std::vector<std::string>& urls);
    bool Validate() const { return List_->Validate(); }

    // The edit runs of the buttons; each does nothing for a text that
    // IsAddableURL refuses.
    void Add();
    void Change();
    void Remove();
    // What OK does before it validates: a text other than an empty scheme
    // that is not listed yet is added.
    void AddPendingText();
    // Rebuilds the list from lines of text (the direct input's OK).
    void SetFromLines(const QString& text);
    // Opens the "Url(s) input" dialog (also F11).
    void DirectInput();
    // Opens "Open Link" and puts the chosen link into the edit.
    void OpenLink();

    // The groups "Open Link" lists besides the clipboard; none without it.
    std::function<std::vector<TLinkGroup>()> LinkSource;

    TUrlsListBox* List() const { return List_; }
    QLineEdit* Edit() const { return Edit_; }
    QPushButton* AddButton() const { return Add_; }
    QPushButton* ChangeButton() const { return Change_; }
    QPushButton* RemoveButton() const { return Remove_; }
    QPushButton* OpenLinkButton() const { return Browse_; }

signals:
    // The list changed (an entry added, changed, removed, or all replaced).
    void Changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectionChanged();
    void ResetEdit();

    QLineEdit* Edit_;
    QPushButton* Browse_;
    TUrlsListBox* List_;
    QPushButton* Add_;
    QPushButton* Change_;
    QPushButton* Remove_;
};

}  // namespace tessarine
