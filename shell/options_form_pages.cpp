// The pages of the settings dialog: each builds its controls, fills them
// from the options and wires the page's own behaviour (enabling rules, the
// tool list, the browse buttons). Writing back is in options_form.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "foundation/format_text.h"
#include "foundation/picture_values.h"
#include "options/integration_values.h"
#include "shell/options_form.h"
#include "shell/options_form_controls.h"

namespace tessarine {
namespace {

// In the order of the AgentIdentify values 0 to 10.
constexpr const char* kIdentities[] = {"Tessarine",
                                       "Site Copier 2.6",
                                       "Page Harvester 3.0",
                                       "Netscape Navigator 3.0",
                                       "Netscape Comunicator 4.7",
                                       "Netscape 6.0",
                                       "Microsoft Internet Explorer 3.0",
                                       "Microsoft Internet Explorer 4.0",
                                       "Microsoft Internet Explorer 5.0",
                                       "Microsoft Internet Explorer 6.0",
                                       "Anonymous"};

// Takes the bytes as UTF-8, as toStdString gives them back in Text(), so non-ASCII captions and
// paths survive the trip through a field.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Hands back the same pointer with its concrete type, so a control can be created, named and
// stored in its TControls field in one expression.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// The state is set before the caller can connect anything, so no toggled handler runs for the
// stored value. A page that depends on the box must apply the starting state itself, as
// BuildDialUpPage does by calling UpdateDialUpEnables.
QCheckBox* Check(QWidget* parent, const char* text, const char* name, bool checked) {
    auto* box = Named(new QCheckBox(QString::fromUtf8(text), parent), name);
    box->setChecked(checked);
    return box;
}

// A counter whose box only the arrows change.
QSpinBox* Counter(QWidget* parent, const char* name, int low, int high, int value, bool arrowsOnly) {
    auto* spin = Named(new QSpinBox(parent), name);
    // The range has to come before the value: a new spin box runs from 0 to 99 and setValue
    // clamps, so a port of 8080 set first would end up as 99. A stored value outside low to high
    // is shown as the nearer limit.
    spin->setRange(low, high);
    spin->setGroupSeparatorShown(false);
    spin->setValue(value);
    spin->setReadOnly(false);
    // Only the inner line edit is made read-only. Making the spin box itself read-only would block
    // the arrows as well, leaving no way to change the value.
    if (arrowsOnly) spin->findChild<QLineEdit*>()->setReadOnly(true);
    return spin;
}

QLabel* Note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without wrapping, a long sentence would make the page at least as wide as the whole text on
    // one line.
    label->setWordWrap(true);
    return label;
}

// Hot keys are kept as a virtual-key code in the low byte and the modifiers
// (1 Shift, 2 Ctrl, 4 Alt) in the high byte: letters, digits and F1 to F24
// have codes; any other key gives no hot key.
uint16_t HotKeyOf(const QKeySequence& sequence) {
    // A cleared hot key field arrives as an empty sequence and is stored as 0, the value for no
    // hot key. The test also guards the index on the next line.
    if (sequence.isEmpty()) return 0;
    // A key sequence can hold several combinations pressed one after another; only the first is
    // kept.
    const QKeyCombination combination = sequence[0];
    const int key = combination.key();
    int code = 0;
    // For letters and digits Qt's key values are the upper-case ASCII codes, which are also the
    // virtual-key codes, so they need no conversion.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) code = key;
    // F1 is virtual key 0x70 and the rest follow in order, so F5 becomes 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) code = 0x70 + (key - Qt::Key_F1);
    // Tested before the modifiers are added, so an unsupported key gives a plain 0 and not a value
    // made of modifier bits alone.
    if (code == 0) return 0;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    // Ctrl+Shift+F5 gives high = 1 + 2 = 3, and the result is 0x0300 | 0x74 = 0x0374. Other
    // modifiers, such as Meta or the keypad flag, are dropped, so a digit on the keypad is stored
    // like the one on the main row.
    const int high = (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) |
                     (mods & Qt::AltModifier ? 4 : 0);
    return static_cast<uint16_t>(high << 8 | code);
}

// The inverse of HotKeyOf for every value that function can return: 0x0374 splits into code 0x74
// and high 3 and comes back as Ctrl+Shift+F5. A code outside the supported keys gives an empty
// sequence, which the field shows as blank.
QKeySequence SequenceOf(uint16_t hotKey) {
    const int code = hotKey & 0xFF;
    const int high = hotKey >> 8;
    int key = 0;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) key = code;
    // The upper bound is exclusive: 0x70 + 24 is 0x88, so the last code accepted is 0x87, F24.
    if (code >= 0x70 && code < 0x70 + 24) key = Qt::Key_F1 + (code - 0x70);
    if (key == 0) return {};
    // Starts out with no modifier set. Bits of the high byte above the lowest three are ignored.
    Qt::KeyboardModifiers mods;
    if (high & 1) mods |= Qt::ShiftModifier;
    if (high & 2) mods |= Qt::ControlModifier;
    if (high & 4) mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

// What a toolbar style looks like: the project tabs drawn the way the main
// window draws them in that style.
QPixmap StylePreview(uint8_t style) {
    // A temporary top-level widget that owns both its pages. It is destroyed on return, and only
    // the grabbed picture leaves the function.
    QTabWidget tabs;
    // The two settings together tell the styles apart: 2 is document mode with rounded tabs, 3 is
    // framed with rounded tabs, 4 is document mode with triangular tabs.
    tabs.setDocumentMode(style != 3);
    tabs.setTabShape(style == 4 ? QTabWidget::Triangular : QTabWidget::Rounded);
    tabs.addTab(new QWidget, QStringLiteral("Project 1"));
    tabs.addTab(new QWidget, QStringLiteral("Project 2"));
    // Laid out only once shown: shown off screen, so both tabs fit.
    tabs.setAttribute(Qt::WA_DontShowOnScreen);
    // The size hint covers only the tabs already present, so this must follow both addTab calls.
    // The extra 16 pixels leave some room beside the last tab.
    tabs.resize(tabs.tabBar()->sizeHint().width() + 16, 56);
    tabs.show();
    return tabs.grab();
}

}  // namespace

