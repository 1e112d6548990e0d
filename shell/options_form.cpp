/*
 * Builds the settings dialog from two tables, one with the header text of each page and one with
 * the navigation tree, and carries the edited values back into the options. The constructor
 * creates the tree and the page stack, and ShowPage then keeps stack, header and tree selection in
 * step. Nothing reaches the options until WriteBack runs, either from the Apply button or from
 * done() on acceptance. WriteBack can refuse, and then the dialog stays open. Saving is a separate
 * step after a successful WriteBack: Apply does it itself, OK leaves it to ShowOptionsDialog.
 */
#include "shell/options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "options/integration_values.h"
#include "shell/find_compiler_form.h"
#include "shell/header_band.h"
#include "shell/help.h"
#include "shell/image_filter_forms.h"
#include "shell/message_dialog.h"
#include "shell/options_form_controls.h"

namespace tessarine {
namespace {

// ShowPage and PageTitle index the table below directly with a TOptionsPage, so a new page needs
// its row at the same position as its enum value. A row left out at the end would still compile
// and give null texts.
struct TPageText {
    const char* Title;
    const char* Description;
};

// In the order of TOptionsPage.
constexpr TPageText kPageTexts[opPageCount] = {
    {"Internet - Connection", "Internet connection and HTTP settings."},
    {"Internet - DialUp", "DialUp when downloading websites."},
    {"Internet - Disconnect and Exit", "Disconnect, exit and system shutdown."},
    {"Proxy server - HTTP", "Proxy server type and password settings"},
    {"Proxy server - FTP", "Proxy server type and password settings"},
    {"Tools - External Browsers", "A list of browser used to browse saved webpages"},
    {"Advanced - Directories", "Where downloaded files will be placed"},
    {"Advanced - Integration", "Integrate Tessarine with other system tools"},
    {"Advanced - Confirmation", "Confirm certain actions"},
    {"Advanced - Export", "Pick the HTML Help compiler settings"},
    {"Advanced - Plug-ins", "Plug-in libraries loaded when Tessarine starts"},
    {"Look and Style", "Choose how the project tabs look"},
    {"Image Viewer - Filters", "Define custom image filters"},
    {"Image Viewer - Thumbnails", "Set thumbnails appearance"},
    {"Image Viewer - Slideshow", "Set image viewer slide show behaviour"},
};

// One line of the tree. Several nodes may name the same page: a top-level node opens the page of
// its first child.
struct TNavNode {
    const char* Caption;
    TOptionsPage Page;
    bool TopLevel;
};

// The order builds the hierarchy: a node that is not top-level goes under the nearest top-level
// node before it, so the first entry must be top-level.
constexpr TNavNode kNavigation[] = {
    {"Internet", opConnection, true},
    {"Connection", opConnection, false},
    {"Dial-UP", opDialUp, false},
    {"Disconnect/Exit", opDisconnect, false},
    {"Proxy Server", opProxyHTTP, true},
    {"HTTP", opProxyHTTP, false},
    {"FTP", opProxyFTP, false},
    {"Tools", opBrowsers, true},
    {"External Browsers", opBrowsers, false},
    {"Advanced", opDirectories, true},
    {"Directories", opDirectories, false},
    {"Integration", opIntegration, false},
    {"Confirmation", opConfirmations, false},
    {"Export", opHelpCompiler, false},
    {"Plug-ins", opPlugins, false},
    {"Look and Style", opLookAndStyle, true},
    {"Image Viewer", opImageFilters, true},
    {"Image filters", opImageFilters, false},
    {"Thumbnails", opThumbnails, false},
    {"Slideshow", opSlideShow, false},
};

// A function-local static is created on first use, so the factory can be set at any point of
// program start. All dialogs share this one.
TOptionsForm::TPageFactory& PluginsPageFactory() {
    static TOptionsForm::TPageFactory factory;
    return factory;
}

// Reads "hh:nn" (the first hour digit may be blank) as a time of day in
// days; nullopt when a field is blank or out of range. The text is the
// box's display text, where an unset digit is a blank in its place.
std::optional<double> ReadTimeBox(const QString& text) {
    // The fields are read by position: hour at 0 and 1, minutes at 3 and 4. " 7:05" gives (7 * 60
    // + 5) / 1440, about 0.295.
    if (text.size() < 5) return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = text.left(2).trimmed().toInt(&hourOk);
    const QString minuteText = text.mid(3, 2);
    // toInt ignores surrounding blanks and would take "5 " as 5 minutes, so a blank is turned away
    // first; minuteOk then stays false and the box counts as unreadable.
    const int minute = minuteText.contains(QLatin1Char(' ')) ? -1 : minuteText.toInt(&minuteOk);
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return (hour * 60 + minute) / 1440.0;
}

}  // namespace

// Drops the whole days and rounds to the nearest minute: 2.75 leaves 0.75, which is 1080 minutes
// and shows as "18:00". The modulo catches rounding up to a full day: 0.9999 rounds to 1440
// minutes and becomes "00:00", not "24:00", which ReadTimeBox would refuse.
QString FormatTimeBox(double days) {
    const double fraction = days - std::floor(days);
    const int minutes = static_cast<int>(std::lround(fraction * 1440)) % 1440;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// BuildPages looks at the factory while a dialog is constructed, so a dialog already open keeps
// its page. An empty factory brings the built-in page back.
void TOptionsForm::SetPluginsPageFactory(TPageFactory factory) { PluginsPageFactory() = std::move(factory); }

TOptionsForm::TOptionsForm(TOvelOptions& options, QWidget* parent)
    : QDialog(parent), Options_(options), C_(std::make_unique<TControls>()) {
    setObjectName(QStringLiteral("TOptionsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    Browsers_.Assign(options.ExtBrowsers());
    // The file dialogs return an empty string on cancel; this hook and the next turn that into
    // nullopt, so callers can tell "nothing chosen" from a path.
    ChooseFolder = [this](const std::string& current) -> std::optional<std::string> {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Download Directory"),
                                                                 QString::fromStdString(current));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    };
    ChooseProgram = [this]() -> std::optional<std::string> {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Choose a program"));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    };
    // The current path is ignored here; the search form starts from the places of this system.
    FindCompiler = [this](const std::string&) -> std::optional<std::string> {
        TFindCompilerForm form(TCompilerSearchPlaces::ForThisSystem(), this);
        if (form.exec() != QDialog::Accepted) return std::nullopt;
        return form.SelectedPath();
    };
    ShowInvalidEntry = [](const std::string& text) { ShowMessageBox(text, mtError, {mbOK}, "Invalid Entry"); };

    Header_ = new THeaderBand(QString(), QString(), this);
    Tree_ = new QTreeWidget(this);
    Tree_->setObjectName(QStringLiteral("navigation"));
    Stack_ = new QStackedWidget(this);
    // Header, tree and stack must exist by now: BuildNavigation fills the tree and BuildPages the
    // stack, and ShowPage below touches all three.
    BuildNavigation();
    BuildPages();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    apply->setObjectName(QStringLiteral("apply"));
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Apply leaves the dialog open, so it has to save here. When WriteBack refuses, nothing is
    // saved and the reason has already been shown. A later Cancel does not take applied values
    // back.
    connect(apply, &QPushButton::clicked, this, [this]() {
        if (WriteBack() && Options_.SaveOptions() != kOptionsOk) {
            ShowMessageBox("The settings could not be saved: " + Options_.LastSaveError(), mtError, {mbOK}, "Error");
        }
    });
    RegisterHelpPage(*this, htSettings, help);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 8, 10, 0);
    body->addWidget(Tree_);
    body->addWidget(Stack_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(Header_);
    layout->addLayout(body, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 0, 10, 0);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    ShowPage(opConnection);
    Tree_->setFocus();
    resize(sizeHint().expandedTo(QSize(760, 540)));
}

// Defined here because the header only declares TControls, and unique_ptr needs the complete type
// to delete it.
TOptionsForm::~TOptionsForm() = default;

void TOptionsForm::BuildNavigation() {
    Tree_->setHeaderHidden(true);
    Tree_->setRootIsDecorated(false);
    Tree_->setItemsExpandable(false);
    Tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    QTreeWidgetItem* top = nullptr;
    for (const TNavNode& node : kNavigation) {
        // The parent passed to the constructor places the item, either in the tree itself or under
        // the last top-level node.
        auto* item = node.TopLevel ? new QTreeWidgetItem(Tree_) : new QTreeWidgetItem(top);
        item->setText(0, QString::fromUtf8(node.Caption));
        item->setData(0, Qt::UserRole, static_cast<int>(node.Page));
        if (node.TopLevel) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            top = item;
        }
    }
    // The user cannot expand or collapse nodes, so the children have to be opened here to be
    // reachable.
    Tree_->expandAll();
    QFont bold = Tree_->font();
    bold.setBold(true);
    int widest = 0;
    // Every caption is measured in bold, the widest form it can take, and one indentation is added
    // for the child level. This keeps captions from being cut off in the fixed width.
    for (const TNavNode& node : kNavigation) {
        widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(node.Caption)));
    }
    Tree_->setFixedWidth(widest + Tree_->indentation() + 32);
    // The signal also arrives with a null item when the tree loses its current item; the shown
    // page then stays.
    connect(Tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) ShowPage(static_cast<TOptionsPage>(item->data(0, Qt::UserRole).toInt()));
    });
}

