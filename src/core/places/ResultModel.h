#pragma once

#include "PackedLead.h"
#include "ResultColumns.h"
#include "RowStore.h"

#include <QAbstractTableModel>
#include <memory>
#include <vector>

// The rows of the result list: the whole result set since the program started, in the order
// shown. Once sorted by a column the model stays in sorted mode: each later row is placed at its
// sorted position (after the rows it compares equal to) once it is added with all values.
//
// In sorted mode the rows added while the event loop is busy are placed together when it next
// runs (or at flush()): telling the views of each row in the middle of a long list costs them a
// pass over every row, so a burst of rows is announced as one append and one layout change.
// Until then they count in countText() but not yet in rowCount().
class ResultModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ResultModel(QObject *parent = nullptr);
    ~ResultModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // Sorts every row at once (a stable sort with lvwResultsCompare) and enters sorted mode.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Appends a row or, in sorted mode, places it at its sorted position (see above). source is
    // the directory the row came from.
    void addRow(const LeadRow &row, PlaceSourceKind source = PlaceSourceKind::Graph);
    // The same for a row packed already (on another thread, say).
    void addLead(PackedLeadPtr lead);
    // Places the rows added in sorted mode that are still waiting.
    void flush();
    // A copy of the given rows, in that order, that another thread may read while this model
    // changes (an export); its own memory, nothing shared.
    std::unique_ptr<ResultModel> snapshot(const QList<int> &rows) const;
    // Column 0 is the caption, column k the k-th value; PlaceIdValue reads the place id.
    QString value(int row, int column) const { return valueView(row, column).toString(); }
    // Valid until the model next changes.
    QAnyStringView valueView(int row, int column) const
    {
        return m_rows.at(size_t(row))->value(column);
    }
    PlaceSourceKind source(int row) const { return m_rows.at(size_t(row))->source(); }
    // Valid until the row is removed.
    const PackedLead &lead(int row) const { return *m_rows.at(size_t(row)); }
    // Every lead, also those still waiting for their place.
    template <typename F> void forEachLead(const F &f) const
    {
        m_rows.forEach([&f](const PackedLead *lead) { f(*lead); });
        for (const PackedLead *lead : m_waiting)
            f(*lead);
    }
    // What tells a row from every other while it is listed, wherever sorting moves it; a
    // removed row's may be given to a later one.
    const void *rowKey(int row) const { return m_rows.at(size_t(row)); }

    // Removes the given rows (any order; duplicates and rows out of range are ignored) in one
    // step, however scattered they are.
    void removeRowSet(std::vector<int> rows);

    bool isSortedMode() const { return m_sorted; }
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // "N items listed"
    QString countText() const;
    // The rows listed, also those still waiting for their place.
    int listedCount() const { return rowCount() + int(m_waiting.size()); }

private:
    RowEntry entryOf(PackedLead *lead) const;
    // lvwResultsCompare of the two rows' values in the sort column.
    int compareEntries(const RowEntry &a, const RowEntry &b) const;
    size_t sortedPosition(const RowEntry &entry) const;
    void insertRow(size_t at, const RowEntry &entry);
    void placeBatch(const std::vector<RowEntry> &added);
    // The same column sorted the other way.
    void reverse();
    // Takes the rows in the order of m_scratch, inside a layout change begun before.
    void placeScratch();
    void removeRun(int first, int last);
    // Inside a layout change: the persistent indexes of old row r go to row newRowOf(r).
    template <typename NewRowOf> void movePersistentIndexes(const NewRowOf &newRowOf);

    RowStore m_rows; // owned
    std::vector<PackedLead *> m_waiting; // owned; rows added in sorted mode, not yet placed
    bool m_flushQueued = false;
    // Working memory of sorts and large removals, kept: on a long list, fresh memory of that
    // size costs more to map than the work done in it.
    struct Moved
    {
        RowEntry entry;
        QAnyStringView value; // in the sort column, while sorting
        int from;
    };
    std::vector<Moved> m_scratch;
    std::vector<int> m_newRowOf;
    bool m_sorted = false;
    int m_sortColumn = 0;
    bool m_descending = false;
};
