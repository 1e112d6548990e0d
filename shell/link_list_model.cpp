/*
 * Keeps the rows of one link list as ready-made texts and serves them to Qt's views. A link enters
 * through Append, which builds its row for the list's kind and writes the row's id into the link;
 * that id later leads back from the link to its row. Progress updates change the texts in place
 * and report just the cells concerned. Sorting reorders the rows themselves, after which the quick
 * search by id gives way to a scan until the list is cleared. Column positions are shared
 * knowledge: the column table, the row texts and the progress updates must agree on them.
 */
#include "shell/link_list_model.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <atomic>

#include "foundation/format_text.h"
#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "shell/state_images.h"

namespace tessarine {
namespace {

// Starts at 1 because 0 is what a link without an id gives. Ids only grow, so rows appended at the
// end are in id order.
std::atomic<uint64_t> NextRowId{1};

// The shading of the sorted column on a light palette; a dark one gets its
// own base colour a little lighter, so that the text stays readable.
const QColor kSortedColumnColor(0xF7, 0xF7, 0xF7);

QColor SortedColumnColor() {
    const QColor base = QGuiApplication::palette().color(QPalette::Base);
    // Lightness runs from 0 to 255, so a base below 128 counts as dark and is made 30% brighter.
    return base.lightness() < 128 ? base.lighter(130) : kSortedColumnColor;
}

constexpr const char* kStartURLPage = "(Start URL)";
constexpr const char* kThreadStarted = "Thread started ..";

// The user data pointer is used as a plain number here and must not be dereferenced.
uint64_t IdOf(const TOvelLink& link) { return reinterpret_cast<uintptr_t>(link.UserData()); }

}  // namespace

const std::vector<TLinkListColumn>& LinkListColumns(TLinkListKind kind) {
    // Indexed by the kind's value, so the order follows TLinkListKind. A change to a list's
    // columns needs the same change in MakeRow, which fills the texts by position; in the In
    // Progress list the five progress columns must stay at 1 to 5 and the status last.
    static const std::vector<TLinkListColumn> columns[kLinkListCount] = {
        {{"Url", 200}, {"Size", 70}, {"Level", 70}, {"Page", 200}},
        {{"URL", 150},
         {"Average", 70},
         {"Done", 70},
         {"Overall", 70},
         {"Estimated", 70},
         {"Elapsed", 70},
         {"Level", 70},
         {"Status", 120}},
        {{"URL", 200}, {"Level", 70}, {"Page", 200}},
        {{"URL", 200}, {"Error", 100}, {"Level", 70}, {"Page", 200}},
        {{"URL", 200}, {"Reason", 150}, {"Level", 70}, {"Page", 200}},
        {{"URL", 200}, {"Level", 70}, {"Page", 200}},
    };
    return columns[kind];
}

std::string EmailAddressOf(const std::string& url) {
    constexpr std::string_view scheme = "mailto:";
    std::string_view address = url;
    if (address.size() >= scheme.size() && SameTextNoCase(address.substr(0, scheme.size()), scheme)) {
        address.remove_prefix(scheme.size());
    }
    return DecodePercentEscapes(address);
}

const char* InitialTabCaption(TLinkListKind kind) {
    static constexpr const char* kCaptions[kLinkListCount] = {"Links Ready : 0", "In Progress : 0", "Queued : 0",
                                                              "Failed : 0",      "Ignored : 0",     "Emails : 0"};
    return kCaptions[kind];
}

const char* TabCaptionPrefix(TLinkListKind kind) {
    static constexpr const char* kPrefixes[kLinkListCount] = {"Ready : ",  "In Progress : ", "Queue : ",
                                                              "Failed : ", "Ignored : ",     "Emails : "};
    return kPrefixes[kind];
}

TLinkListModel::TLinkListModel(TLinkListKind kind, QObject* parent) : QAbstractTableModel(parent), Kind_(kind) {}

TLinkListModel::~TLinkListModel() = default;

// Found by caption, so it follows the column table: 3 for Ready, 2 for Queued, and -1 for In
// Progress, which has no such column.
int TLinkListModel::PageColumn() const {
    const auto& columns = LinkListColumns(Kind_);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (std::string_view(columns[i].Caption) == "Page") return static_cast<int>(i);
    }
    return -1;
}

int TLinkListModel::LevelColumn() const {
    const auto& columns = LinkListColumns(Kind_);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (std::string_view(columns[i].Caption) == "Level") return static_cast<int>(i);
    }
    return -1;
}

