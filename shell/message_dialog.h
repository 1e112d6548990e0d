// The program's message dialog (TMessageDlgForm) through which every
// question and message reaches the user: ShowMessageBox, and ShowConfirmBox
// with its "&Don't show me this again" check box that the confirmations of
// the options are bound to.
//
// Layout in dialog units of the dialog's font (a horizontal unit is a
// quarter of the average width of the letters "A".."Z", "a".."z", a vertical
// unit an eighth of the character height): the text word-wraps within half
// the screen width; with an icon (types 0 to 3) the client area is at least
// 300 pixels wide and the text at least 32 pixels high; the buttons form one
// centred row below the text; the check box makes the window 20 pixels
// taller.
//
// Threads: GUI thread only (workers hand their questions to it).
#pragma once

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessarine {

enum TMsgDlgType : uint8_t { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// The buttons, in the order of the row.
enum TMsgDlgBtn : uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp };

// A set of TMsgDlgBtn, one bit per button.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons) Bits_ = static_cast<uint16_t>(Bits_ | (1u << b));
    }
    constexpr bool Has(TMsgDlgBtn b) const { return (Bits_ & (1u << b)) != 0; }

private:
    uint16_t Bits_ = 0;
};

// The results of the buttons (the usual modal result codes).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
};

// Where the dialog goes: centred on the screen without a position.
struct TMessagePlacement {
    std::optional<QPoint> Position;
    QWidget* Parent = nullptr;
};

// The computed geometry of a message dialog (pixels, client coordinates).
struct TMessageDlgLayout {
    QSize Client;       // without the check box
    QRect Icon;         // empty for type 4
    QRect Text;
    std::vector<QRect> Buttons;
    QRect CheckBox;     // empty when not shown
    int WindowHeight;   // client height plus 20 with the check box
};

class TMessageDlgForm final : public QDialog {
    Q_OBJECT
public:
    TMessageDlgForm(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                    const std::string& heading, int helpContext, bool showCheckBox,
                    QWidget* parent = nullptr);

    // Button, glyph and caption of each button shown, in row order.
    const std::vector<QPushButton*>& Buttons() const { return Buttons_; }
    QCheckBox* CheckBox() const { return CheckBox_; }
    const TMessageDlgLayout& Layout() const { return Layout_; }
    int HelpContext() const { return HelpContext_; }

    // The layout for a text, type and button count in the given font
    // metrics; `screenWidth` bounds the text to half of it.
    static TMessageDlgLayout ComputeLayout(const QFontMetrics& metrics, const std::string& text,
                                           TMsgDlgType type, int buttonCount, bool checkBox, int screenWidth);

    static const char* Caption(TMsgDlgBtn button);
    static TModalResult ResultOf(TMsgDlgBtn button);

protected:
    void reject() override;

private:
    std::vector<QPushButton*> Buttons_;
    std::vector<TMsgDlgBtn> Kinds_;
    QCheckBox* CheckBox_ = nullptr;
    TMessageDlgLayout Layout_;
    int HelpContext_ = 0;
    TMsgDlgBtn EscapeButton_ = mbCancel;
    bool HasEscape_ = false;
};

// Shows a message and returns the pressed button's result. `helpContext` is
// the THelpTopic (shell/help_topics.h) that F1 and "&Help" open; 0 is the
// contents.
int ShowMessageBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, const std::string& heading,
                   int helpContext = 0, const TMessagePlacement& placement = {});

// As ShowMessageBox, with "&Don't show me this again" shown while `showAgain`
// is true on entry; afterwards `showAgain` is false when the box was ticked.
int ShowConfirmBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool& showAgain,
                   const std::string& heading, int helpContext = 0, const TMessagePlacement& placement = {});

}  // namespace tessarine