// The page builders create their group boxes without a parent. Adding them to this layout makes
// them children of the page, which is itself returned without a parent, so the caller has to place
// it in a widget tree for everything to be freed.
QWidget* StackGroups(std::initializer_list<QWidget*> groups) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* group : groups) layout->addWidget(group);
    // The stretch takes the spare height; without it the groups would be pulled apart or enlarged
    // to fill the page.
    layout->addStretch(1);
    return page;
}

// Fills the Connection part of *C_, which must exist before any page is built. The choice between
// a listed identity and a custom one is held by two radio buttons that exclude each other because
// they share the agent group as parent.
QWidget* TOptionsForm::BuildConnectionPage() {
    TControls& c = *C_;
    const TOvelInternetConnection& options = Options_.InternetConnection();
    auto* connection = new QGroupBox(QStringLiteral("Internet connection settings"));
    c.Cookies = Check(connection, "Use the browser's cookies", "useBrowserCookies", options.UseMSIECookies());
    (new QVBoxLayout(connection))->addWidget(c.Cookies);
    auto* server = new QGroupBox(QStringLiteral("Internal HTTP Server"));
    c.LocalOnly = Check(server, "Allow local access only", "allowLocalOnly", options.AllowLocalConnectionOnly());
    (new QVBoxLayout(server))->addWidget(c.LocalOnly);
    auto* agent = new QGroupBox(QStringLiteral("Agent Identification"));
    c.IdentifyAs = Named(new QRadioButton(QStringLiteral("Identify as :"), agent), "identifyAs");
    c.Identity = Named(new QComboBox(agent), "identity");
    // The row number doubles as the AgentIdentify value when the current index is set below, so
    // the names must stay in value order. Inserting one in the middle would make stored values
    // select the wrong name.
    for (const char* identity : kIdentities) c.Identity->addItem(QString::fromUtf8(identity));
    c.IdentifyCustom = Named(new QRadioButton(QStringLiteral("Use this Identification :"), agent), "identifyCustom");
    c.CustomIdentity = Named(new QLineEdit(Q(options.CustomAgentIdentify()), agent), "customIdentity");
    const bool custom = options.AgentIdentify() == EaitCustom;
    c.IdentifyAs->setChecked(!custom);
    c.IdentifyCustom->setChecked(custom);
    // With a custom identity the index is -1 and the box shows no name. This must be set
    // explicitly, since filling an empty combo box selects its first row.
    c.Identity->setCurrentIndex(custom ? -1 : static_cast<int>(options.AgentIdentify()));
    // Choosing a name also selects its radio button. The activated signal comes only from the
    // user, so filling the box from code does not switch the choice. The lambda refers to the
    // object behind c, not to the local name, so *C_ must outlive these connections.
    connect(c.Identity, &QComboBox::activated, c.IdentifyAs, [&c]() { c.IdentifyAs->setChecked(true); });
    // The same for typing a custom identity: textEdited, unlike textChanged, is not sent for
    // setText.
    connect(c.CustomIdentity, &QLineEdit::textEdited, c.IdentifyCustom, [&c]() { c.IdentifyCustom->setChecked(true); });
    auto* grid = new QGridLayout(agent);
    grid->addWidget(c.IdentifyAs, 0, 0);
    grid->addWidget(c.Identity, 0, 1);
    grid->addWidget(c.IdentifyCustom, 1, 0);
    grid->addWidget(c.CustomIdentity, 1, 1);
    grid->setColumnStretch(1, 1);
    return StackGroups({connection, server, agent});
}

