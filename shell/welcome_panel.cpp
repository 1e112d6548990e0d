/*
 * Builds the start panel from a fixed-width side column of bars and two lists on the right, and
 * reports chosen tasks and projects as signals that carry an index or a path. Keyboard focus and
 * the current recent row decide which bars show: the task list brings up the quick-start bar, a
 * recent project its properties and tasks. A recent row is identified by the path in its column 1,
 * which the selection, the properties and the tool tips start from. Each of these reads uses its
 * own TQuickDocReader, so no reader state outlives a call.
 */
#include "shell/welcome_panel.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "document/quick_doc_reader.h"
#include "shell/open_in_shell.h"
#include "shell/state_images.h"

namespace tessarine {
namespace {

// The position of a name is the number that TaskRun sends, so the order must match TWelcomeTask.
// kQuickStartText and the two icon tables in the constructor run parallel to it.
constexpr const char* kQuickStart[] = {"New blank project", "New wizard project", "New project using template",
                                       "Open project"};
constexpr const char* kQuickStartText[] = {
    "An empty project: add its start addresses and rules yourself.",
    "A few questions lead to a project that is ready to download.",
    "A new project with the settings of a template you saved.",
    "A project file (.tsw) from your disk.",
};
// In the order of TProjectTask, because ProjectTaskRun sends the index of the clicked button.
constexpr const char* kProjectTasks[] = {"Open", "Resume download", "Rename project", "Copy this project",
                                         "Delete this project"};
// In the order of TCareLink, whose values CareLinkRun sends.
constexpr const char* kCare[] = {"Quick Help", "Help", "Homepage", "Support"};
// In the order of values[] in RefreshProperties: changing one without the other would put counts
// under the wrong names.
constexpr const char* kGauges[] = {"Downloaded", "Queued", "Failed", "Ignored"};

QString Html(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// The start-URL text of a project summary marks a URL as "<link>URL</link>"
// (any case) and may hold "<br>": as HTML, each URL a link and the rest
// escaped text.
QString StartUrlHtml(const std::string& text) {
    // The lazy ".*?" ends a link at the nearest "</link>", so "<link>a</link><br><link>b</link>"
    // gives two links and not one long one. Being static, the pattern is built once.
    static const QRegularExpression kMarkup(QStringLiteral("<link>(.*?)</link>|<br>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString source = QString::fromStdString(text);
    QString html;
    // End of the last match. The text from here to the next match is plain and must be escaped
    // before it joins the HTML.
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = kMarkup.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        html += source.mid(done, match.capturedStart() - done).toHtmlEscaped();
        // Group 1 belongs to the link alternative alone, so without a capture the match was a
        // "<br>".
        if (match.hasCaptured(1)) {
            const QString url = match.captured(1).toHtmlEscaped();
            html += QStringLiteral("<a href=\"%1\">%1</a>").arg(url);
        } else {
            html += QStringLiteral("<br>");
        }
        done = match.capturedEnd();
    }
    // Adds the text behind the last match; with no match `done` is still 0 and the whole source is
    // escaped.
    return html + source.mid(done).toHtmlEscaped();
}

// One line about a project file: its title, links and date.
QString SummaryOf(const std::string& path) {
    TQuickDocReader reader;
    try {
        reader.Read(path, "");
    } catch (const EQuickDocError& error) {
        // A failed read becomes a short text instead of an exception, so one unreadable file does
        // not stop SetRecent from listing the others. Wrapping what() in a std::string compares
        // the characters and not the pointers.
        return std::string(error.what()) == TQuickDocReader::kPasswordRequired ? QStringLiteral("Password protected")
                                                                               : QStringLiteral("Not readable");
    }
    return QStringLiteral("%1 \u2014 %2 links, %3 downloaded \u2014 %4")
        .arg(QString::fromStdString(reader.ProjectName()))
        .arg(reader.TotalLinks())
        .arg(reader.ReadyLinks())
        .arg(QString::fromStdString(reader.FileDate()));
}

}  // namespace

TWelcomePanel::TWelcomePanel(QWidget* parent)
    : QWidget(parent),
      QuickStart_(new QGroupBox(QStringLiteral("Quick start"), this)),
      Properties_(new QGroupBox(QStringLiteral("Project properties"), this)),
      ProjectTasks_(new QGroupBox(QStringLiteral("Project tasks"), this)),
      Tasks_(new QListWidget(this)),
      Recent_(new QTreeWidget(this)),
      Summary_(new QLabel(this)),
      LinksFound_(new QLabel(this)) {
    setObjectName(QStringLiteral("TWelcomePanel"));
    auto* side = new QVBoxLayout;
    // The tasks themselves are listed once, on the right.
    auto* quick = new QVBoxLayout(QuickStart_);
    auto* hint = new QLabel(QStringLiteral("Start a new project with one of the tasks on the right (double-click "
                                           "it), or choose a recent project to see its summary and tasks."),
                            QuickStart_);
    hint->setWordWrap(true);
    quick->addWidget(hint);
    side->addWidget(QuickStart_);

    auto* properties = new QVBoxLayout(Properties_);
    Summary_->setObjectName(QStringLiteral("projectSummary"));
    Summary_->setWordWrap(true);
    // Fixed to rich text rather than left to Qt's detection, which is why RefreshProperties must
    // escape whatever it takes from a project file.
    Summary_->setTextFormat(Qt::RichText);
    // QLabel does not open links by itself unless told to; it emits this signal with the href that
    // StartUrlHtml wrote.
    connect(Summary_, &QLabel::linkActivated, this, [this](const QString& link) { OpenInShell(QUrl(link), "the link", this); });
    properties->addWidget(Summary_);
    properties->addWidget(LinksFound_);
    // One row per gauge, its name beside it: the side column must hold the
    // whole summary and both bars below it without squeezing the text.
    auto* gauges = new QGridLayout;
    for (size_t i = 0; i < Gauges_.size(); ++i) {
        const int row = static_cast<int>(i);
        gauges->addWidget(new QLabel(QString::fromLatin1(kGauges[i]), Properties_), row, 0);
        // The array holds null pointers until this loop has run, so RefreshProperties must not be
        // reached earlier in the constructor.
        Gauges_[i] = new QProgressBar(Properties_);
        gauges->addWidget(Gauges_[i], row, 1);
    }
    gauges->setColumnStretch(1, 1);
    properties->addLayout(gauges);
    side->addWidget(Properties_);

    auto* projectTasks = new QVBoxLayout(ProjectTasks_);
    for (int task = 0; task < 5; ++task) {
        auto* button = new QPushButton(QString::fromLatin1(kProjectTasks[task]), ProjectTasks_);
        button->setFlat(true);
        button->setObjectName(QStringLiteral("projectTask%1").arg(task));
        // `task` is captured by value, so each button keeps its own number after the loop has
        // moved on.
        connect(button, &QPushButton::clicked, this, [this, task]() { emit ProjectTaskRun(task); });
        projectTasks->addWidget(button);
    }
    side->addWidget(ProjectTasks_);

    auto* care = new QGroupBox(QStringLiteral("Customer care"), this);
    auto* careLayout = new QVBoxLayout(care);
    for (int link = 0; link < 4; ++link) {
        auto* button = new QPushButton(QString::fromLatin1(kCare[link]), care);
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, link]() { emit CareLinkRun(link); });
        careLayout->addWidget(button);
    }
    side->addWidget(care);
    side->addStretch(1);

