/*
 * Runs a content search over one project and lists each hit as a three-line row: title, snippet
 * and URL. SetOvelDownload builds the search and must come before Start; the search's callbacks
 * then add rows through AddHit and pass begin, progress and end on to the box's own handlers. Item
 * roles carry a hit's data from AddHit to the delegate that paints it. Painting and mouse handling
 * both take their geometry from RowLines, so a click is tested against the same rectangles the
 * text was drawn in.
 */
#include "shell/search_list_box.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace tessarine {
namespace {

// The title has no role here because it is the item's ordinary text, under Qt::DisplayRole.
enum TRowRole : int { rrSnippet = Qt::UserRole + 1, rrURL, rrOpened };

constexpr int kSideMargin = 5;   // the row's rectangle is drawn this much narrower on each side
constexpr int kTextIndent = 20;  // the texts start this far from the row's left edge

struct TRowLines {
    QRect Title, Snippet, URL;
};

// Splits a row into three stacked lines of equal size. For a row at (0, 0), 300 wide, with a font
// height of 16, each line is 18 high, starts at x = 25 and is 270 wide; the tops are at 2, 20 and
// 38.
TRowLines RowLines(const QRect& row, const QFontMetrics& metrics) {
    const QRect inner = row.adjusted(kSideMargin, 2, -kSideMargin, -2);
    const int height = metrics.height() + 2;
    const QRect text(inner.left() + kTextIndent, inner.top(), inner.width() - kTextIndent, height);
    return {text, text.translated(0, height), text.translated(0, 2 * height)};
}

// The text cut at its end to `width`, ending in "..".
QString ElideEnd(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // Tries the longest cut first, so the first that fits keeps the most text. With letters 10 and
    // dots 5 pixels wide, "abcdef" in 45 pixels becomes "abc..".
    for (qsizetype length = text.size() - 1; length > 0; --length) {
        const QString cut = text.left(length) + QStringLiteral("..");
        if (metrics.horizontalAdvance(cut) <= width) return cut;
    }
    // Even the bare dots may be wider than `width`; they are returned all the same.
    return QStringLiteral("..");
}

// The text cut in its middle to `width`: characters go from the end of the
// first half and the start of the second in turn, ".." between them.
QString ElideMiddle(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    QString first = text.left(text.size() / 2);
    QString second = text.mid(text.size() / 2);
    bool fromFirst = true;
    while (!first.isEmpty() || !second.isEmpty()) {
        // Once one half is used up, the other gives up characters on every turn. With letters 10
        // and dots 5 pixels wide, "abcdefgh" in 60 pixels loses d, e and c in that order and
        // becomes "ab..fgh".
        if ((fromFirst && !first.isEmpty()) || second.isEmpty()) {
            first.chop(1);
        } else {
            second.remove(0, 1);
        }
        fromFirst = !fromFirst;
        const QString cut = first + QStringLiteral("..") + second;
        if (metrics.horizontalAdvance(cut) <= width) return cut;
    }
    return QStringLiteral("..");
}

class TSearchRowDelegate final : public QStyledItemDelegate {
public:
    explicit TSearchRowDelegate(QListWidget* list) : QStyledItemDelegate(list), List_(list) {}

    // One column: each row 20 pixels narrower than the list.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height has to cover the three lines RowLines lays out plus its margins, so change
        // the two together. The width comes from the viewport, not from the text, and is kept from
        // going negative in a very narrow list.
        return {std::max(0, List_->viewport()->width() - 20), 3 * (option.fontMetrics.height() + 2) + 6};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The painter is shared by all rows; without save and restore the pen and the underlined
        // font set below would carry over to the next one.
        painter->save();
        const QPalette& palette = option.palette;
        if ((option.state & QStyle::State_Selected) != 0) painter->fillRect(option.rect, palette.alternateBase());
        const QFontMetrics metrics = option.fontMetrics;
        const TRowLines lines = RowLines(option.rect, metrics);
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        icon.paint(painter, QRect(option.rect.left() + kSideMargin, lines.Title.top(), 16, 16));
        const auto draw = [&](const QRect& rect, const QString& text) {
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        painter->setPen(palette.color(QPalette::WindowText));
        draw(lines.Title, ElideEnd(metrics, index.data(Qt::DisplayRole).toString(), lines.Title.width()));
        painter->setPen(palette.color(QPalette::Disabled, QPalette::WindowText));
        draw(lines.Snippet, ElideEnd(metrics, index.data(rrSnippet).toString(), lines.Snippet.width()));
        QFont underlined = option.font;
        underlined.setUnderline(true);
        painter->setFont(underlined);
        painter->setPen(index.data(rrOpened).toBool() ? QColor(Qt::gray) : QColor(Qt::blue));
        // Measured with the underlined font, since that is the one the URL is drawn in.
        draw(lines.URL, ElideMiddle(QFontMetrics(underlined), index.data(rrURL).toString(), lines.URL.width()));
        painter->restore();
    }

private:
    QListWidget* List_;
};

}  // namespace