// Fills the dial-up controls first and links their enabled state to the Enabled box last, because
// UpdateDialUpEnables dereferences six pointers that have to be set by then.
QWidget* TOptionsForm::BuildDialUpPage() {
    TControls& c = *C_;
    TOvelInternetDial& dial = Options_.InternetDialUp();
    auto* group = new QGroupBox(QStringLiteral("Dial Up when downloading sites"));
    c.DialEnabled = Check(group, "Enabled", "dialEnabled", dial.Enabled());
    c.DialConnection = Named(new QComboBox(group), "dialConnection");
    const QIcon picture = style()->standardIcon(QStyle::SP_DriveNetIcon);
    for (const std::string& entry : dial.Dialer().Entries()) c.DialConnection->addItem(picture, Q(entry));
    // If no entry matches the stored connection, findText gives -1 and the box is left without a
    // selection, instead of showing the first entry as if it had been chosen.
    c.DialConnection->setCurrentIndex(
        c.DialConnection->findText(Q(dial.Connection()), Qt::MatchFixedString));  // ignores case
    c.DialUser = Named(new QLineEdit(Q(dial.Username()), group), "dialUser");
    c.DialPassword = Named(new QLineEdit(Q(dial.Password()), group), "dialPassword");
    // Hides the characters on screen only; text() still returns what was typed.
    c.DialPassword->setEchoMode(QLineEdit::Password);
    // Both counters run from 0 to 100 and clamp: a stored 250 would appear as 100. The text part
    // is locked, so only stepping changes them.
    c.DialRetries = Counter(group, "dialRetries", 0, 100, dial.RetryBrokenConnection(), true);
    c.DialInterval = Counter(group, "dialInterval", 0, 100, dial.IntervalBetweenRetries(), true);
    auto* form = new QGridLayout(group);
    form->addWidget(c.DialEnabled, 0, 0, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("Select connection :"), group), 1, 0);
    form->addWidget(c.DialConnection, 1, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Login name :"), group), 2, 0);
    form->addWidget(c.DialUser, 2, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Password :"), group), 3, 0);
    form->addWidget(c.DialPassword, 3, 1, 1, 2);
    form->addWidget(Note(QStringLiteral("(leave these fields blank to use the login stored with the connection)"), group),
                    4, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Retry broken connection :"), group), 5, 0);
    form->addWidget(c.DialRetries, 5, 1);
    form->addWidget(new QLabel(QStringLiteral("times"), group), 5, 2);
    form->addWidget(new QLabel(QStringLiteral("Intervals between attempts :"), group), 6, 0);
    form->addWidget(c.DialInterval, 6, 1);
    form->addWidget(new QLabel(QStringLiteral("seconds"), group), 6, 2);
    form->setColumnStretch(1, 1);
    auto* misc = new QGroupBox(QStringLiteral("Miscellaneous"));
    // A stored pause setting is shown as checked only while dial-up is enabled too. With dial-up
    // off the box starts unchecked, and it stays so if the user then turns dial-up on in the
    // dialog.
    c.DialPause = Check(misc, "Pause downloads if dial-up connection is lost", "dialPause",
                        dial.Enabled() && dial.PauseWhenNotConnected());
    auto* miscLayout = new QVBoxLayout(misc);
    miscLayout->addWidget(Note(QStringLiteral("Check this option only if you use a dial-up connection to connect to "
                                              "the internet. If you are not using a dial-up connection and you check "
                                              "this option you'll be not able to download any page."),
                               misc));
    miscLayout->addWidget(c.DialPause);
    connect(c.DialEnabled, &QCheckBox::toggled, this, &TOptionsForm::UpdateDialUpEnables);
    // The Enabled box got its state before the connection above was made, so no signal has
    // announced it. This call brings the other controls into line with it.
    UpdateDialUpEnables();
    return StackGroups({group, misc});
}

// Changes only whether the controls respond, not what they hold, so switching Enabled off and on
// again keeps the user's entries.
void TOptionsForm::UpdateDialUpEnables() {
    const bool on = C_->DialEnabled->isChecked();
    // The element type is spelled out because the pointers are of different widget classes, from
    // which the compiler could not deduce a common type.
    for (QWidget* widget : std::initializer_list<QWidget*>{C_->DialConnection, C_->DialUser, C_->DialPassword,
                                                           C_->DialRetries, C_->DialInterval, C_->DialPause}) {
        widget->setEnabled(on);
    }
}

QWidget* TOptionsForm::BuildDisconnectPage() {
    TControls& c = *C_;
    const TOvelInternetDisconnect& options = Options_.InternetDisconnect();
    // Builds a time field tied to the check box that owns it. The owner is read at once, so it
    // must be created and given its stored state before this is called, as both uses below do.
    const auto timeBox = [](QWidget* parent, const char* name, double time, QCheckBox* owner) {
        auto* box = Named(new QLineEdit(parent), name);
        // Two digits, a fixed colon and two digits, with a space as the blank character. The mask
        // limits the form, not the range of hours or minutes. It is set before the text so that
        // the stored time is fitted into it.
        box->setInputMask(QStringLiteral("99:99; "));
        box->setText(FormatTimeBox(time));
        // Measured with the field's own font, so the width follows the user's font size; the 24
        // pixels are for the frame and margins.
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 24);
        // The current state is copied here and later changes follow through the connection. Either
        // step alone would leave the field wrong, at the start or after a click.
        box->setEnabled(owner->isChecked());
        connect(owner, &QCheckBox::toggled, box, &QWidget::setEnabled);
        return box;
    };
    auto* disconnect = new QGroupBox(QStringLiteral("Disconnect"));
    c.DisconnectComplete = Check(disconnect, "Disconnect modem connection when all downloads are complete",
                                 "disconnectWhenComplete", options.DisconnectWhenDownloadsComplete());
    c.DisconnectAt = Check(disconnect, "Disconnect at", "disconnectAt", options.DisconnectAt());
    c.DisconnectTime = timeBox(disconnect, "disconnectTime", options.DisconnectAtTime(), c.DisconnectAt);
    auto* disconnectLayout = new QGridLayout(disconnect);
    disconnectLayout->addWidget(c.DisconnectComplete, 0, 0, 1, 3);
    disconnectLayout->addWidget(c.DisconnectAt, 1, 0);
    disconnectLayout->addWidget(c.DisconnectTime, 1, 1);
    disconnectLayout->setColumnStretch(2, 1);
    auto* exit = new QGroupBox(QStringLiteral("Program exit and system shutdown"));
    c.ExitComplete = Check(exit, "Exit Tessarine when all downloads are complete", "exitWhenComplete",
                           options.ExitWhenDownloadsComplete());
    c.ExitAt = Check(exit, "Exit at", "exitAt", options.ExitAt());
    c.ExitTime = timeBox(exit, "exitTime", options.ExitAtTime(), c.ExitAt);
    c.SaveBeforeExit =
        Check(exit, "Save download documents before exit", "saveBeforeExit", options.SaveDownloadsBeforeExit());
    c.ShutDown = Check(exit, "Shutdown the system after Tessarine exit", "shutDownOnExit", options.ShutDownOnExit());
    auto* exitLayout = new QGridLayout(exit);
    exitLayout->addWidget(c.ExitComplete, 0, 0, 1, 3);
    exitLayout->addWidget(c.ExitAt, 1, 0);
    exitLayout->addWidget(c.ExitTime, 1, 1);
    exitLayout->addWidget(c.SaveBeforeExit, 2, 0, 1, 3);
    exitLayout->addWidget(c.ShutDown, 3, 0, 1, 3);
    exitLayout->setColumnStretch(2, 1);
    return StackGroups({disconnect, exit});
}

// Builds both proxy pages from one set of code. The flag picks the controls and options to use,
// the prefix of the object names, whether the port can be typed (HTTP) or only stepped (FTP), and
// whether the PASV group is added.
QWidget* TOptionsForm::BuildProxyPage(bool ftp) {
    TProxyControls& c = ftp ? C_->FTP : C_->HTTP;
    // The cast gives both branches one type, so the conditional can yield a common TOvelProxy
    // reference. PASV mode is not read through that reference but from ProxyFTP() directly, at the
    // end.
    TOvelProxy& proxy = ftp ? static_cast<TOvelProxy&>(Options_.ProxyFTP()) : Options_.ProxyHTTP();
    const std::string prefix = ftp ? "ftp" : "http";
    // Keeps object names distinct between the two pages: the same "Port" becomes "httpPort" on one
    // and "ftpPort" on the other. The lambda holds a reference to prefix, so it must not be kept
    // beyond this function.
    const auto name = [&prefix](const char* what) { return QString::fromStdString(prefix + what); };
    auto* type = new QGroupBox(QStringLiteral("Proxy type"));
    auto* typeLayout = new QHBoxLayout(type);
    const char* versions[] = {"No proxy", "Socks 4", "Socks 4A", "Socks 5"};
    // The index is also the stored version number, so captions, buttons and values must keep one
    // order: index 3 is Socks 5, named "httpVersion3" or "ftpVersion3".
    for (size_t v = 0; v < c.Version.size(); ++v) {
        c.Version[v] = new QRadioButton(QString::fromUtf8(versions[v]), type);
        c.Version[v]->setObjectName(name("Version") + QString::number(v));
        // At most one index can match. A stored version outside 0 to 3 leaves all four buttons
        // unchecked.
        c.Version[v]->setChecked(static_cast<size_t>(proxy.Version()) == v);
        typeLayout->addWidget(c.Version[v]);
    }
    typeLayout->addStretch(1);
    auto* server = new QGroupBox(QStringLiteral("Proxy server settings"));
    c.Address = new QLineEdit(Q(proxy.Address()), server);
    c.Address->setObjectName(name("Address"));
    // Any port a proxy can listen on.
    c.Port = Counter(server, "", 0, 65535, proxy.Port(), ftp);
    // Named separately because Counter takes a plain character pointer, while the prefixed name is
    // a QString built at run time.
    c.Port->setObjectName(name("Port"));
    auto* serverLayout = new QFormLayout(server);
    serverLayout->addRow(QStringLiteral("Proxy Address : "), c.Address);
    serverLayout->addRow(QStringLiteral("Proxy Port : "), c.Port);
    auto* login = new QGroupBox(QStringLiteral("Proxy authentication (leave blank if not required)"));
    c.User = new QLineEdit(Q(proxy.User()), login);
    c.User->setObjectName(name("User"));
    c.Password = new QLineEdit(Q(proxy.Password()), login);
    c.Password->setObjectName(name("Password"));
    c.Password->setEchoMode(QLineEdit::Password);
    auto* loginLayout = new QFormLayout(login);
    loginLayout->addRow(QStringLiteral("Username : "), c.User);
    loginLayout->addRow(QStringLiteral("Password :"), c.Password);
    // The HTTP page ends here, so C_->HTTP.Pasv stays null; code that handles both sets of
    // controls must not dereference it without checking.
    if (!ftp) return StackGroups({type, server, login});
    auto* pasv = new QGroupBox(QStringLiteral("FTP"));
    c.Pasv = Check(pasv, "PASV mode for FTP downloads", "ftpPasv", Options_.ProxyFTP().PasvMode());
    (new QVBoxLayout(pasv))->addWidget(c.Pasv);
    return StackGroups({type, server, login, pasv});
}

// The list widget and Browsers_ run in parallel: row i shows entry i, and every handler relies on
// that. Edits go into Browsers_ as they are made, while FillToolFields carries the selected entry
// back into the fields, with Filling_ set so that this is not taken for an edit.
QWidget* TOptionsForm::BuildBrowsersPage() {
    TControls& c = *C_;
    auto* group = new QGroupBox(QStringLiteral("When browsing a web site, display a choice between one of the tools"));
    c.Browsers = Named(new QListWidget(group), "browsers");
    // The rows are created before itemChanged is connected. That handler walks over all entries
    // and dereferences the matching row, which would be null for the rows not yet added.
    for (int i = 0; i < Browsers_.Count(); ++i) {
        auto* row = new QListWidgetItem(Q(Browsers_.Get(i).Caption), c.Browsers);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // A row shows a check box only once it has a check state, so the state is set for disabled
        // tools too.
        row->setCheckState(Browsers_.Get(i).Enabled ? Qt::Checked : Qt::Unchecked);
    }
    c.ToolCaption = Named(new QLineEdit(group), "toolCaption");
    c.ToolFile = Named(new QLineEdit(group), "toolFile");
    // The path is changed only through the browse button, whose handler is therefore the one place
    // here that writes File.
    c.ToolFile->setReadOnly(true);
    c.ToolBrowse = Named(new QPushButton(QStringLiteral("..."), group), "toolBrowse");
    c.ToolHotKey = Named(new QKeySequenceEdit(group), "toolHotKey");
    c.ToolAdd = Named(new QPushButton(QStringLiteral("<< &Add"), group), "toolAdd");
    c.ToolRemove = Named(new QPushButton(QStringLiteral("&Remove >>"), group), "toolRemove");
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("&Caption : "), group), 0, 0);
    fields->addWidget(c.ToolCaption, 0, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("&File :"), group), 1, 0);
    fields->addWidget(c.ToolFile, 1, 1);
    fields->addWidget(c.ToolBrowse, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("&Hotkey : "), group), 2, 0);
    fields->addWidget(c.ToolHotKey, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(c.ToolAdd);
    buttons->addWidget(c.ToolRemove);
    buttons->addStretch(1);
    fields->addLayout(buttons, 3, 0, 1, 3);
    fields->setRowStretch(4, 1);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(c.Browsers, 1);
    layout->addLayout(fields, 1);

    // Made before the first row is selected further down, so that this selection already fills the
    // fields.
    connect(c.Browsers, &QListWidget::currentRowChanged, this, &TOptionsForm::FillToolFields);
    // The signal does not say whether text or check state changed, so the handler simply copies
    // all check states again. The loop needs at least as many rows as there are entries, which Add
    // and Remove have to preserve.
    connect(c.Browsers, &QListWidget::itemChanged, this, [this]() {
        if (Filling_) return;
        for (int i = 0; i < Browsers_.Count(); ++i) {
            Browsers_.Get(i).Enabled = C_->Browsers->item(i)->checkState() == Qt::Checked;
        }
    });
    connect(c.ToolCaption, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int row = C_->Browsers->currentRow();
        // With no row selected currentRow is -1, which is not a valid index into Browsers_.
        if (Filling_ || row < 0) return;
        Browsers_.Get(row).Caption = text.toStdString();
        // Changing the row's text would raise itemChanged and copy every check state again for
        // each letter typed. Only the list widget's own signals are held back; its model still
        // makes the view repaint.
        const QSignalBlocker blocker(C_->Browsers);
        C_->Browsers->item(row)->setText(text);
    });
    // This signal is also sent when FillToolFields sets the key, so the Filling_ test matters: a
    // stored code that SequenceOf cannot show would otherwise be replaced by 0 just by selecting
    // its row.
    connect(c.ToolHotKey, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& sequence) {
        const int row = C_->Browsers->currentRow();
        if (!Filling_ && row >= 0) Browsers_.Get(row).HotKey = HotKeyOf(sequence);
    });
    connect(c.ToolBrowse, &QPushButton::clicked, this, [this]() {
        const int row = C_->Browsers->currentRow();
        const std::optional<std::string> chosen = ChooseProgram();
        // An empty result from ChooseProgram leaves the entry as it was.
        if (row < 0 || !chosen) return;
        C_->ToolFile->setText(Q(*chosen));
        Browsers_.Get(row).File = *chosen;
        // A caption the user has given is kept. An empty one is taken from the file name, so
        // /usr/bin/viewer gives "viewer".
        if (C_->ToolCaption->text().isEmpty()) {
            const QString caption = Q(std::filesystem::path(*chosen).filename().string());
            // setText does not send textEdited, so the caption handler above does not run; the
            // entry and the list row are updated here by hand.
            C_->ToolCaption->setText(caption);
            Browsers_.Get(row).Caption = caption.toStdString();
            C_->Browsers->item(row)->setText(caption);
        }
    });
    connect(c.ToolAdd, &QPushButton::clicked, this, [this]() {
        // The entry is added before its row, so that by the time the row is selected
        // FillToolFields finds an entry to show. In the other order the new row would be past the
        // end of Browsers_ and its fields would stay disabled.
        Browsers_.Add();
        auto* row = new QListWidgetItem(QString(), C_->Browsers);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // Gives the row its check box. It also raises itemChanged, through which the new entry's
        // Enabled becomes false to match.
        row->setCheckState(Qt::Unchecked);
        C_->Browsers->setCurrentRow(C_->Browsers->count() - 1);
        FillToolFields();
    });
    connect(c.ToolRemove, &QPushButton::clicked, this, [this]() {
        const int row = C_->Browsers->currentRow();
        if (row < 0) return;
        // The entry goes first, then its row. While takeItem is at work the current row can change
        // and call FillToolFields with a row number that does not yet fit the shortened list; its
        // range test covers that, and the call at the end reads the settled row.
        Browsers_.Delete(row);
        // takeItem passes ownership of the item to the caller, so it has to be deleted here.
        delete C_->Browsers->takeItem(row);
        FillToolFields();
    });
    if (c.Browsers->count() > 0) c.Browsers->setCurrentRow(0);
    // With an empty list no row change is signalled, so this call is what blanks and disables the
    // fields.
    FillToolFields();
    return StackGroups({group});
}