// Builds the row without adding it or touching the link. The texts must match the list's columns
// in number and order, since data() and the sort index them by column.
std::unique_ptr<TLinkRow> TLinkListModel::MakeRow(TOvelLink& link) {
    auto row = std::make_unique<TLinkRow>();
    row->Id = NextRowId++;
    row->Link = &link;
    const std::string& url = link.URL();
    const std::string level = std::to_string(link.Level());
    const bool startRule = Kind_ == llReady || Kind_ == llQueued || Kind_ == llFailed;
    // IsStartURL may be unset, and calling an empty std::function throws, hence the test before
    // the call.
    const bool start = startRule && IsStartURL && IsStartURL(url);
    const std::string page = start ? std::string(kStartURLPage) : link.Page();
    row->Bold = start;
    row->Image = start ? liStartURL : liLink;
    switch (Kind_) {
        case llReady:
            // Kept as a number for sorting, because as text "10" would come before "9".
            row->Size = link.Size();
            row->Texts = {url, FormatSize(link.Size()), level, page};
            break;
        // Eight texts for eight columns: the URL, five blank progress cells, the level and the
        // first status.
        case llInProgress: row->Texts = {url, "", "", "", "", "", level, kThreadStarted}; break;
        case llQueued: row->Texts = {url, level, page}; break;
        case llFailed: row->Texts = {url, link.ErrorText(), level, page}; break;
        case llIgnored: row->Texts = {url, link.Reason(), level, page}; break;
        case llEmails:
            // The first text is the decoded address here, not the URL, so PositionOfURL finds a
            // row of this list by address.
            row->Texts = {EmailAddressOf(url), level, page};
            row->Image = liMail;
            break;
    }
    return row;
}

void TLinkListModel::Append(TOvelLink& link) {
    std::unique_ptr<TLinkRow> row = MakeRow(link);
    // Replaces any id the link carried from another list.
    link.SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(row->Id)));
    const int position = Count();
    // Qt needs the announcement before the rows change and endInsertRows after it, or views and
    // persistent indexes lose step with the model.
    beginInsertRows({}, position, position);
    Rows_.push_back(std::move(row));
    endInsertRows();
}

int TLinkListModel::PositionOf(const TOvelLink& link) const {
    const uint64_t id = IdOf(link);
    if (id != 0) {
        // With rows of ids 4, 9 and 12, the bisection for 9 stops at the first id not below it,
        // position 1. After a sort the ids are out of order and the rows are scanned.
        if (InIdOrder_) {
            const auto found = std::lower_bound(Rows_.begin(), Rows_.end(), id,
                                                [](const std::unique_ptr<TLinkRow>& row, uint64_t key) {
                                                    return row->Id < key;
                                                });
            // The id alone is not enough: a copy of the link carries the same id but is another
            // record, so the address must match as well.
            if (found != Rows_.end() && (*found)->Id == id && (*found)->Link == &link) {
                return static_cast<int>(found - Rows_.begin());
            }
        } else {
            for (size_t i = 0; i < Rows_.size(); ++i) {
                if (Rows_[i]->Id == id && Rows_[i]->Link == &link) return static_cast<int>(i);
            }
        }
    }
    // The id is another list's (copied with the link): look for the record.
    for (size_t i = 0; i < Rows_.size(); ++i) {
        if (Rows_[i]->Link == &link) return static_cast<int>(i);
    }
    return -1;
}

int TLinkListModel::PositionOfURL(const std::string& url) const {
    // A scan from the top, so the first of several rows with the same text wins.
    for (size_t i = 0; i < Rows_.size(); ++i) {
        if (!Rows_[i]->Texts.empty() && Rows_[i]->Texts[0] == url) return static_cast<int>(i);
    }
    return -1;
}

bool TLinkListModel::Remove(TOvelLink& link) {
    const int position = PositionOf(link);
    if (position < 0) return false;
    beginRemoveRows({}, position, position);
    // Taking one row out leaves the others in their order, so InIdOrder_ stays valid.
    Rows_.erase(Rows_.begin() + position);
    endRemoveRows();
    return true;
}

void TLinkListModel::Clear() {
    beginResetModel();
    Rows_.clear();
    // An empty list is in id order again, so bisection works for the rows to come. The sort column
    // stays as it was, and with it the shading.
    InIdOrder_ = true;
    endResetModel();
}

