#include "ResultModel.h"

#include "ResultCompare.h"

#include <algorithm>
#include <numeric>

namespace {
// Beyond this many separate runs of rows a removal is announced as a reset: each announced run
// costs the views a pass over every row.
constexpr size_t kMaxAnnouncedRuns = 32;
// Waiting rows are placed one by one up to this many, or up to one in this many of the list's
// rows; a larger batch is announced as an append and one layout change, which costs the views
// a pass over every row but only once.
constexpr size_t kPlacedOneByOne = 16;
constexpr size_t kOneByOneShare = 256;
} // namespace

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

ResultModel::~ResultModel()
{
    m_rows.forEach(PackedLead::destroy);
    for (PackedLead *lead : m_waiting)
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
    m_scratch.clear();
    m_scratch.reserve(m_rows.size());
    auto next = rows.begin();
    int r = 0;
    m_rows.forEachEntry([&](const RowEntry &entry) {
        if (next != rows.end() && *next == r) {
            PackedLead::destroy(entry.lead);
            ++next;
        } else {
            m_scratch.push_back({ entry, {}, r });
        }
        ++r;
    });
    m_rows.assign(
        m_scratch.size(), [this](size_t i) -> const RowEntry & { return m_scratch[i].entry; });
    endResetModel();
}

template <typename NewRowOf> void ResultModel::movePersistentIndexes(const NewRowOf &newRowOf)
{
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(
            index.isValid() ? createIndex(newRowOf(index.row()), index.column()) : QModelIndex());
    changePersistentIndexList(from, to);
}

void ResultModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    flush();
    const bool descending = order == Qt::DescendingOrder;
    if (m_sorted && column == m_sortColumn && descending != m_descending) {
        reverse();
        return;
    }
    m_sorted = true;
    m_sortColumn = column;
    m_descending = descending;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Each row remembers where it was so that the persistent indexes can be moved along, and
    // so that rows comparing equal keep their order without the extra memory of a stable sort.
    // Its value is found once, not at every comparison that its key leaves open.
    m_scratch.clear();
    m_scratch.reserve(m_rows.size());
    m_rows.forEachEntry([this](const RowEntry &entry) {
        m_scratch.push_back({ { entry.lead, {} }, {}, int(m_scratch.size()) });
    });
    // The rows lie all over the heap: each is asked for while the one a few places before it
    // is read, its value while the one just before is condensed.
    constexpr size_t kLeadAhead = 16;
    constexpr size_t kValueAhead = 8;
    const size_t count = m_scratch.size();
    const auto findValue = [this, column](size_t k) {
        Moved &moved = m_scratch[k];
        moved.value = moved.entry.lead->value(column);
        __builtin_prefetch(moved.value.data());
    };
    for (size_t k = 0; k < std::min(count, kValueAhead); ++k)
        findValue(k);
    for (size_t k = 0; k < count; ++k) {
        if (k + kLeadAhead < count)
            __builtin_prefetch(m_scratch[k + kLeadAhead].entry.lead);
        if (k + kValueAhead < count)
            findValue(k + kValueAhead);
        m_scratch[k].entry.key = sortKey(m_scratch[k].value, column);
    }
    // By the keys first, then each run of equal keys that leave the values open by the values:
    // a run's few values are read once each rather than at every comparison of the whole sort.
    std::sort(m_scratch.begin(), m_scratch.end(), [descending](const Moved &a, const Moved &b) {
        if (a.entry.key != b.entry.key)
            return descending ? b.entry.key < a.entry.key : a.entry.key < b.entry.key;
        return a.from < b.from;
    });
    for (auto run = m_scratch.begin(); run != m_scratch.end();) {
        auto end = run + 1;
        while (end != m_scratch.end() && end->entry.key == run->entry.key)
            ++end;
        if (end - run > 1 && !run->entry.key.holdsWholeValue()) {
            std::sort(run, end, [descending](const Moved &a, const Moved &b) {
                int order = compareIgnoringAsciiCase(a.value, b.value);
                if (descending)
                    order = -order;
                return order != 0 ? order < 0 : a.from < b.from;
            });
        }
        run = end;
    }
    placeScratch();
}