// Shows the selected entry, or blanks and disables the fields when there is none. The row is
// checked against Browsers_ as well as against -1, because the two can differ for a moment during
// a removal. The Add button is left out of the disabling, as it must work on an empty list.
void TOptionsForm::FillToolFields() {
    TControls& c = *C_;
    const int row = c.Browsers->currentRow();
    const bool selected = row >= 0 && row < Browsers_.Count();
    // Must enclose all three assignments: the current row is already the new one, so a handler
    // taking them for user input would write to the entry being loaded.
    Filling_ = true;
    c.ToolCaption->setText(selected ? Q(Browsers_.Get(row).Caption) : QString());
    c.ToolFile->setText(selected ? Q(Browsers_.Get(row).File) : QString());
    c.ToolHotKey->setKeySequence(selected ? SequenceOf(Browsers_.Get(row).HotKey) : QKeySequence());
    Filling_ = false;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{c.ToolCaption, c.ToolFile, c.ToolBrowse, c.ToolHotKey, c.ToolRemove}) {
        widget->setEnabled(selected);
    }
}

// The folder field is read-only and changes through the browse button, which also refreshes the
// free space, since setting the text does not do so by itself.
QWidget* TOptionsForm::BuildDirectoriesPage() {
    TControls& c = *C_;
    const TOvelDirectories& directories = Options_.Directories();
    auto* download = new QGroupBox(QStringLiteral("Download Directory"));
    c.DownDirectory = Named(new QLineEdit(Q(directories.DownDirectory()), download), "downDirectory");
    c.DownDirectory->setReadOnly(true);
    auto* browse = Named(new QPushButton(QStringLiteral("..."), download), "downDirectoryBrowse");
    auto* downloadLayout = new QHBoxLayout(download);
    downloadLayout->addWidget(c.DownDirectory, 1);
    downloadLayout->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this]() {
        // An empty result leaves both the folder and the free space display unchanged.
        if (const std::optional<std::string> chosen = ChooseFolder(Text(C_->DownDirectory))) {
            C_->DownDirectory->setText(Q(*chosen));
            ShowFreeSpace();
        }
    });
    auto* space = new QGroupBox(QStringLiteral("Disk space"));
    c.FreeSpace = Named(new QLineEdit(space), "freeSpace");
    c.FreeSpace->setReadOnly(true);
    // The counter goes to 1000, or to a larger stored limit (the default is
    // 5000), so that OK never lowers a limit the user did not touch.
    const int limit = static_cast<int>(std::clamp<int64_t>(directories.DiskSpaceLimit(), 5, INT32_MAX));
    // A stored 300 gives a range of 5 to 1000, a stored 5000 a range of 5 to 5000, and a stored 0
    // shows as 5. The clamp comes before the cast, so a 64-bit limit beyond the int range becomes
    // the largest int instead of wrapping.
    c.DiskLimit = Counter(space, "diskLimit", 5, std::max(1000, limit), limit, false);
    auto* spaceLayout = new QGridLayout(space);
    spaceLayout->addWidget(new QLabel(QStringLiteral("Hard disk free space : "), space), 0, 0);
    spaceLayout->addWidget(c.FreeSpace, 0, 1, 1, 2);
    spaceLayout->addWidget(new QLabel(QStringLiteral("Disk free space limit : "), space), 1, 0);
    spaceLayout->addWidget(c.DiskLimit, 1, 1);
    spaceLayout->addWidget(new QLabel(QStringLiteral("Mb"), space), 1, 2);
    spaceLayout->setColumnStretch(1, 1);
    // Reads DownDirectory and writes FreeSpace, so both must have been created by now.
    ShowFreeSpace();
    return StackGroups({download, space});
}