void TOptionsForm::BuildPages() {
    // The image-viewer dialog lends its filter and thumbnail groups; it stays
    // hidden and keeps their working copies for the write-back.
    ImagePages_ = new TImageFiltersSettingsForm(Options_.ImageViewer(), this);
    // This dialog must be created before the image pages below, which take their groups from it.
    ImagePages_->hide();
    Pages_[opConnection] = BuildConnectionPage();
    Pages_[opDialUp] = BuildDialUpPage();
    Pages_[opDisconnect] = BuildDisconnectPage();
    Pages_[opProxyHTTP] = BuildProxyPage(false);
    Pages_[opProxyFTP] = BuildProxyPage(true);
    Pages_[opBrowsers] = BuildBrowsersPage();
    Pages_[opDirectories] = BuildDirectoriesPage();
    Pages_[opIntegration] = BuildIntegrationPage();
    Pages_[opConfirmations] = BuildConfirmationsPage();
    Pages_[opHelpCompiler] = BuildHelpCompilerPage();
    // The factory's widget takes the same slot as the built-in page, so navigation and header text
    // work unchanged.
    Pages_[opPlugins] = PluginsPageFactory() ? PluginsPageFactory()(Options_, this) : BuildPluginsPage();
    Pages_[opLookAndStyle] = BuildLookAndStylePage();
    Pages_[opImageFilters] = StackGroups({ImagePages_->FiltersGroup()});
    Pages_[opThumbnails] = StackGroups({ImagePages_->ThumbnailGroup(), ImagePages_->MiscGroup()});
    Pages_[opSlideShow] = BuildSlideShowPage();
    // The stack becomes the parent of each page and deletes it. ShowPage selects by widget, not by
    // index.
    for (QWidget* page : Pages_) Stack_->addWidget(page);
}

