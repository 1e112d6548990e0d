/*
 * Reads the tips file into a list of paragraphs and shows one of them at a time in a dialog. The
 * caller passes the list and a starting index to the dialog, which keeps its own copy. Stepping
 * changes only the index and then refreshes both labels from it, wrapping round at either end. A
 * change of the startup check box is handed to the caller's callback; nothing is stored here.
 */
#include "shell/tips_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

#include "options/shared_resources.h"
#include "shell/header_band.h"
#include "shell/help.h"

namespace tessarine {
namespace {

// The carriage return is included so that files with Windows line ends parse the same way; the
// line feed has already been taken out by the split.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view line) {
    const size_t first = line.find_first_not_of(kBlanks);
    // A line of blanks alone gives an empty view, which the parser takes as a paragraph break.
    // Past this test the search from the end is sure to find a character.
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

// Collects lines into one paragraph and closes it at a blank line or at the end of the text.
// "A\r\n B\n\n\nC" gives "A B" and "C": the second blank line finds the paragraph empty and adds
// nothing.
std::vector<std::string> ParseTips(std::string_view text) {
    std::vector<std::string> tips;
    std::string paragraph;
    const auto endParagraph = [&]() {
        if (!paragraph.empty()) tips.push_back(std::move(paragraph));
        // A moved-from string has no specified content, so it is cleared before the next lines are
        // appended.
        paragraph.clear();
    };
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a line feed. Taking the text's end as its end makes start one
        // more than the size below, which stops the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trimmed(text.substr(start, end - start));
        if (line.empty()) {
            endParagraph();
        } else {
            if (!paragraph.empty()) paragraph += ' ';
            paragraph += line;
        }
        start = end + 1;
    }
    // Text that does not end in a blank line still has its last paragraph pending here.
    endParagraph();
    return tips;
}

std::vector<std::string> LoadTips() {
    const std::string shared = SharedResourceDir();
    if (shared.empty()) return {};
    std::ifstream file(shared + "/tips.txt", std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return ParseTips(text.str());
}

// Index_ is computed from Tips_, not from the moved-from parameter, so Tips_ has to stay declared
// before Index_. With 7 tips, a first of 9 shows index 2; an empty list takes 0 to avoid a modulo
// by zero.
TTipsForm::TTipsForm(std::vector<std::string> tips, size_t first, bool showAtStartup, QWidget* parent)
    : QDialog(parent),
      Tips_(std::move(tips)),
      Index_(Tips_.empty() ? 0 : first % Tips_.size()),
      Number_(new QLabel(this)),
      Text_(new QLabel(this)),
      ShowAtStartup_(new QCheckBox(QStringLiteral("&Show Tips on Startup"), this)) {
    setObjectName(QStringLiteral("TTipsForm"));
    setWindowTitle(QStringLiteral("Tips and Tricks"));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Text_->setObjectName(QStringLiteral("tipText"));
    // Plain text keeps Qt from reading markup into a tip that contains angle brackets.
    Text_->setTextFormat(Qt::PlainText);
    Text_->setWordWrap(true);
    Text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Text_->setMinimumSize(380, 96);
    Number_->setObjectName(QStringLiteral("tipNumber"));
    Number_->setForegroundRole(QPalette::PlaceholderText);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);
    auto* tipRow = new QHBoxLayout(panel);
    tipRow->setContentsMargins(12, 12, 12, 12);
    tipRow->setSpacing(12);
    tipRow->addWidget(icon);
    auto* tipColumn = new QVBoxLayout;
    tipColumn->addWidget(Text_, 1);
    tipColumn->addWidget(Number_, 0, Qt::AlignRight);
    tipRow->addLayout(tipColumn, 1);

    auto* previous = new QPushButton(QStringLiteral("&Previous"), this);
    auto* next = new QPushButton(QStringLiteral("&Next"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    previous->setObjectName(QStringLiteral("previous"));
    next->setObjectName(QStringLiteral("next"));
    close->setObjectName(QStringLiteral("close"));
    // Enter moves on to the next tip instead of closing the dialog.
    next->setDefault(true);
    connect(previous, &QPushButton::clicked, this, &TTipsForm::Previous);
    connect(next, &QPushButton::clicked, this, &TTipsForm::Next);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    ShowAtStartup_->setObjectName(QStringLiteral("showAtStartup"));
    // Set before the signal is connected, so that the initial state does not reach the callback as
    // a user's change.
    ShowAtStartup_->setChecked(showAtStartup);
    connect(ShowAtStartup_, &QCheckBox::toggled, this, [this](bool on) {
        // Calling an empty std::function would throw, so the callback may be left unset.
        if (OnShowAtStartupChanged) OnShowAtStartupChanged(on);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ShowAtStartup_);
    buttons->addStretch(1);
    buttons->addWidget(previous);
    buttons->addWidget(next);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(new THeaderBand(QStringLiteral("Did you know..."),
                                      QStringLiteral("A short tip about Tessarine"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 0);
    body->setSpacing(10);
    body->addWidget(panel, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    RegisterHelpPage(*this, htContents);
    ShowTip();
}

QString TTipsForm::TipText() const { return Text_->text(); }

void TTipsForm::Next() {
    if (Tips_.empty()) return;
    Index_ = (Index_ + 1) % Tips_.size();
    ShowTip();
}

void TTipsForm::Previous() {
    if (Tips_.empty()) return;
    // The count is added before the 1 is taken off because the index is unsigned: with 5 tips,
    // index 0 becomes (0 + 5 - 1) % 5 = 4.
    Index_ = (Index_ + Tips_.size() - 1) % Tips_.size();
    ShowTip();
}

void TTipsForm::ShowTip() {
    if (Tips_.empty()) {
        Text_->clear();
        Number_->clear();
        return;
    }
    // fromStdString decodes the bytes as UTF-8, so that is the encoding the tips need.
    Text_->setText(QString::fromStdString(Tips_[Index_]));
    Number_->setText(QStringLiteral("Tip %1 of %2").arg(Index_ + 1).arg(Tips_.size()));
}

}  // namespace tessarine
