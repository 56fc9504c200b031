#include "ResultModel.h"

#include "ResultCompare.h"

#include <algorithm>
#include <numeric>

namespace {
// Beyond this many separate runs of rows a removal is announced as a reset: each announced run
// costs the views a pass over every row.
constexpr size_t kMaxAnnouncedRuns = 32;
} // namespace

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

ResultModel::~ResultModel()
{
    m_rows.forEach(PackedLead::destroy);
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return value(index.row(), index.column());
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < ColumnCount)
        return resultColumnCaptions().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ResultModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    removeRun(row, row + count - 1);
    return true;
}

void ResultModel::removeRun(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
    for (int r = first; r <= last; ++r)
        PackedLead::destroy(m_rows.at(size_t(r)));
    m_rows.erase(size_t(first), size_t(last) + 1);
    endRemoveRows();
}

void ResultModel::removeRowSet(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(
                   rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= rowCount(); }),
        rows.end());
    if (rows.empty())
        return;

    // Runs of consecutive rows, first and last of each.
    std::vector<std::pair<int, int>> runs;
    for (int r : rows) {
        if (!runs.empty() && runs.back().second + 1 == r)
            runs.back().second = r;
        else
            runs.emplace_back(r, r);
    }

    if (runs.size() <= kMaxAnnouncedRuns) {
        // From the last run to the first, so that the earlier row numbers stay valid.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
            removeRun(it->first, it->second);
        return;
    }

    beginResetModel();
    const std::vector<PackedLead *> all = m_rows.toVector();
    std::vector<PackedLead *> kept;
    kept.reserve(all.size() - rows.size());
    auto next = rows.begin();
    for (size_t r = 0; r < all.size(); ++r) {
        if (next != rows.end() && *next == int(r)) {
            PackedLead::destroy(all[r]);
            ++next;
        } else {
            kept.push_back(all[r]);
        }
    }
    m_rows.assign(kept);
    endResetModel();
}

void ResultModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sorted = true;
    m_sortColumn = column;
    m_descending = order == Qt::DescendingOrder;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Sort positions rather than rows so that the persistent indexes can be moved along.
    const std::vector<PackedLead *> rows = m_rows.toVector();
    std::vector<int> byOrder(rows.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    if (sortsAsNumber(column)) {
        std::vector<qint64> keys(rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            keys[r] = sortNumber(rows[r]->value(column));
        std::stable_sort(byOrder.begin(), byOrder.end(), [&](int a, int b) {
            return m_descending ? keys[size_t(a)] > keys[size_t(b)]
                                : keys[size_t(a)] < keys[size_t(b)];
        });
    } else {
        std::stable_sort(byOrder.begin(), byOrder.end(), [&](int a, int b) {
            return lvwResultsCompare(rows[size_t(a)]->value(column),
                       rows[size_t(b)]->value(column), column, m_descending)
                < 0;
        });
    }

    std::vector<PackedLead *> sorted(rows.size());
    std::vector<int> newRowOf(rows.size());
    for (size_t k = 0; k < byOrder.size(); ++k) {
        sorted[k] = rows[size_t(byOrder[k])];
        newRowOf[size_t(byOrder[k])] = int(k);
    }
    m_rows.assign(sorted);

    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(index.isValid() ? createIndex(newRowOf[size_t(index.row())], index.column())
                                  : QModelIndex());
    changePersistentIndexList(from, to);

    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultModel::sortedPosition(const PackedLead &lead) const
{
    // After every row that does not sort behind the new one, so that equal rows keep the order
    // in which they came.
    const QStringView key = lead.value(m_sortColumn);
    return int(m_rows.upperBound([this, key](const PackedLead *row) {
        return lvwResultsCompare(key, row->value(m_sortColumn), m_sortColumn, m_descending) < 0;
    }));
}

int ResultModel::addRow(const LeadRow &row)
{
    PackedLead *lead = PackedLead::create(row);
    const int at = m_sorted ? sortedPosition(*lead) : rowCount();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(size_t(at), lead);
    endInsertRows();
    return at;
}

QString ResultModel::countText() const
{
    return QString::number(rowCount()) + QStringLiteral(" items listed");
}
