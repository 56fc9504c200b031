#include "PackedLead.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

// The ends are copied in and out byte by byte; UTF-16 text behind them stays two-byte aligned.
static_assert(sizeof(PackedLead) % alignof(char16_t) == 0);
// The directory costs a row one byte of the header, nothing more.
static_assert(sizeof(PackedLead) == 4);

PackedLead *PackedLead::create(const LeadRow &row, PlaceSourceKind source)
{
    size_t units = 0;
    bool wide = false;
    for (const QString &value : row) {
        units += size_t(value.size());
        if (!wide)
            wide = std::any_of(
                value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0xFF; });
    }
    const bool shortEnds = units <= std::numeric_limits<quint16>::max();
    const size_t unitSize = wide ? sizeof(char16_t) : sizeof(char);
    const size_t endsSize = size_t(RowValueCount) * (shortEnds ? 2 : 4);
    void *memory = ::operator new(sizeof(PackedLead) + endsSize + units * unitSize);
    auto *lead = new (memory) PackedLead;
    lead->m_wide = wide;
    lead->m_source = source;
    lead->m_shortEnds = shortEnds;
    unsigned char *ends = lead->ends();
    unsigned char *text = ends + endsSize;
    quint32 end = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        const QString &value = row[i];
        if (wide) {
            // constData(), not utf16(): the latter copies a string that is not its own.
            std::memcpy(
                text + size_t(end) * 2, value.constData(), size_t(value.size()) * sizeof(char16_t));
        } else {
            std::transform(value.cbegin(), value.cend(), text + end,
                [](QChar c) { return static_cast<unsigned char>(c.unicode()); });
        }
        end += quint32(value.size());
        if (shortEnds) {
            const quint16 e = quint16(end);
            std::memcpy(ends + i * 2, &e, 2);
        } else {
            std::memcpy(ends + i * 4, &end, 4);
        }
    }
    return lead;
}

void PackedLead::destroy(PackedLead *lead)
{
    if (!lead)
        return;
    lead->~PackedLead();
    ::operator delete(lead);
}

PackedLead *PackedLead::copy(const PackedLead &lead)
{
    const size_t bytes = sizeof(PackedLead) + lead.endsSize()
        + size_t(lead.end(RowValueCount - 1)) * (lead.m_wide ? sizeof(char16_t) : sizeof(char));
    void *memory = ::operator new(bytes);
    std::memcpy(memory, &lead, bytes);
    return static_cast<PackedLead *>(memory);
}

quint32 PackedLead::end(int index) const
{
    if (m_shortEnds) {
        quint16 e;
        std::memcpy(&e, ends() + size_t(index) * 2, 2);
        return e;
    }
    quint32 e;
    std::memcpy(&e, ends() + size_t(index) * 4, 4);
    return e;
}

QAnyStringView PackedLead::value(int index) const
{
    return values(index, index);
}

QAnyStringView PackedLead::values(int first, int last) const
{
    const quint32 begin = first == 0 ? 0 : end(first - 1);
    const qsizetype size = qsizetype(end(last) - begin);
    const unsigned char *text = ends() + endsSize();
    if (m_wide) {
        // The header and the ends are an even number of bytes, and the block is aligned.
        return QStringView(reinterpret_cast<const char16_t *>(text) + begin, size);
    }
    return QLatin1StringView(reinterpret_cast<const char *>(text) + begin, size);
}