    auto* lists = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("<h2>Brackenmoor Tessarine</h2>"), this);
    lists->addWidget(title);
    lists->addWidget(new QLabel(QStringLiteral("<b>Start a new project</b>"), this));
    Tasks_->setObjectName(QStringLiteral("welcomeTasks"));
    Tasks_->setIconSize(QSize(32, 32));
    Tasks_->setSpacing(2);
    const QStyle::StandardPixmap taskIcons[] = {QStyle::SP_FileIcon, QStyle::SP_FileDialogDetailedView,
                                                QStyle::SP_FileDialogContentsView, QStyle::SP_DialogOpenButton};
    const char* const taskThemes[] = {"document-new", "tools-wizard", "document-new-from-template", "document-open"};
    for (int task = 0; task < 4; ++task) {
        // The style's standard icon is the fallback for a desktop whose icon theme lacks the name.
        auto* item = new QListWidgetItem(QIcon::fromTheme(QString::fromLatin1(taskThemes[task]),
                                                          style()->standardIcon(taskIcons[task])),
                                         QString::fromLatin1(kQuickStart[task]) + QLatin1Char('\n') +
                                             QString::fromLatin1(kQuickStartText[task]),
                                         Tasks_);
        item->setToolTip(QString::fromLatin1(kQuickStartText[task]));
    }
    // Makes room for exactly the four tasks, with spacing above and below each row: a row hint of
    // 40, spacing 2 and frame width 1 give 160 + 16 + 2 = 178 pixels. It has to follow the loop
    // above, because the size hint comes from an existing row.
    Tasks_->setMaximumHeight(Tasks_->sizeHintForRow(0) * 4 + Tasks_->spacing() * 8 + 2 * Tasks_->frameWidth());
    // The row number serves as the task number because the rows were added in the order of
    // kQuickStart and are not sorted.
    connect(Tasks_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { emit TaskRun(Tasks_->row(item)); });
    lists->addWidget(Tasks_);
    lists->addWidget(new QLabel(QStringLiteral("<b>Recent downloaded project</b>"), this));
    Recent_->setObjectName(QStringLiteral("recentProjects"));
    // Name, path, the cached tool tip (hidden) and the summary, shown
    // between the name and the path.
    Recent_->setColumnCount(4);
    Recent_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path"), QString(), QStringLiteral("Summary")});
    Recent_->setRootIsDecorated(false);
    Recent_->setColumnHidden(2, true);
    // Moves the section on screen only. Logical column numbers stay as they were, so text(1) is
    // still the path and text(3) the summary, also in the resize modes set below.
    Recent_->header()->moveSection(3, 1);
    Recent_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Recent_->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    Recent_->header()->setStretchLastSection(true);
    connect(Recent_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Directly connected slots run inside the emit. Disabling the list keeps a further
        // double-click from opening a second project if such a slot processes events. `item` is
        // not touched after the emit, since a slot may call SetRecent, which deletes the rows.
        Recent_->setEnabled(false);
        emit RecentOpened(item->text(1));
        Recent_->setEnabled(true);
    });
    // A null item arrives when the list is cleared. It is ignored here because SetRecent decides
    // on the bars itself once the list is filled again.
    connect(Recent_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) ShowProjectBars(true);
    });
    // Both lists are watched for focus changes; see eventFilter.
    Recent_->installEventFilter(this);
    Tasks_->installEventFilter(this);
    lists->addWidget(Recent_, 1);

    auto* layout = new QHBoxLayout(this);
    auto* sideWidget = new QWidget(this);
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(260);
    layout->addWidget(sideWidget);
    layout->addLayout(lists, 1);
    // Sets the starting state, with no recent project chosen. This hides the two project bars, so
    // it must come after everything they contain has been built.
    ShowProjectBars(false);
}