QWidget* TOptionsForm::Page(TOptionsPage page) const { return Pages_[page]; }

QString TOptionsForm::PageTitle() const { return QString::fromUtf8(kPageTexts[Current_].Title); }

void TOptionsForm::ShowPage(TOptionsPage page) {
    Current_ = page;
    Stack_->setCurrentWidget(Pages_[page]);
    Header_->SetTexts(QString::fromUtf8(kPageTexts[page].Title), QString::fromUtf8(kPageTexts[page].Description));
    QTreeWidgetItem* current = Tree_->currentItem();
    // A node that already stands for this page keeps the selection: clicking "Internet" shows the
    // connection page without jumping to "Connection".
    if (current == nullptr || current->data(0, Qt::UserRole).toInt() != page) {
        // Select the first node of the page without running this again.
        const QSignalBlocker blocker(Tree_);
        for (QTreeWidgetItemIterator it(Tree_); *it != nullptr; ++it) {
            // The parent test passes over top-level nodes, so asking for opProxyHTTP selects
            // "HTTP" and not "Proxy Server".
            if ((*it)->data(0, Qt::UserRole).toInt() == page && (*it)->parent() != nullptr) {
                Tree_->setCurrentItem(*it);
                break;
            }
        }
    }
}

// Both accept() and reject() end here. Returning before QDialog::done keeps the dialog open with
// the entries intact, so the user can correct a time box; Cancel skips the write-back.
void TOptionsForm::done(int result) {
    if (result == QDialog::Accepted && !WriteBack()) return;
    QDialog::done(result);
}

