// The controls of the settings dialog, shared by its two source files (the
// frame and write-back in options_form.cpp, the pages in
// options_form_pages.cpp). Owned by the dialog's widget tree.
#pragma once

#include <QLineEdit>
#include <QString>

#include <array>
#include <initializer_list>
#include <string>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace tessarine {

inline std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
// A page: its groups stacked, the rest of the height left empty.
QWidget* StackGroups(std::initializer_list<QWidget*> groups);

struct TProxyControls {
    std::array<QRadioButton*, 4> Version{};  // No proxy, Socks 4, Socks 4A, Socks 5
    QLineEdit* Address = nullptr;
    QSpinBox* Port = nullptr;
    QLineEdit* User = nullptr;
    QLineEdit* Password = nullptr;
    QCheckBox* Pasv = nullptr;  // FTP page only
};

struct TOptionsForm::TControls {
    // Connection
    QCheckBox* Cookies = nullptr;
    QCheckBox* LocalOnly = nullptr;
    QRadioButton* IdentifyAs = nullptr;
    QComboBox* Identity = nullptr;
    QRadioButton* IdentifyCustom = nullptr;
    QLineEdit* CustomIdentity = nullptr;
    // Dial-up
    QCheckBox* DialEnabled = nullptr;
    QComboBox* DialConnection = nullptr;
    QLineEdit* DialUser = nullptr;
    QLineEdit* DialPassword = nullptr;
    QSpinBox* DialRetries = nullptr;
    QSpinBox* DialInterval = nullptr;
    QCheckBox* DialPause = nullptr;
    // Disconnect and exit
    QCheckBox* DisconnectComplete = nullptr;
    QCheckBox* DisconnectAt = nullptr;
    QLineEdit* DisconnectTime = nullptr;
    QCheckBox* ExitComplete = nullptr;
    QCheckBox* ExitAt = nullptr;
    QLineEdit* ExitTime = nullptr;
    QCheckBox* SaveBeforeExit = nullptr;
    QCheckBox* ShutDown = nullptr;
    // Proxies
    TProxyControls HTTP;
    TProxyControls FTP;
    // External browsers
    QListWidget* Browsers = nullptr;
    QLineEdit* ToolCaption = nullptr;
    QLineEdit* ToolFile = nullptr;
    QPushButton* ToolBrowse = nullptr;
    QKeySequenceEdit* ToolHotKey = nullptr;
    QPushButton* ToolAdd = nullptr;
    QPushButton* ToolRemove = nullptr;
    // Directories
    QLineEdit* DownDirectory = nullptr;
    QLineEdit* FreeSpace = nullptr;
    QSpinBox* DiskLimit = nullptr;
    // Integration
    QCheckBox* MonitorClipboard = nullptr;
    QCheckBox* IntegrateBrowser = nullptr;
    QCheckBox* SelectTemplate = nullptr;
    QCheckBox* StartDownload = nullptr;
    QComboBox* ClipboardUsage = nullptr;
    QPlainTextEdit* ClipboardFilter = nullptr;
    // Confirmations, in the order of the confirmation kinds
    std::array<QCheckBox*, 5> Confirm{};
    // Help compiler
    QLineEdit* Compiler = nullptr;
    QCheckBox* FullSearch = nullptr;
    // Look and style: ".NET", "XP", "Office 11" (styles 2, 3, 4)
    std::array<QRadioButton*, 3> Style{};
    // Slide show
    std::array<QRadioButton*, 3> Sequence{};  // Forward, Reverse, Random
    QCheckBox* Repeat = nullptr;
    QSlider* Delay = nullptr;
    QLineEdit* DelayValue = nullptr;
    QLabel* DelayLabel = nullptr;
    QCheckBox* DelayTip = nullptr;
};

}  // namespace tessarine
