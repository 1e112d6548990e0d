// TUrlSelectForm ("Open Link"): picks a link from groups of links the
// program knows (the open projects' start URLs, the pages visited in the
// built-in browser) and the clipboard's text. Group rows are grey; choosing
// a row puts its link into the read-only "Link :" edit, and "&Ok" is
// enabled while that link is not blank.
//
// Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tessarine {

struct TLinkGroup {
    std::string Title;
    std::vector<std::string> Links;
};

// The http, https and ftp addresses among the clipboard's lines (also the
// X11 selection's), each once.
TLinkGroup ClipboardLinks();

class TUrlSelectForm final : public QDialog {
    Q_OBJECT
public:
    // Lists `groups`, then the clipboard's links; empty groups are left out.
    explicit TUrlSelectForm(std::vector<TLinkGroup> groups, QWidget* parent = nullptr);

    // The chosen link, trimmed.
    std::string Link() const;

    QTreeWidget* Tree() const { return Tree_; }
    QPushButton* OkButton() const { return Ok_; }

private:
    QTreeWidget* Tree_;
    QLineEdit* Link_;
    QPushButton* Ok_;
};

}  // namespace tessarine