// Sets the values page by page as it goes. When a time box stops it, the connection, dial-up and
// disconnect switches are already in the options, while the proxies and everything after them are
// not.
bool TOptionsForm::WriteBack() {
    TControls& c = *C_;
    TOvelInternetConnection& connection = Options_.InternetConnection();
    connection.SetUseMSIECookies(c.Cookies->isChecked());
    connection.SetAllowLocalConnectionOnly(c.LocalOnly->isChecked());
    // "Identify as :" with no entry chosen yet keeps the default identity.
    const int identity = c.Identity->currentIndex() >= 0 ? c.Identity->currentIndex() : Eait50;
    // The list index is cast straight to the enum, so the entries must stay in the order of
    // TOvelAgentIdentify. With "Identify as" off the identity is EaitCustom; the custom text is
    // stored in both cases.
    connection.SetAgentIdentify(c.IdentifyAs->isChecked() ? static_cast<TOvelAgentIdentify>(identity) : EaitCustom);
    connection.SetCustomAgentIdentify(Text(c.CustomIdentity));

    TOvelInternetDial& dial = Options_.InternetDialUp();
    dial.SetEnabled(c.DialEnabled->isChecked());
    dial.SetConnection(c.DialConnection->currentIndex() >= 0 ? c.DialConnection->currentText().toStdString() : "");
    dial.SetUsername(Text(c.DialUser));
    dial.SetPassword(Text(c.DialPassword));
    // The cast keeps only the low eight bits, so the spin box's range must stay within 0 to 255.
    dial.SetRetryBrokenConnection(static_cast<uint8_t>(c.DialRetries->value()));
    dial.SetIntervalBetweenRetries(c.DialInterval->value());
    dial.SetPauseWhenNotConnected(c.DialPause->isChecked());

    TOvelInternetDisconnect& disconnect = Options_.InternetDisconnect();
    disconnect.SetDisconnectWhenDownloadsComplete(c.DisconnectComplete->isChecked());
    disconnect.SetDisconnectAt(c.DisconnectAt->isChecked());
    disconnect.SetExitWhenDownloadsComplete(c.ExitComplete->isChecked());
    disconnect.SetExitAt(c.ExitAt->isChecked());
    disconnect.SetSaveDownloadsBeforeExit(c.SaveBeforeExit->isChecked());
    disconnect.SetShutDownOnExit(c.ShutDown->isChecked());
    // Both time boxes must be readable even when their switches are off.
    const std::optional<double> disconnectTime = ReadTimeBox(c.DisconnectTime->displayText());
    if (!disconnectTime) {
        ShowInvalidEntry("Invalid value entered into \"Disconnect at\" field !\r\nPlease use Hour:Minutes format");
        return false;
    }
    disconnect.SetDisconnectAtTime(*disconnectTime);
    const std::optional<double> exitTime = ReadTimeBox(c.ExitTime->displayText());
    if (!exitTime) {
        ShowInvalidEntry("Invalid value entered into \"Exit at\" field !\r\nPlease use Hour:Minutes format");
        return false;
    }
    disconnect.SetExitAtTime(*exitTime);

    // The position of a version button is its TSocksVersion value, so the buttons must follow the
    // enum. With no button checked the proxy keeps its former version.
    const auto writeProxy = [](TOvelProxy& proxy, const TProxyControls& controls) {
        for (size_t v = 0; v < controls.Version.size(); ++v) {
            if (controls.Version[v]->isChecked()) {
                proxy.SetVersion(static_cast<TSocksVersion>(v));
                break;
            }
        }
        proxy.SetAddress(Text(controls.Address));
        proxy.SetPort(controls.Port->value());
        proxy.SetUser(Text(controls.User));
        proxy.SetPassword(Text(controls.Password));
    };
    writeProxy(Options_.ProxyHTTP(), c.HTTP);
    writeProxy(Options_.ProxyFTP(), c.FTP);
    Options_.ProxyFTP().SetPasvMode(c.FTP.Pasv->isChecked());

    WriteBrowsers();
    // SetDownDirectory is called only for a folder that differs from the stored one, so pressing
    // OK with an untouched page does not set it again.
    if (Text(c.DownDirectory) != Options_.Directories().DownDirectory()) {
        Options_.Directories().SetDownDirectory(Text(c.DownDirectory));
    }
    Options_.Directories().SetDiskSpaceLimit(c.DiskLimit->value());
    WriteIntegration();
    // The check boxes are matched to TConfirmationKind by position; reordering one without the
    // other would switch the wrong confirmation.
    for (size_t k = 0; k < c.Confirm.size(); ++k) {
        Options_.Confirmation().SetFlag(static_cast<TConfirmationKind>(k), c.Confirm[k]->isChecked());
    }
    Options_.HTMLCompiler().FileName = Text(c.Compiler);
    Options_.HTMLCompiler().FullSearch = c.FullSearch->isChecked();
    // The first button stores 2 and the third 4; the remaining case, the middle button or none,
    // stores 3.
    Options_.SetToolbarStyle(c.Style[0]->isChecked() ? 2 : c.Style[2]->isChecked() ? 4 : 3);

    TOvelImageViewer& viewer = Options_.ImageViewer();
    viewer.SlideShow.Sequence = c.Sequence[0]->isChecked() ? SSForward : c.Sequence[1]->isChecked() ? SSBackWard : SSRandom;
    viewer.SlideShow.AutoRepeat = c.Repeat->isChecked();
    viewer.SlideShow.Delay = c.Delay->value();
    viewer.SlideShow.DelayTip = c.DelayTip->isChecked();
    // Only the thumbnail fields and the filters are taken from the image dialog's copy. Assigning
    // it whole would also replace the slide show values set just above with the ones that copy
    // holds.
    const TOvelImageViewer edited = ImagePages_->Value();
    viewer.Thumbnails.Width = edited.Thumbnails.Width;
    viewer.Thumbnails.Height = edited.Thumbnails.Height;
    viewer.Thumbnails.ThumbBorder = edited.Thumbnails.ThumbBorder;
    viewer.Thumbnails.StretchSmall = edited.Thumbnails.StretchSmall;
    viewer.ImageFilters = edited.ImageFilters;
    return true;
}

