/*
 * Builds modal message boxes with fixed, computed geometry and returns the user's answer as a
 * modal result. The two functions at the end create a dialog on the stack, place it on a screen,
 * run it and hand back the result. The constructor collects the requested buttons in row order,
 * has the whole geometry computed from the font, text and screen width, and then creates each
 * child widget at its computed rectangle. Since no Qt layout manages the children, the size is
 * fixed last. Clicks on buttons other than Help, as well as Escape and closing the window, finish
 * through done(), whose value exec() returns.
 */
#include "shell/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "shell/application_title.h"
#include "shell/help.h"

namespace tessarine {
namespace {

// Dialog units.
constexpr int kHorzMargin = 8;
constexpr int kTopMargin = 30;
constexpr int kHorzSpacing = 8;
constexpr int kVertSpacing = 8;
constexpr int kButtonWidth = 55;
constexpr int kButtonHeight = 16;
constexpr int kButtonSpacing = 8;

// Plain pixels from here on: unlike the values above, these are not scaled with the font.
constexpr int kIconSize = 32;
constexpr int kMinWidthWithIcon = 300;
constexpr int kCheckBoxExtra = 20;

// Left-to-right order of the buttons, whatever order the caller named them in. The constructor
// walks this table, so a button kind left out of it would never appear.
constexpr TMsgDlgBtn kRowOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp};

// Multiplies before dividing, in 64 bits, so the product cannot overflow an int. Adding half the
// denominator rounds to nearest for values that are not negative: 55 units at a letter width of 7
// give (385 + 2) / 4 = 96 pixels.
int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>((static_cast<int64_t>(value) * numerator + denominator / 2) / denominator);
}

// Average letter width and character height of the dialog font.
QPoint DialogUnits(const QFontMetrics& metrics) {
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // 52 is the number of letters measured. The division truncates, so the lower bound of 1 keeps
    // horizontal sizes from collapsing to zero with a tiny font.
    return {std::max(1, width / 52), metrics.height()};
}

// The texts of the program use "\n\r" and "\r\n" for a line break.
QString DisplayText(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    // Must come after the two pair replacements. Done first, it would turn "\r\n" into two line
    // breaks.
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QStyle::StandardPixmap IconOf(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return QStyle::SP_MessageBoxWarning;
        case mtError: return QStyle::SP_MessageBoxCritical;
        case mtInformation: return QStyle::SP_MessageBoxInformation;
        // Every other type gets the question mark. mtCustom would land here too, but the
        // constructor creates no icon for it.
        default: return QStyle::SP_MessageBoxQuestion;
    }
}

QStyle::StandardPixmap GlyphOf(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return QStyle::SP_DialogYesButton;
        case mbNo: return QStyle::SP_DialogNoButton;
        case mbOK: return QStyle::SP_DialogOkButton;
        case mbCancel: return QStyle::SP_DialogCancelButton;
        case mbAbort: return QStyle::SP_DialogAbortButton;
        case mbRetry: return QStyle::SP_DialogRetryButton;
        case mbIgnore: return QStyle::SP_DialogIgnoreButton;
        case mbAll: return QStyle::SP_DialogApplyButton;
        case mbHelp: return QStyle::SP_DialogHelpButton;
    }
    return QStyle::SP_DialogOkButton;
}

int ScreenWidth(QWidget* parent) {
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    // Without a screen a width of 1024 is assumed, so the text wraps at 512.
    return screen != nullptr ? screen->geometry().width() : 1024;
}

// The band at the top of the dialog that carries the heading.
class THeadingBand final : public QWidget {
public:
    THeadingBand(const QString& heading, QWidget* parent) : QWidget(parent), Heading_(heading) {
        setObjectName(QStringLiteral("heading"));
    }
    const QString& Heading() const { return Heading_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().mid().color());
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(palette().text().color());
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         Heading_);
    }

private:
    QString Heading_;
};

}  // namespace

// The ampersand marks the Alt shortcut. Abort uses B because All already takes A. The constructor
// also strips the ampersand to form the object name, so changing a caption renames the button for
// findChild lookups.
const char* TMessageDlgForm::Caption(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return "&Yes";
        case mbNo: return "&No";
        case mbOK: return "&Ok";
        case mbCancel: return "&Cancel";
        case mbAbort: return "A&bort";
        case mbRetry: return "&Retry";
        case mbIgnore: return "&Ignore";
        case mbAll: return "&All";
        case mbHelp: return "&Help";
    }
    return "";
}

