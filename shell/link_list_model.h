// TLinkListModel: one of the project window's six link lists (Ready, In
// Progress, Queued, Failed, Ignored, Emails) as a flat Qt item model, fed by
// the engine's New and Del events. Each row refers to its link record (the
// list's own link, alive until its removal event has been handled) and the
// link keeps the row's id in its UserData, so that a removal takes exactly
// that row out. Row ids are unique across all lists of the program: a link
// copied into another list carries a stale id that no other model knows.
//
// Rows are appended at the end; a header click sorts them once (new rows
// still arrive at the end), by case-sensitive text or, for the Ready list's
// "Size", by the link sizes as numbers.
//
// Ownership: the model owns its rows, not the links. Threads: GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/link.h"

namespace tessarine {

enum TLinkListKind : int { llReady = 0, llInProgress, llQueued, llFailed, llIgnored, llEmails };
inline constexpr int kLinkListCount = 6;

struct TLinkListColumn {
    const char* Caption;
    int Width;
};

// The columns of a list, in order.
const std::vector<TLinkListColumn>& LinkListColumns(TLinkListKind kind);
// The address an e-mail link stands for, as a person reads and types it:
// without "mailto:" and with its %XX escapes decoded ("a%40b.org" is "a@b.org").
std::string EmailAddressOf(const std::string& url);
// "Links Ready : 0" ... the tab captions before the first change.
const char* InitialTabCaption(TLinkListKind kind);
// "Ready : ", "In Progress : ", "Queue : ", ... the prefix of the count.
const char* TabCaptionPrefix(TLinkListKind kind);

struct TLinkRow {
    uint64_t Id = 0;
    TOvelLink* Link = nullptr;
    std::vector<std::string> Texts;  // one per column
    int64_t Size = 0;                // the Ready list's "Size" as a number
    int Image = 0;
    bool Bold = false;
};

class TLinkListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The In Progress list's five progress columns.
    static constexpr int kProgressColumns = 5;

    explicit TLinkListModel(TLinkListKind kind, QObject* parent = nullptr);
    ~TLinkListModel() override;

    TLinkListKind Kind() const { return Kind_; }
    int Count() const { return static_cast<int>(Rows_.size()); }
    const TLinkRow& Row(int position) const { return *Rows_.at(static_cast<size_t>(position)); }

    // Whether a URL is a start URL of the project (bold, image 3, "(Start
    // URL)" in the Ready, Queued and Failed lists).
    std::function<bool(const std::string& url)> IsStartURL;

    // A New event: appends the link's row and stores its id in the link.
    void Append(TOvelLink& link);
    // A Del event: removes the link's row; false when it has none here.
    bool Remove(TOvelLink& link);
    void Clear();

    // The row of a link (by its id, else by the record itself), or -1.
    int PositionOf(const TOvelLink& link) const;
    // The row whose URL is `url`, or -1 (the In Progress updates, whose
    // events carry the fetch's own copy of the link).
    int PositionOfURL(const std::string& url) const;
    // In Progress updates of one row: the five progress columns, the status
    // and the image.
    void SetProgress(int position, const std::vector<std::string>& texts);
    void SetStatus(int position, const std::string& text);
    void SetImage(int position, int image);

    // Sorts by `column`; the column shown shaded.
    void SortBy(int column, Qt::SortOrder order);
    int SortColumn() const { return SortColumn_; }
    Qt::SortOrder SortOrder() const { return SortOrder_; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The column numbers by role.
    int PageColumn() const;
    int LevelColumn() const;

private:
    std::unique_ptr<TLinkRow> MakeRow(TOvelLink& link);
    void RowChanged(int position, int firstColumn, int lastColumn);

    TLinkListKind Kind_;
    std::vector<std::unique_ptr<TLinkRow>> Rows_;
    // While true the rows are in id order and positions are found by bisection.
    bool InIdOrder_ = true;
    int SortColumn_ = -1;
    Qt::SortOrder SortOrder_ = Qt::AscendingOrder;
};

}  // namespace tessarine