void ResultModel::reverse()
{
    m_descending = !m_descending;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Sorted the other way, every run of rows that compare equal keeps its order (as a new sort
    // would keep it): the runs are taken from the last to the first.
    m_scratch.clear();
    m_scratch.reserve(m_rows.size());
    m_rows.forEachEntry([this](const RowEntry &entry) {
        m_scratch.push_back({ entry, {}, int(m_scratch.size()) });
    });
    std::reverse(m_scratch.begin(), m_scratch.end());
    for (auto run = m_scratch.begin(); run != m_scratch.end();) {
        auto end = run + 1;
        while (end != m_scratch.end() && compareEntries(run->entry, end->entry) == 0)
            ++end;
        std::reverse(run, end);
        run = end;
    }
    placeScratch();
}

void ResultModel::placeScratch()
{
    m_newRowOf.resize(m_scratch.size());
    for (size_t k = 0; k < m_scratch.size(); ++k)
        m_newRowOf[size_t(m_scratch[k].from)] = int(k);
    m_rows.assign(
        m_scratch.size(), [this](size_t i) -> const RowEntry & { return m_scratch[i].entry; });
    movePersistentIndexes([this](int row) { return m_newRowOf[size_t(row)]; });

    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

RowEntry ResultModel::entryOf(PackedLead *lead) const
{
    return { lead, m_sorted ? sortKey(lead->value(m_sortColumn), m_sortColumn) : SortKey {} };
}

int ResultModel::compareEntries(const RowEntry &a, const RowEntry &b) const
{
    int result = 0;
    if (a.key != b.key)
        result = a.key < b.key ? -1 : 1;
    else if (!a.key.holdsWholeValue())
        result = lvwResultsCompare(
            a.lead->value(m_sortColumn), b.lead->value(m_sortColumn), m_sortColumn, false);
    return m_descending ? -result : result;
}

size_t ResultModel::sortedPosition(const RowEntry &entry) const
{
    // After every row that does not sort behind the new one, so that equal rows keep the order
    // in which they came.
    return m_rows.upperBound(
        [this, &entry](const RowEntry &row) { return compareEntries(entry, row) < 0; });
}

void ResultModel::insertRow(size_t at, const RowEntry &entry)
{
    beginInsertRows(QModelIndex(), int(at), int(at));
    m_rows.insert(at, entry);
    endInsertRows();
}

void ResultModel::addRow(const LeadRow &row, PlaceSourceKind source)
{
    addLead(PackedLeadPtr(PackedLead::create(row, source)));
}

void ResultModel::addLead(PackedLeadPtr owned)
{
    PackedLead *lead = owned.release();
    if (!m_sorted) {
        insertRow(m_rows.size(), entryOf(lead));
        return;
    }
    m_waiting.push_back(lead);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_flushQueued = false;
                flush();
            },
            Qt::QueuedConnection);
    }
}

void ResultModel::flush()
{
    if (m_waiting.empty())
        return;
    std::vector<RowEntry> added;
    added.reserve(m_waiting.size());
    for (PackedLead *lead : m_waiting)
        added.push_back(entryOf(lead));
    m_waiting.clear();

    if (added.size() <= std::max(kPlacedOneByOne, m_rows.size() / kOneByOneShare)) {
        for (const RowEntry &entry : added)
            insertRow(sortedPosition(entry), entry);
        return;
    }
    placeBatch(added);
}

void ResultModel::placeBatch(const std::vector<RowEntry> &added)
{
    // Appended first, where the views take them in without touching the other rows...
    const size_t before = m_rows.size();
    beginInsertRows(QModelIndex(), int(before), int(before + added.size()) - 1);
    for (const RowEntry &entry : added)
        m_rows.insert(m_rows.size(), entry);
    endInsertRows();

    // ...then moved to their places in one step. Placed in their own order (and in the order
    // they came among equals), each lands after the ones placed before it, so their places
    // only grow and the order is the one that placing them as they came would have given.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_rows.erase(before, m_rows.size());
    std::vector<size_t> byOrder(added.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    std::sort(byOrder.begin(), byOrder.end(), [&](size_t a, size_t b) {
        const int order = compareEntries(added[a], added[b]);
        return order != 0 ? order < 0 : a < b;
    });
    std::vector<int> placedAt(added.size()); // by arrival
    std::vector<size_t> oldRowsBefore(added.size()); // by place: old rows ahead of it
    for (size_t k = 0; k < byOrder.size(); ++k) {
        const RowEntry &entry = added[byOrder[k]];
        const size_t at = sortedPosition(entry);
        m_rows.insert(at, entry);
        placedAt[byOrder[k]] = int(at);
        oldRowsBefore[k] = at - k;
    }
    movePersistentIndexes([&](int row) {
        if (size_t(row) >= before)
            return placedAt[size_t(row) - before];
        // Shifted by every new row placed ahead of it.
        const auto ahead
            = std::upper_bound(oldRowsBefore.begin(), oldRowsBefore.end(), size_t(row));
        return row + int(ahead - oldRowsBefore.begin());
    });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::unique_ptr<ResultModel> ResultModel::snapshot(const QList<int> &rows) const
{
    auto copy = std::make_unique<ResultModel>();
    std::vector<RowEntry> entries;
    entries.reserve(size_t(rows.size()));
    for (int row : rows) {
        if (row >= 0 && row < rowCount())
            entries.push_back({ PackedLead::copy(*m_rows.at(size_t(row))), SortKey {} });
    }
    copy->m_rows.assign(entries);
    return copy;
}

QString ResultModel::countText() const
{
    return QString::number(size_t(rowCount()) + m_waiting.size()) + QStringLiteral(" items listed");
}
