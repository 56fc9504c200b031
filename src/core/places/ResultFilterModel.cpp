#include "ResultFilterModel.h"

#include "places/ResultColumns.h"
#include "places/ResultModel.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

ResultFilterModel::ResultFilterModel(ResultModel &results, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_results(results)
{
    for (int c = 0; c < 256; ++c)
        m_latin1Folded[size_t(c)] = QChar(char16_t(c)).toCaseFolded().unicode();
    // Rows that a run adds, and rows the list sorts anew, are let through or not as they come;
    // the order stays the result model's.
    setDynamicSortFilter(true);
    // When the list places a burst of rows or sorts, the proxy asks every row again: the
    // answers are ready by row before it does (this is connected first, so called first), and
    // are let go once it has them.
    connect(&results, &QAbstractItemModel::layoutChanged, this, [this] {
        if (isFiltering()) {
            askEveryRow();
            m_answersValid = true;
        }
    });
    setSourceModel(&results);
    connect(&results, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_answersValid)
            (void)rowCount();
        m_answersValid = false;
    });
    // The answers by row hold only while the list stays as it is.
    const auto forget = [this] { m_answersValid = false; };
    connect(&results, &QAbstractItemModel::rowsAboutToBeInserted, this, forget);
    connect(&results, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
    connect(&results, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    connect(&results, &QAbstractItemModel::modelAboutToBeReset, this, forget);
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
    m_latin1Firsts.clear();
    for (int c = 0; c < 256 && !m_folded.isEmpty(); ++c) {
        if (m_latin1Folded[size_t(c)] == m_folded.front().unicode())
            m_latin1Firsts.push_back((unsigned char)c);
    }
    if (m_folded == before) { // a blank typed at either end: the same rows pass
        emit filterChanged();
        return;
    }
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
    constexpr quint8 kLastGeneration = 0x7F;
    const quint8 before = m_generation;
    bool known = true; // every row's answer under the conditions before is known
    if (m_generation == kLastGeneration) {
        m_results.forEachLead([](const PackedLead &lead) { lead.setMark(0); });
        m_generation = 0;
        narrower = false;
        known = false;
    }
    ++m_generation;
    if (!narrower)
        m_rejectedFloor = m_generation;

    // Every row is asked now, in the list's order, and its answer kept by row for the proxy to
    // read back; when no row comes or goes, the proxy and the view have nothing to take in.
    // Else one layout change rather than the proxy's removal and insertion of every run of rows
    // that comes or goes, each of which costs the view a pass over the list.
    // With no condition left every row passes: rows come only if some were left out.
    const bool filtering = isFiltering();
    bool changed = filtering ? askEveryRow(before) : rowCount() != m_results.rowCount();
    changed = changed || !known;
    m_wasFiltering = filtering;
    if (changed) {
        m_answersValid = filtering;
        invalidate();
        (void)rowCount(); // the proxy reads the answers now, while they are the rows'
    }
    m_answersValid = false;
    emit filterChanged();
}

bool ResultFilterModel::askEveryRow(std::optional<quint8> before)
{
    const size_t rows = size_t(m_results.rowCount());
    m_leads.clear();
    m_leads.reserve(rows);
    m_results.forEachLead([this, rows](const PackedLead &lead) {
        if (m_leads.size() < rows) // the rows still waiting for their place come last
            m_leads.push_back(&lead);
    });
    m_answers.resize(rows);

    // The rows' texts are read from memory faster by several threads at once than by one; on a
    // short list the threads would cost more than they save.
    const size_t workers
        = std::clamp<size_t>(rows / std::max<size_t>(1, m_rowsPerWorker), 1, kMaxWorkers);
    std::array<bool, kMaxWorkers> changed {};
    const auto ask = [&](size_t worker) {
        const size_t first = rows * worker / workers;
        const size_t last = rows * (worker + 1) / workers;
        bool any = false;
        for (size_t k = first; k < last; ++k) {
            const PackedLead &lead = *m_leads[k];
            bool was = true;
            if (m_wasFiltering && before) {
                const quint8 mark = lead.mark();
                any = any || (mark >> 1) != *before; // never asked
                was = mark & 1;
            }
            const bool now = passesAt(k, last);
            m_answers[k] = now;
            any = any || now != was;
        }
        changed[worker] = any;
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (size_t worker = 1; worker < workers; ++worker) {
        try {
            threads.emplace_back(ask, worker);
        } catch (const std::system_error &) {
            ask(worker); // no thread to be had: this one asks them
        }
    }
    ask(0);
    for (std::thread &thread : threads)
        thread.join();
    return std::find(changed.begin(), changed.end(), true) != changed.end();
}

namespace {

// Writes n in decimal ending just before end; gives where it begins.
char16_t *writeBackwards(char16_t *end, unsigned n)
{
    do {
        *--end = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

} // namespace

QString ResultFilterModel::countText() const
{
    if (!isFiltering())
        return m_results.countText();
    // Asked for at every row a run lists: the text is made in one allocation.
    constexpr std::u16string_view of = u" of ";
    constexpr std::u16string_view shown = u" items shown";
    std::array<char16_t, 2 * 10 + of.size() + shown.size()> text {};
    char16_t *const end = text.data() + text.size();
    char16_t *begin = end - shown.size();
    std::copy(shown.begin(), shown.end(), begin);
    begin = writeBackwards(begin, unsigned(m_results.listedCount()));
    begin -= of.size();
    std::copy(of.begin(), of.end(), begin);
    begin = writeBackwards(begin, unsigned(rowCount()));
    return QString(reinterpret_cast<const QChar *>(begin), end - begin);
}

namespace {

// Whether the folded needle is found inside one of the values that lie back to back in text,
// value v ending at ends(v): each place where it starts is found once, whatever the column.
// nextStart(at) gives the first place from at where the needle's first unit may start, or
// text.size().
template <typename Unit, typename Fold, typename NextStart, typename Ends>
bool findInOneValue(std::span<const Unit> text, QStringView needle, const Fold &fold,
    const NextStart &nextStart, const Ends &ends)
{
    const size_t size = text.size();
    const size_t length = size_t(needle.size());
    size_t value = 0;
    for (size_t at = nextStart(0); at + length <= size; at = nextStart(at + 1)) {
        size_t k = 1;
        while (k < length && fold(text[at + k]) == needle[qsizetype(k)].unicode())
            ++k;
        if (k < length)
            continue;
        while (ends(value) <= at)
            ++value;
        if (at + length <= ends(value))
            return true;
    }
    return false;
}

} // namespace

bool ResultFilterModel::textMatches(const PackedLead &lead) const
{
    const QStringView needle(m_folded);
    const QAnyStringView text = lead.values(0, ColumnCount - 1);
    const auto ends = [&lead](size_t value) { return size_t(lead.valueEnd(int(value))); };
    if (!lead.isWide()) {
        const std::span<const unsigned char> units(
            reinterpret_cast<const unsigned char *>(text.data()), size_t(text.size()));
        const auto fold = [this](unsigned char c) { return m_latin1Folded[c]; };
        const unsigned char *begin = units.data();
        const size_t size = units.size();
        // The first unit is looked for with memchr, one byte value at a time.
        const auto nextStart = [&](size_t from) {
            size_t next = size;
            for (const unsigned char first : m_latin1Firsts) {
                if (from >= next)
                    break;
                if (const void *found = std::memchr(begin + from, first, next - from))
                    next = size_t(static_cast<const unsigned char *>(found) - begin);
            }
            return next;
        };
        return !m_latin1Firsts.empty() && findInOneValue(units, needle, fold, nextStart, ends);
    }
    const std::span<const char16_t> units(
        static_cast<const char16_t *>(text.data()), size_t(text.size()));
    const auto fold = [](char16_t c) { return QChar(c).toCaseFolded().unicode(); };
    const char16_t first = needle.front().unicode();
    const auto nextStart = [&](size_t from) {
        while (from < units.size() && fold(units[from]) != first)
            ++from;
        return from;
    };
    return findInOneValue(units, needle, fold, nextStart, ends);
}

bool ResultFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    if (!isFiltering())
        return true;
    if (m_answersValid && size_t(sourceRow) < m_answers.size())
        return m_answers[size_t(sourceRow)];
    return passes(sourceRow);
}

bool ResultFilterModel::passes(int sourceRow) const
{
    // The proxy asks for the rows one after the other: the rows a few places on are fetched
    // from memory meanwhile.
    constexpr int kAhead = 16;
    const int rows = m_results.rowCount();
    if (sourceRow + kAhead < rows)
        fetchAhead(m_results.lead(sourceRow + kAhead), m_results.lead(sourceRow + kAhead / 2));
    return passes(m_results.lead(sourceRow));
}

bool ResultFilterModel::passesAt(size_t k, size_t end) const
{
    constexpr size_t kAhead = 16;
    if (k + kAhead < end)
        fetchAhead(*m_leads[k + kAhead], *m_leads[k + kAhead / 2]);
    return passes(*m_leads[k]);
}

void ResultFilterModel::fetchAhead(const PackedLead &far, const PackedLead &near) const
{
    // The lead first, then, once it has come, the whole of its text, unless its mark answers.
    __builtin_prefetch(&far);
    if (m_folded.isEmpty() || isAnswered(near.mark()))
        return;
    const QAnyStringView text = near.values(0, ColumnCount - 1);
    const char *begin = static_cast<const char *>(text.data());
    const char *end = begin + text.size() * (near.isWide() ? 2 : 1);
    for (const char *line = begin; line < end; line += 64)
        __builtin_prefetch(line);
}

bool ResultFilterModel::isAnswered(quint8 mark) const
{
    const quint8 generation = mark >> 1;
    return generation == m_generation
        || (generation != 0 && generation >= m_rejectedFloor && !(mark & 1));
}

bool ResultFilterModel::passes(const PackedLead &lead) const
{
    const quint8 mark = lead.mark();
    if ((mark >> 1) == m_generation)
        return mark & 1;
    if (isAnswered(mark)) {
        lead.setMark(quint8(m_generation << 1));
        return false;
    }
    const bool now = accepts(lead);
    lead.setMark(quint8((m_generation << 1) | (now ? 1 : 0)));
    return now;
}

bool ResultFilterModel::accepts(const PackedLead &lead) const
{
    if (m_withEmail && lead.value(ColEmail).isEmpty())
        return false;
    if (m_withPhone && lead.value(ColPhone).isEmpty())
        return false;
    if (m_website != Website::Any
        && lead.value(ColWebsite).isEmpty() != (m_website == Website::Without))
        return false;
    return m_folded.isEmpty() || textMatches(lead);
}