void TOptionsForm::ShowFreeSpace() {
    // The free space of the file system holding the folder (or its nearest
    // existing parent, for a folder not made yet).
    std::filesystem::path folder(Text(C_->DownDirectory));
    // Passing an error code makes the file system calls report failures here instead of throwing,
    // so an unreadable folder does not stop the dialog from opening.
    std::error_code error;
    // If only /home exists, /home/new/deep takes two steps up. The last test ends the loop at the
    // root, whose parent is itself. A relative name such as "sites" has an empty parent, which
    // ends the loop with an empty path.
    while (!folder.empty() && !std::filesystem::exists(folder, error) && folder != folder.parent_path()) {
        folder = folder.parent_path();
    }
    // An empty path, from an empty field or a relative name that does not exist, is measured at
    // the root file system.
    const std::filesystem::space_info info = std::filesystem::space(folder.empty() ? "/" : folder, error);
    // The error is tested first because a failed query fills the sizes with the largest unsigned
    // value, which is not 0. No space left is shown as "unknown" as well.
    C_->FreeSpace->setText(error || info.available == 0 ? QStringLiteral("unknown")
                                                        : Q(FormatSize(static_cast<int64_t>(info.available))));
}

// Takes its values from one TIntegrationValues loaded at the start, not from Options_ field by
// field. The object is local, so later changes live only in the controls.
QWidget* TOptionsForm::BuildIntegrationPage() {
    TControls& c = *C_;
    const TIntegrationValues values = TIntegrationValues::Load(Options_);
    auto* system = new QGroupBox(QStringLiteral("System"));
    c.MonitorClipboard = Check(system, "Monitor Clipboard", "monitorClipboard", values.MonitorClipboard);
    c.IntegrateBrowser = Check(system, "Integrate into the web browsers' context menu", "integrateBrowser",
                               values.IntegrateIE);
    auto* systemLayout = new QVBoxLayout(system);
    systemLayout->addWidget(c.MonitorClipboard);
    systemLayout->addWidget(c.IntegrateBrowser);
    auto* adding = new QGroupBox(QStringLiteral("When adding an URL"));
    c.SelectTemplate = Check(adding, "Select a template to use", "selectTemplate", values.WhenAddSelTemplate);
    c.StartDownload = Check(adding, "Start download automatically", "startDownload", values.WhenAddStartDownload);
    auto* addingLayout = new QVBoxLayout(adding);
    addingLayout->addWidget(c.SelectTemplate);
    addingLayout->addWidget(c.StartDownload);
    auto* filter = new QGroupBox(QStringLiteral("Clipboard URLs filter"));
    c.ClipboardUsage = Named(new QComboBox(filter), "clipboardUsage");
    c.ClipboardUsage->addItems({QStringLiteral("Do not accept"), QStringLiteral("Accept only")});
    // The stored value is used as the row number: 0 is "Do not accept" and 1 is "Accept only", so
    // the order of the two items carries meaning.
    c.ClipboardUsage->setCurrentIndex(values.ClipboardUsage);
    c.ClipboardFilter = Named(new QPlainTextEdit(Q(values.ClipboardFilter), filter), "clipboardFilter");
    // Room for about four lines in the field's own font, plus 12 pixels for the frame: a line
    // spacing of 17 gives 80. Longer filters scroll.
    c.ClipboardFilter->setMaximumHeight(c.ClipboardFilter->fontMetrics().lineSpacing() * 4 + 12);
    auto* filterLayout = new QVBoxLayout(filter);
    filterLayout->addWidget(c.ClipboardUsage);
    filterLayout->addWidget(new QLabel(QStringLiteral("URLs that end with (semicolon separated list) :"), filter));
    filterLayout->addWidget(c.ClipboardFilter);
    return StackGroups({system, adding, filter});
}

