#pragma once

#include "ResultColumns.h"

#include <QAbstractTableModel>
#include <array>
#include <vector>

// One lead: the category, the location, 16 business values and the hidden place id.
using LeadRow = std::array<QString, RowValueCount>;

// The rows of the result list: the whole result set since the program started.
class ResultModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ResultModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Appends a row (or, in sorted mode, places it at its sorted position); returns its index.
    int addRow(const LeadRow &row);
    const LeadRow &row(int index) const { return m_rows[size_t(index)]; }
    // Column 0 is the caption, column k the k-th value; PlaceIdValue reads the place id.
    const QString &value(int row, int column) const { return m_rows[size_t(row)][size_t(column)]; }

    // "N items listed"
    QString countText() const;

private:
    std::vector<LeadRow> m_rows;
};
