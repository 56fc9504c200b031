#pragma once

#include "PackedLead.h"
#include "ResultColumns.h"
#include "RowStore.h"

#include <QAbstractTableModel>
#include <vector>

// The rows of the result list: the whole result set since the program started, in the order
// shown. Once sorted by a column the model stays in sorted mode: each later row is placed at its
// sorted position (after the rows it compares equal to) as soon as it is added with all values.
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

    // Appends a row (or, in sorted mode, places it at its sorted position); returns its index.
    int addRow(const LeadRow &row);
    LeadRow row(int index) const { return m_rows.at(size_t(index))->unpack(); }
    // Column 0 is the caption, column k the k-th value; PlaceIdValue reads the place id.
    QString value(int row, int column) const { return valueView(row, column).toString(); }
    // Valid until the model next changes.
    QStringView valueView(int row, int column) const { return m_rows.at(size_t(row))->value(column); }

    // Removes the given rows (any order; duplicates and rows out of range are ignored) in one
    // step, however scattered they are.
    void removeRowSet(std::vector<int> rows);

    bool isSortedMode() const { return m_sorted; }
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // "N items listed"
    QString countText() const;

private:
    int sortedPosition(const PackedLead &lead) const;
    void removeRun(int first, int last);

    RowStore m_rows; // owned
    bool m_sorted = false;
    int m_sortColumn = 0;
    bool m_descending = false;
};