// Switches the bars when a list gains focus. This is needed besides currentItemChanged: going to
// the tasks and back to the same recent row changes no current item, so that signal would not
// bring the project bars back. The event itself is passed on, so the list still handles it.
bool TWelcomePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == Tasks_) ShowProjectBars(false);
        if (watched == Recent_ && Recent_->currentItem() != nullptr) ShowProjectBars(true);
    }
    if (event->type() == QEvent::ToolTip && watched == Recent_) {
        // Tool tips are asked of the viewport; handled there by the items.
    }
    return QWidget::eventFilter(watched, event);
}

// Swaps the quick-start bar for the two project bars or back. Showing the project bars reads the
// file again, so the figures are those of the file at that moment.
void TWelcomePanel::ShowProjectBars(bool project) {
    QuickStart_->setVisible(!project);
    Properties_->setVisible(project);
    ProjectTasks_->setVisible(project);
    if (project) RefreshProperties();
}

// Asks isHidden() and not isVisible(), as the latter is also false while the panel itself has not
// been shown yet.
bool TWelcomePanel::QuickStartShown() const { return !QuickStart_->isHidden(); }
bool TWelcomePanel::ProjectTasksShown() const { return !ProjectTasks_->isHidden(); }
QString TWelcomePanel::PropertiesText() const { return Summary_->text(); }

void TWelcomePanel::SetRecent(const std::vector<std::string>& files) {
    // Taken before clear(), which deletes the rows and with them the current item.
    const std::string selected = SelectedRecent();
    Recent_->clear();
    for (const std::string& file : files) {
        const QString path = QString::fromStdString(file);
        auto* item = new QTreeWidgetItem(Recent_, {QFileInfo(path).fileName(), path});
        item->setIcon(0, TreeImage(tiReady));
        item->setText(3, SummaryOf(file));
    }
    // Restoring the row makes it current, which refreshes the properties through
    // currentItemChanged. If the path has left the list, nothing becomes current and the next line
    // returns to the quick-start bar.
    if (!selected.empty()) SelectRecent(selected);
    if (Recent_->currentItem() == nullptr && !ProjectTasks_->isHidden()) ShowProjectBars(false);
}