TSearchListBox::TSearchListBox(IMainLoop& mainLoop, QWidget* parent) : QListWidget(parent), Loop_(mainLoop) {
    setObjectName(QStringLiteral("TSearchListBox"));
    setItemDelegate(new TSearchRowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not follow the mouse.
    setMouseTracking(true);
    // Lets the view measure one row for all. This holds as long as sizeHint depends only on the
    // list's width and font, not on the row's data.
    setUniformItemSizes(true);
}

TSearchListBox::~TSearchListBox() = default;

// The old search goes first, so a null project leaves the box with none: Start then only clears
// the rows, and Idle returns true. The callbacks look up the box's handlers when they fire, so
// those may be set after this call.
void TSearchListBox::SetOvelDownload(TOvelProject* project) {
    Search_.reset();
    if (project == nullptr) return;
    Search_ = std::make_unique<TContentSearch>(Loop_, project->Engine().Ready(), project->Document());
    Search_->OnSearchBegin = [this](TContentSearch&) {
        if (OnSearchBegin) OnSearchBegin();
    };
    // `cancel` is passed on by reference, so that the box's handler can set it for the search to
    // read.
    Search_->OnSearchProgress = [this](TContentSearch&, uint8_t percent, const std::string& page, bool& cancel) {
        if (OnSearchProgress) OnSearchProgress(percent, page, cancel);
    };
    Search_->OnSearchHit = [this](TContentSearch&, const TSearchHit& hit) { AddHit(hit); };
    Search_->OnSearchEnd = [this](TContentSearch&) {
        if (OnSearchEnd) OnSearchEnd();
    };
}

void TSearchListBox::Start(const std::string& term) {
    clear();
    if (!Search_ || !Search_->Idle()) return;
    // The two options live in the box and are handed over at each start, because every project
    // gets a new search object.
    Search_->SetProcessText(ProcessText_);
    Search_->SetProcessTitle(ProcessTitle_);
    Search_->Start(term);
}

void TSearchListBox::Cancel() {
    if (Search_) Search_->Cancel();
}

bool TSearchListBox::Idle() const { return !Search_ || Search_->Idle(); }

std::string TSearchListBox::Term() const { return Search_ ? Search_->Term() : std::string(); }

void TSearchListBox::AddHit(const TSearchHit& hit) {
    // Constructing the item with the list as parent appends it and gives the list ownership;
    // clear() in Start deletes it.
    auto* row = new QListWidgetItem(QString::fromStdString(hit.Title), this);
    row->setData(rrSnippet, QString::fromStdString(hit.Snippet));
    row->setData(rrURL, QString::fromStdString(hit.URL));
    row->setData(rrOpened, false);
    row->setToolTip(QString::fromStdString(hit.URL));
}

// These four readers need an existing row, from 0 to count() - 1, as item() returns null for
// others.
std::string TSearchListBox::RowTitle(int row) const { return item(row)->text().toStdString(); }
std::string TSearchListBox::RowSnippet(int row) const { return item(row)->data(rrSnippet).toString().toStdString(); }
std::string TSearchListBox::RowURL(int row) const { return item(row)->data(rrURL).toString().toStdString(); }
bool TSearchListBox::RowOpened(int row) const { return item(row)->data(rrOpened).toBool(); }

// `row` may be null, and is written as soon as the point lies on a row, even when the result is
// rlNone because the point is in the margin or over the icon. Off the rows it keeps the caller's
// value.
TSearchListBox::TRowLine TSearchListBox::LineAt(const QPoint& point, int* row) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return rlNone;
    if (row != nullptr) *row = index.row();
    const TRowLines lines = RowLines(visualRect(index), fontMetrics());
    if (lines.Title.contains(point)) return rlTitle;
    if (lines.Snippet.contains(point)) return rlSnippet;
    if (lines.URL.contains(point)) return rlURL;
    return rlNone;
}

void TSearchListBox::OpenRow(int row) {
    QListWidgetItem* hit = item(row);
    if (hit == nullptr) return;
    // Marked before the handler runs, so the URL turns grey even when no handler is set.
    hit->setData(rrOpened, true);
    if (OnNavigateLink) OnNavigateLink(RowURL(row));
}

void TSearchListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // The rows follow the list's width.
    doItemsLayout();
}

void TSearchListBox::mouseMoveEvent(QMouseEvent* event) {
    QListWidget::mouseMoveEvent(event);
    const TRowLine line = LineAt(event->position().toPoint());
    // The cursor is set on the viewport, the child widget that covers the rows.
    viewport()->setCursor(line == rlTitle || line == rlURL ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TSearchListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    int row = -1;
    const TRowLine line = LineAt(event->position().toPoint(), &row);
    // A title or URL result means LineAt has filled in `row`, so the -1 does not reach OpenRow.
    // Where the button was pressed plays no part; the place of release decides.
    if (event->button() == Qt::LeftButton && (line == rlTitle || line == rlURL)) OpenRow(row);
}

void TSearchListBox::leaveEvent(QEvent* event) {
    QListWidget::leaveEvent(event);
    viewport()->unsetCursor();
}

}  // namespace tessarine