// Captions, object names, check boxes and confirmation kinds are matched by position alone. A new
// kind needs an entry at the same place in both arrays here and a larger Confirm array, whose size
// sets the number of passes.
QWidget* TOptionsForm::BuildConfirmationsPage() {
    auto* group = new QGroupBox(QStringLiteral("Confirmations"));
    auto* layout = new QVBoxLayout(group);
    const char* texts[] = {"When closing document without save", "When closing Tessarine", "When quitting from wizards",
                           "When deleting files or folders", "When hanging up a connection"};
    const char* names[] = {"confirmClosingDoc", "confirmClosingApp", "confirmQuittingWizard", "confirmDeletingFiles",
                           "confirmHangingUp"};
    for (size_t k = 0; k < C_->Confirm.size(); ++k) {
        C_->Confirm[k] = Check(group, texts[k], names[k], Options_.Confirmation().Flag(static_cast<TConfirmationKind>(k)));
        layout->addWidget(C_->Confirm[k]);
    }
    return StackGroups({group});
}

QWidget* TOptionsForm::BuildHelpCompilerPage() {
    TControls& c = *C_;
    auto* group = new QGroupBox(QStringLiteral("Compiler"));
    c.Compiler = Named(new QLineEdit(Q(Options_.HTMLCompiler().FileName), group), "compiler");
    auto* find = Named(new QPushButton(QStringLiteral("&Find..."), group), "findCompiler");
    // The current text is handed to FindCompiler, and an empty result keeps what the user had.
    // Unlike the download folder, this field can also be typed into.
    connect(find, &QPushButton::clicked, this, [this]() {
        if (const std::optional<std::string> chosen = FindCompiler(Text(C_->Compiler))) C_->Compiler->setText(Q(*chosen));
    });
    auto* row = new QHBoxLayout;
    row->addWidget(c.Compiler, 1);
    row->addWidget(find);
    auto* text = Note(QStringLiteral("To build compiled HTML Help files through the Export Wizard you must have an "
                                     "HTML Help compiler (chmcmd, or hhc.exe under Wine) installed on your system.<br>"
                                     "If you are not sure if one is already installed click the Find button.<br>"
                                     "To install chmcmd, <a href=\"https://packages.debian.org/stable/fp-utils\">"
                                     "click here</a> for the fp-utils package."),
                      group);
    // Set explicitly so that the link does not depend on Qt guessing whether the text is markup.
    text->setTextFormat(Qt::RichText);
    // Without this a click would only send linkActivated, to which nothing here is connected.
    text->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(new QLabel(QStringLiteral("HTML Help compiler"), group));
    layout->addLayout(row);
    layout->addWidget(text);
    auto* options = new QGroupBox(QStringLiteral("Options"));
    c.FullSearch = Check(options, "Compile Full-text Search Information (large size)", "fullSearch",
                         Options_.HTMLCompiler().FullSearch);
    (new QVBoxLayout(options))->addWidget(c.FullSearch);
    return StackGroups({group, options});
}