TModalResult TMessageDlgForm::ResultOf(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        case mbAll: return mrAll;
        case mbHelp: return mrNone;
    }
    return mrNone;
}

// Works from its arguments alone and creates no widgets. Horizontal units are quarters of the
// letter width, vertical units eighths of the font height. Client leaves out the check box strip,
// which only WindowHeight includes.
TMessageDlgLayout TMessageDlgForm::ComputeLayout(const QFontMetrics& metrics, const std::string& text,
                                                 TMsgDlgType type, int buttonCount, bool checkBox,
                                                 int screenWidth) {
    const QPoint units = DialogUnits(metrics);
    const int horzMargin = MulDiv(kHorzMargin, units.x(), 4);
    const int topMargin = MulDiv(kTopMargin, units.y(), 8);
    const int horzSpacing = MulDiv(kHorzSpacing, units.x(), 4);
    const int vertSpacing = MulDiv(kVertSpacing, units.y(), 8);
    const int buttonWidth = MulDiv(kButtonWidth, units.x(), 4);
    const int buttonHeight = MulDiv(kButtonHeight, units.y(), 8);
    const int buttonSpacing = MulDiv(kButtonSpacing, units.x(), 4);

    // Wraps the text at half the screen width. The height of 0 is no limit; the returned rectangle
    // grows with the number of lines.
    const QRect measured = metrics.boundingRect(QRect(0, 0, std::max(1, screenWidth / 2), 0),
                                                Qt::AlignLeft | Qt::TextWordWrap, DisplayText(text));
    const bool withIcon = type != mtCustom;
    int textWidth = measured.width();
    int textHeight = measured.height();

    TMessageDlgLayout layout;
    int clientWidth;
    if (withIcon) {
        // A one-line text still reserves the icon's height, so the button row stays below the
        // icon.
        textHeight = std::max(textHeight, kIconSize);
        clientWidth = std::max(kMinWidthWithIcon, textWidth + horzSpacing + 2 * horzMargin + kIconSize);
        layout.Icon = QRect(horzMargin, topMargin, kIconSize, kIconSize);
        layout.Text = QRect(horzMargin + kIconSize + horzSpacing, topMargin, textWidth, textHeight);
    } else {
        clientWidth = textWidth + 3 * horzMargin;
        layout.Text = QRect(horzMargin, topMargin, textWidth, textHeight);
    }
    const int clientHeight = textHeight + buttonHeight + vertSpacing + topMargin;

    const int rowWidth = buttonCount * buttonWidth + std::max(0, buttonCount - 1) * buttonSpacing;
    // A row wider than the space between the margins widens the dialog. With a letter width of 7,
    // three buttons take 3 * 96 + 2 * 14 = 316 pixels; a 300 pixel client offers only 272, so it
    // becomes 344 and the row starts at x = 14.
    if (rowWidth > clientWidth - 2 * horzMargin) clientWidth = rowWidth + 2 * horzMargin;
    int x = (clientWidth - rowWidth) / 2;
    const int y = topMargin + textHeight + vertSpacing - 5;
    for (int i = 0; i < buttonCount; ++i) {
        layout.Buttons.emplace_back(x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
    }
    layout.Client = QSize(clientWidth, clientHeight);
    layout.WindowHeight = clientHeight + (checkBox ? kCheckBoxExtra : 0);
    // The strip starts at the lower edge of the client area, below the buttons, which end 5 pixels
    // above that edge.
    if (checkBox) layout.CheckBox = QRect(horzMargin, clientHeight - 1, clientWidth - 2 * horzMargin, kCheckBoxExtra);
    return layout;
}

TMessageDlgForm::TMessageDlgForm(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                 const std::string& heading, int helpContext, bool showCheckBox, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      HelpContext_(helpContext) {
    setObjectName(QStringLiteral("TMessageDlgForm"));
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    setModal(true);

    // Kinds_, Layout_.Buttons and Buttons_ share one index, so the layout must be computed after
    // this loop and with this count.
    for (TMsgDlgBtn kind : kRowOrder) {
        if (buttons.Has(kind)) Kinds_.push_back(kind);
    }
    Layout_ = ComputeLayout(fontMetrics(), text, type, static_cast<int>(Kinds_.size()), showCheckBox,
                            ScreenWidth(parent));

    auto* band = new THeadingBand(QString::fromStdString(heading), this);
    band->setGeometry(0, 0, Layout_.Client.width(), std::max(1, Layout_.Text.top() - 8));

    if (type != mtCustom) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setPixmap(style()->standardIcon(IconOf(type), nullptr, this).pixmap(kIconSize, kIconSize));
        icon->setGeometry(Layout_.Icon);
    }
    auto* message = new QLabel(DisplayText(text), this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setGeometry(Layout_.Text);

    // Enter presses OK, else Yes, else Retry; Escape presses Cancel, else No,
    // else OK.
    TMsgDlgBtn defaultButton = mbRetry;
    if (buttons.Has(mbOK)) {
        defaultButton = mbOK;
    } else if (buttons.Has(mbYes)) {
        defaultButton = mbYes;
    }
    // The first match wins, so the order of the list is the priority: Yes, No and OK together make
    // Escape answer No.
    for (TMsgDlgBtn candidate : {mbCancel, mbNo, mbOK}) {
        if (buttons.Has(candidate)) {
            EscapeButton_ = candidate;
            HasEscape_ = true;
            break;
        }
    }
    for (size_t i = 0; i < Kinds_.size(); ++i) {
        const TMsgDlgBtn kind = Kinds_[i];
        auto* button = new QPushButton(style()->standardIcon(GlyphOf(kind), nullptr, this),
                                       QString::fromLatin1(Caption(kind)), this);
        button->setObjectName(QString::fromLatin1(Caption(kind)).remove(QLatin1Char('&')));
        button->setGeometry(Layout_.Buttons[i]);
        // Push buttons in a QDialog are auto-default, which would let a focused button take over
        // Enter from the chosen default.
        button->setAutoDefault(false);
        // If OK, Yes and Retry are all absent, no button matches and none is made the default.
        if (kind == defaultButton) {
            button->setDefault(true);
            button->setFocus();
        }
        connect(button, &QPushButton::clicked, this, [this, kind]() {
            // Help opens the help page (RegisterHelpPage) and leaves the dialog open.
            if (kind == mbHelp) return;
            done(ResultOf(kind));
        });
        Buttons_.push_back(button);
    }
    // F1 and Help open the page of the help context (the contents for 0).
    QPushButton* help = nullptr;
    for (size_t i = 0; i < Kinds_.size(); ++i) {
        if (Kinds_[i] == mbHelp) help = Buttons_[i];
    }
    RegisterHelpPage(*this, static_cast<THelpTopic>(HelpContext_), help);
    if (showCheckBox) {
        CheckBox_ = new QCheckBox(QStringLiteral("&Don't show me this again"), this);
        CheckBox_->setObjectName(QStringLiteral("dontShowAgain"));
        CheckBox_->setGeometry(Layout_.CheckBox);
    }
    setFixedSize(Layout_.Client.width(), Layout_.WindowHeight);
}

// QDialog's own version would finish with Rejected whatever buttons are shown. Here Yes/No yields
// mrNo, while Abort/Retry/Ignore yields mrCancel, so callers must expect a result that no button
// stands for.
void TMessageDlgForm::reject() {
    // Escape and the close button count as the escape button; without one
    // the dialog answers Cancel.
    done(HasEscape_ ? ResultOf(EscapeButton_) : mrCancel);
}

namespace {

// An explicit position wins; otherwise the dialog is centred on the parent's screen, not on the
// parent itself. The size is already fixed by the constructor, so width() and height() are valid
// before the dialog is shown.
int Run(TMessageDlgForm& dialog, const TMessagePlacement& placement) {
    if (placement.Position) {
        dialog.move(*placement.Position);
    } else {
        QScreen* screen = placement.Parent != nullptr ? placement.Parent->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect area = screen->geometry();
            dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
        }
    }
    return dialog.exec();
}

}  // namespace

int ShowMessageBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, const std::string& heading,
                   int helpContext, const TMessagePlacement& placement) {
    TMessageDlgForm dialog(text, type, buttons, heading, helpContext, false, placement.Parent);
    return Run(dialog, placement);
}

// showAgain works in both directions. On entry it decides whether the check box appears; on return
// it is false only if the box was shown and ticked. Passing false therefore hides the box and
// comes back as true. The value is updated whichever button closed the dialog, Cancel included.
int ShowConfirmBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool& showAgain,
                   const std::string& heading, int helpContext, const TMessagePlacement& placement) {
    TMessageDlgForm dialog(text, type, buttons, heading, helpContext, showAgain, placement.Parent);
    const int result = Run(dialog, placement);
    // A hidden box counts as not ticked.
    showAgain = dialog.CheckBox() == nullptr || !dialog.CheckBox()->isChecked();
    return result;
}

}  // namespace tessarine
