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
    for (PackedLead *lead : m_rows)
        PackedLead::destroy(lead);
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
    const auto begin = m_rows.begin() + first;
    const auto end = m_rows.begin() + last + 1;
    std::for_each(begin, end, PackedLead::destroy);
    m_rows.erase(begin, end);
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
    std::vector<PackedLead *> kept;
    kept.reserve(m_rows.size() - rows.size());
    auto next = rows.begin();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (next != rows.end() && *next == int(r)) {
            PackedLead::destroy(m_rows[r]);
            ++next;
        } else {
            kept.push_back(m_rows[r]);
        }
    }
    m_rows = std::move(kept);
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
    std::vector<int> byOrder(m_rows.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    if (sortsAsNumber(column)) {
        std::vector<qint64> keys(m_rows.size());
        for (size_t r = 0; r < m_rows.size(); ++r)
            keys[r] = sortNumber(m_rows[r]->value(column));
        std::stable_sort(byOrder.begin(), byOrder.end(), [&](int a, int b) {
            return m_descending ? keys[size_t(a)] > keys[size_t(b)]
                                : keys[size_t(a)] < keys[size_t(b)];
        });
    } else {
        std::stable_sort(byOrder.begin(), byOrder.end(), [&](int a, int b) {
            return lvwResultsCompare(m_rows[size_t(a)]->value(column),
                       m_rows[size_t(b)]->value(column), column, m_descending)
                < 0;
        });
    }

    std::vector<PackedLead *> sorted(m_rows.size());
    std::vector<int> newRowOf(m_rows.size());
    for (size_t k = 0; k < byOrder.size(); ++k) {
        sorted[k] = m_rows[size_t(byOrder[k])];
        newRowOf[size_t(byOrder[k])] = int(k);
    }
    m_rows = std::move(sorted);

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
    const auto at = std::upper_bound(
        m_rows.begin(), m_rows.end(), key, [this](QStringView k, const PackedLead *row) {
            return lvwResultsCompare(k, row->value(m_sortColumn), m_sortColumn, m_descending) < 0;
        });
    return int(at - m_rows.begin());
}

int ResultModel::addRow(const LeadRow &row)
{
    PackedLead *lead = PackedLead::create(row);
    const int at = m_sorted ? sortedPosition(*lead) : rowCount();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, lead);
    endInsertRows();
    return at;
}

QString ResultModel::countText() const
{
    return QString::number(rowCount()) + QStringLiteral(" items listed");
}
