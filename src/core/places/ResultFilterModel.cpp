#include "ResultFilterModel.h"

#include "places/ResultColumns.h"
#include "places/ResultModel.h"

#include <type_traits>

ResultFilterModel::ResultFilterModel(ResultModel &results, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_results(results)
{
    for (int c = 0; c < 256; ++c)
        m_latin1Folded[size_t(c)] = QChar(char16_t(c)).toCaseFolded().unicode();
    // Rows that a run adds, and rows the list sorts anew, are let through or not as they come;
    // the order stays the result model's.
    setDynamicSortFilter(true);
    setSourceModel(&results);
    // A key of a removed row may come back with another row.
    connect(&results, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &, int first, int last) {
            if (m_accepted.isEmpty())
                return;
            for (int row = first; row <= last; ++row)
                m_accepted.remove(m_results.rowKey(row));
        });
    connect(&results, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_accepted.clear(); });
}

bool ResultFilterModel::isFiltering() const
{
    return !m_folded.isEmpty() || m_withEmail || m_withPhone || m_website != Website::Any;
}

void ResultFilterModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    const QString before = m_folded;
    // Blanks around the text are left out: typed on the way to the next word, they would hide
    // every row for a moment.
    const QString wanted = text.trimmed();
    m_folded.clear();
    m_folded.reserve(wanted.size());
    for (const QChar c : wanted)
        m_folded += c.toCaseFolded();
    // Typing on: a row without the shorter text cannot have the longer one.
    conditionsChanged(m_folded.contains(before));
}

void ResultFilterModel::setWithEmail(bool on)
{
    if (on == m_withEmail)
        return;
    m_withEmail = on;
    conditionsChanged(on);
}

void ResultFilterModel::setWithPhone(bool on)
{
    if (on == m_withPhone)
        return;
    m_withPhone = on;
    conditionsChanged(on);
}

void ResultFilterModel::setWebsite(Website website)
{
    if (website == m_website)
        return;
    const bool narrower = m_website == Website::Any;
    m_website = website;
    conditionsChanged(narrower);
}

void ResultFilterModel::conditionsChanged(bool narrower)
{
    if (narrower)
        m_accepted.removeIf([](const QHash<const void *, bool>::iterator &it) { return it.value(); });
    else
        m_accepted.clear();
    // One layout change rather than the proxy's removal and insertion of every run of rows that
    // comes or goes, each of which costs the view a pass over the list.
    invalidate();
    emit filterChanged();
}

QString ResultFilterModel::countText() const
{
    if (!isFiltering())
        return m_results.countText();
    return QStringLiteral("%1 of %2 items shown").arg(rowCount()).arg(m_results.listedCount());
}

namespace {

template <typename Fold> bool containsFolded(QAnyStringView haystack, QStringView needle, Fold fold)
{
    return haystack.visit([&](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            const QString text = view.toString();
            return QStringView(text).contains(needle, Qt::CaseInsensitive);
        } else {
            const qsizetype last = view.size() - needle.size();
            const char16_t first = needle.front().unicode();
            for (qsizetype at = 0; at <= last; ++at) {
                if (fold(view[at]) != first)
                    continue;
                qsizetype k = 1;
                while (k < needle.size() && fold(view[at + k]) == needle[k].unicode())
                    ++k;
                if (k == needle.size())
                    return true;
            }
            return false;
        }
    });
}

} // namespace

bool ResultFilterModel::textMatches(int row) const
{
    const QStringView needle(m_folded);
    // A Latin-1 value folds through the table; a UTF-16 one character by character.
    const auto fold = [this](auto c) -> char16_t {
        if constexpr (std::is_same_v<decltype(c), QLatin1Char>)
            return m_latin1Folded[size_t(c.toLatin1()) & 0xFF];
        else
            return QChar(c).toCaseFolded().unicode();
    };
    for (int column = 0; column < ColumnCount; ++column) {
        if (containsFolded(m_results.valueView(row, column), needle, fold))
            return true;
    }
    return false;
}

bool ResultFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    if (!isFiltering())
        return true;
    const void *key = m_results.rowKey(sourceRow);
    auto at = m_accepted.constFind(key);
    if (at == m_accepted.constEnd())
        at = m_accepted.insert(key, accepts(sourceRow));
    return at.value();
}

bool ResultFilterModel::accepts(int sourceRow) const
{
    if (m_withEmail && m_results.valueView(sourceRow, ColEmail).isEmpty())
        return false;
    if (m_withPhone && m_results.valueView(sourceRow, ColPhone).isEmpty())
        return false;
    if (m_website != Website::Any
        && m_results.valueView(sourceRow, ColWebsite).isEmpty() != (m_website == Website::Without))
        return false;
    return m_folded.isEmpty() || textMatches(sourceRow);
}