// Shows the configured files without offering a way to change them. The list is therefore a local
// and has no field in TControls.
QWidget* TOptionsForm::BuildPluginsPage() {
    auto* group = new QGroupBox(QStringLiteral("Plug-ins"));
    auto* list = Named(new QListWidget(group), "pluginList");
    for (const std::string& file : Options_.PluginList().Files) list->addItem(Q(file));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Note(QStringLiteral("These plug-in libraries are loaded when Tessarine starts, in this order."),
                           group));
    layout->addWidget(list);
    // Placed under the list, so an empty box is explained instead of looking like a failure.
    if (list->count() == 0) layout->addWidget(Note(QStringLiteral("No plug-in is configured."), group));
    return StackGroups({group});
}

// Pairs each style's radio button with a picture drawn at the time the page is built, so the
// previews use the current fonts and widget style.
QWidget* TOptionsForm::BuildLookAndStylePage() {
    auto* group = new QGroupBox(QStringLiteral("Look and style"));
    auto* layout = new QGridLayout(group);
    const char* captions[] = {".NET", "XP", "Office 11"};
    const char* names[] = {"styleNet", "styleXP", "styleOffice"};
    for (size_t s = 0; s < C_->Style.size(); ++s) {
        // The styles offered start at 2, so index 0 is style 2 (.NET) and index 2 is style 4
        // (Office 11). A stored style outside 2 to 4 leaves no button checked.
        const auto style = static_cast<uint8_t>(2 + s);
        C_->Style[s] = Named(new QRadioButton(QString::fromUtf8(captions[s]), group), names[s]);
        C_->Style[s]->setChecked(Options_.ToolbarStyle() == style);
        auto* preview = new QLabel(group);
        preview->setPixmap(StylePreview(style));
        layout->addWidget(C_->Style[s], static_cast<int>(s), 0);
        layout->addWidget(preview, static_cast<int>(s), 1);
    }
    layout->setColumnStretch(2, 1);
    return StackGroups({group});
}