// Row i of the list must belong to item i of the working copy, so code that adds, removes or moves
// a browser has to change both alike.
void TOptionsForm::WriteBrowsers() {
    // The row check boxes are the items' Enabled flags.
    for (int i = 0; i < Browsers_.Count(); ++i) {
        Browsers_.Get(i).Enabled = C_->Browsers->item(i)->checkState() == Qt::Checked;
    }
    Options_.ExtBrowsers().Assign(Browsers_);
}

void TOptionsForm::WriteIntegration() {
    TIntegrationValues values;
    values.MonitorClipboard = C_->MonitorClipboard->isChecked();
    values.IntegrateIE = C_->IntegrateBrowser->isChecked();
    values.WhenAddSelTemplate = C_->SelectTemplate->isChecked();
    values.WhenAddStartDownload = C_->StartDownload->isChecked();
    // Anything but the second entry, including no selection (-1), is stored as 0.
    values.ClipboardUsage = C_->ClipboardUsage->currentIndex() == 1 ? 1 : 0;
    values.ClipboardFilter = C_->ClipboardFilter->toPlainText().toStdString();
    values.Save(Options_);
}

// A failed save is reported but still answers true, because the new values are already in the
// options and in use. After Cancel the answer is false, even if Apply was pressed before.
bool ShowOptionsDialog(TOvelOptions& options, QWidget* parent) {
    TOptionsForm form(options, parent);
    if (form.exec() != QDialog::Accepted) return false;
    if (options.SaveOptions() != kOptionsOk) {
        ShowMessageBox("The settings could not be saved: " + options.LastSaveError(), mtError, {mbOK}, "Error");
    }
    return true;
}

}  // namespace tessarine