std::string TWelcomePanel::SelectedRecent() const {
    const QTreeWidgetItem* item = Recent_->currentItem();
    return item != nullptr ? item->text(1).toStdString() : std::string();
}

// Looks for the whole path in column 1, so part of a path finds nothing. An unknown path leaves
// the current row as it is.
void TWelcomePanel::SelectRecent(const std::string& path) {
    const QList<QTreeWidgetItem*> found =
        Recent_->findItems(QString::fromStdString(path), Qt::MatchExactly | Qt::MatchCaseSensitive, 1);
    if (!found.isEmpty()) Recent_->setCurrentItem(found.front());
}

void TWelcomePanel::RefreshProperties() {
    const std::string path = SelectedRecent();
    // Reset first, so that the early returns below leave no counts of the previously selected
    // project in the bars.
    for (QProgressBar* gauge : Gauges_) gauge->setValue(0);
    if (path.empty()) {
        Summary_->clear();
        LinksFound_->clear();
        return;
    }
    TQuickDocReader reader;
    try {
        reader.Read(path, "");
    } catch (const EQuickDocError& error) {
        if (std::string(error.what()) == TQuickDocReader::kPasswordRequired) {
            Summary_->setText(QStringLiteral("<B>Information not available</B><BR><BR>This web file archive is password "
                                             "protected. The project details are not available."));
        } else {
            // The message goes into a rich-text label, so it is escaped like the project's own
            // text.
            Summary_->setText(Html(error.what()));
        }
        LinksFound_->clear();
        return;
    }
    std::string title = reader.ProjectName().substr(0, 30);
    Summary_->setText(QStringLiteral("<B>Project Title : </B><BR>") + Html(title) +
                      QStringLiteral("<BR><BR><B>Project URL(s) : </B>") + StartUrlHtml(reader.StartUrl()) +
                      QStringLiteral("<BR><BR><B>Date Modified: </B>") + Html(reader.FileDate()) +
                      QStringLiteral("<BR><BR><B>Size : </B>") + Html(reader.FileSize()));
    LinksFound_->setText(QStringLiteral("Links found : %1").arg(reader.TotalLinks()));
    // The total is the common scale of the gauges: 50 ready links of 200 fill a quarter. A total
    // of 0 is replaced by 100 because QProgressBar shows a busy animation when minimum and maximum
    // are both 0.
    const int maximum = reader.TotalLinks() > 0 ? reader.TotalLinks() : 100;
    const int values[] = {reader.ReadyLinks(), reader.QueueLinks(), reader.FailedLinks(), reader.IgnoredLinks()};
    for (size_t i = 0; i < Gauges_.size(); ++i) {
        Gauges_[i]->setMaximum(maximum);
        // The maximum is set first, since QProgressBar ignores a value outside its range. For the
        // same reason a count above the total is cut to it: 12 of 10 shows as 10.
        Gauges_[i]->setValue(std::min(values[i], maximum));
    }
}

// Reads a project's description on the first request and keeps it in hidden column 2, from where
// later calls take it. An error message is kept in the same way until SetRecent builds new rows. A
// row number outside the list gives an empty string.
QString TWelcomePanel::ToolTipOf(int row) {
    QTreeWidgetItem* item = Recent_->topLevelItem(row);
    if (item == nullptr) return {};
    // An empty column 2 means "not read yet"; a row fresh from SetRecent is in this state.
    if (item->columnCount() < 3 || item->text(2).isEmpty()) {
        TQuickDocReader reader;
        QStringList lines;
        try {
            reader.Read(item->text(1).toStdString(), "");
            for (const std::string& line : reader.Description()) lines << QString::fromStdString(line);
        } catch (const EQuickDocError& error) {
            lines << QString::fromLatin1(error.what());
        }
        item->setText(2, lines.join(QLatin1Char('\n')));
        item->setToolTip(0, item->text(2));
        item->setToolTip(1, item->text(2));
    }
    return item->text(2);
}

}  // namespace tessarine