void TLinkListModel::RowChanged(int position, int firstColumn, int lastColumn) {
    emit dataChanged(index(position, firstColumn), index(position, lastColumn));
}

void TLinkListModel::SetProgress(int position, const std::vector<std::string>& texts) {
    if (Kind_ != llInProgress || position < 0 || position >= Count()) return;
    TLinkRow& row = *Rows_[static_cast<size_t>(position)];
    for (int i = 0; i < kProgressColumns; ++i) {
        // Columns 1 to 5 are all rewritten: with three texts given, columns 4 and 5 become blank,
        // and texts beyond the fifth are ignored. The URL, level and status keep their values.
        row.Texts[static_cast<size_t>(i + 1)] = i < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(i)] : "";
    }
    RowChanged(position, 1, kProgressColumns);
}

void TLinkListModel::SetStatus(int position, const std::string& text) {
    if (Kind_ != llInProgress || position < 0 || position >= Count()) return;
    Rows_[static_cast<size_t>(position)]->Texts.back() = text;
    const int last = columnCount() - 1;
    RowChanged(position, last, last);
}

void TLinkListModel::SetImage(int position, int image) {
    if (position < 0 || position >= Count()) return;
    Rows_[static_cast<size_t>(position)]->Image = image;
    RowChanged(position, 0, 0);
}

// Reorders the rows once and moves Qt's persistent indexes along, so that a selection stays on its
// links and not on its row numbers. A column out of range changes nothing.
void TLinkListModel::SortBy(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    const bool bySize = Kind_ == llReady && column == 1;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<const TLinkRow*> rowsBefore;
    rowsBefore.reserve(static_cast<size_t>(before.size()));
    // An index knows only a row number, which the sort makes stale, so the row object behind each
    // one is noted first.
    for (const QModelIndex& at : before) rowsBefore.push_back(Rows_[static_cast<size_t>(at.row())].get());

    const auto less = [&](const std::unique_ptr<TLinkRow>& a, const std::unique_ptr<TLinkRow>& b) {
        if (bySize) return a->Size < b->Size;
        return a->Texts[static_cast<size_t>(column)] < b->Texts[static_cast<size_t>(column)];
    };
    if (order == Qt::AscendingOrder) {
        std::stable_sort(Rows_.begin(), Rows_.end(), less);
    } else {
        // Descending order swaps the operands instead of reversing the result, so equal rows keep
        // their previous order both ways.
        std::stable_sort(Rows_.begin(), Rows_.end(),
                         [&](const auto& a, const auto& b) { return less(b, a); });
    }
    // Set even if the result happens to be in id order; PositionOf must not bisect from here on.
    InIdOrder_ = false;
    SortColumn_ = column;
    SortOrder_ = order;

    // The sort moves the owning pointers but not the row objects, so their addresses still
    // identify them. If the row of an index at 0 is now at 5, the index is rebuilt with row 5 and
    // its old column.
    std::unordered_map<const TLinkRow*, int> positions;
    positions.reserve(Rows_.size());
    for (size_t i = 0; i < Rows_.size(); ++i) positions.emplace(Rows_[i].get(), static_cast<int>(i));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        after.push_back(index(positions.at(rowsBefore[static_cast<size_t>(i)]), before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A valid parent is a cell, and cells have no children in a flat table.
int TLinkListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TLinkListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(LinkListColumns(Kind_).size());
}

QVariant TLinkListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const TLinkRow& row = *Rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        // The tool tip repeats the cell's text, so one cut off by a narrow column can be read in
        // full.
        case Qt::ToolTipRole: return QString::fromStdString(row.Texts[static_cast<size_t>(index.column())]);
        case Qt::DecorationRole: return index.column() == 0 ? QVariant(ListImage(row.Image)) : QVariant();
        case Qt::FontRole: {
            if (!row.Bold) return {};
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // SortColumn_ is -1 until the first sort, which matches no column, so nothing is shaded
        // before then.
        case Qt::BackgroundRole: return index.column() == SortColumn_ ? QVariant(SortedColumnColor()) : QVariant();
        default: return {};
    }
}

QVariant TLinkListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the captions of the horizontal header come from here; other requests get an empty
    // value.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const auto& columns = LinkListColumns(Kind_);
    if (section < 0 || section >= static_cast<int>(columns.size())) return {};
    return QString::fromLatin1(columns[static_cast<size_t>(section)].Caption);
}

}  // namespace tessarine