// The slider moves over positions in a table of delays, not over times; SlideShowDelay and
// SlideShowDelayCaption turn a position into the value and the caption shown below it.
QWidget* TOptionsForm::BuildSlideShowPage() {
    TControls& c = *C_;
    const TOvelViewerSlideShow& show = Options_.ImageViewer().SlideShow;
    auto* sequence = new QGroupBox(QStringLiteral("Sequence"));
    auto* sequenceLayout = new QHBoxLayout(sequence);
    const char* captions[] = {"Forward", "Reverse", "Random"};
    const char* names[] = {"sequenceForward", "sequenceReverse", "sequenceRandom"};
    for (size_t s = 0; s < c.Sequence.size(); ++s) {
        c.Sequence[s] = Named(new QRadioButton(QString::fromUtf8(captions[s]), sequence), names[s]);
        // The stored sequence is compared as a number, so the captions must keep the order of its
        // values: 0 Forward, 1 Reverse, 2 Random.
        c.Sequence[s]->setChecked(static_cast<size_t>(show.Sequence) == s);
        sequenceLayout->addWidget(c.Sequence[s]);
    }
    c.Repeat = Check(sequence, "Repeat", "repeat", show.AutoRepeat);
    sequenceLayout->addWidget(c.Repeat);
    sequenceLayout->addStretch(1);
    auto* times = new QGroupBox(QStringLiteral("Times (automatic) slide show"));
    auto* delay = new QGroupBox(QStringLiteral("Delay"), times);
    c.Delay = Named(new QSlider(Qt::Horizontal, delay), "delay");
    // The last valid position is one less than the count. The range must be set before the stored
    // position, which would otherwise be limited by the slider's default range.
    c.Delay->setRange(0, kSlideShowDelayCount - 1);
    c.DelayValue = Named(new QLineEdit(delay), "delayValue");
    c.DelayValue->setReadOnly(true);
    c.DelayValue->setMaximumWidth(90);
    c.DelayLabel = Named(new QLabel(delay), "delayLabel");
    // Runs each time the slider moves, long after this function has returned, so it captures the
    // dialog and goes through C_, not through the local reference.
    const auto showDelay = [this](int index) {
        C_->DelayValue->setText(QString::number(SlideShowDelay(index)));
        C_->DelayLabel->setText(Q(SlideShowDelayCaption(index)));
    };
    connect(c.Delay, &QSlider::valueChanged, this, showDelay);
    c.Delay->setValue(ClampSlideShowDelay(show.Delay));
    // The slider starts at 0 and signals only real changes, so a stored position of 0 would leave
    // both displays empty without this call.
    showDelay(c.Delay->value());
    auto* delayLayout = new QGridLayout(delay);
    delayLayout->addWidget(c.Delay, 0, 0, 1, 2);
    delayLayout->addWidget(c.DelayValue, 1, 0);
    delayLayout->addWidget(c.DelayLabel, 1, 1);
    c.DelayTip = Check(times, "Delay flip until next image is fully loaded", "delayTip", show.DelayTip);
    auto* timesLayout = new QVBoxLayout(times);
    timesLayout->addWidget(delay);
    timesLayout->addWidget(c.DelayTip);
    return StackGroups({sequence, times});
}

}  // namespace tessarine
