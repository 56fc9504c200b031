#include "PackedLead.h"

#include <algorithm>
#include <cstring>
#include <new>

static_assert(alignof(PackedLead) >= alignof(char16_t));
static_assert(sizeof(PackedLead) % alignof(char16_t) == 0);
// The directory lives in the padding behind m_wide: knowing it costs a row no memory.
static_assert(sizeof(PackedLead) == sizeof(quint32) * (RowValueCount + 1));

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
    const size_t unitSize = wide ? sizeof(char16_t) : sizeof(char);
    void *memory = ::operator new(sizeof(PackedLead) + units * unitSize);
    auto *lead = new (memory) PackedLead;
    lead->m_wide = wide;
    lead->m_source = source;
    quint32 end = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        const QString &value = row[i];
        if (wide) {
            // constData(), not utf16(): the latter copies a string that is not its own.
            std::memcpy(lead->text<char16_t>() + end, value.constData(),
                size_t(value.size()) * sizeof(char16_t));
        } else {
            std::transform(value.cbegin(), value.cend(), lead->text<char>() + end,
                [](QChar c) { return char(c.unicode()); });
        }
        end += quint32(value.size());
        lead->m_ends[i] = end;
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

QAnyStringView PackedLead::value(int index) const
{
    const quint32 begin = index == 0 ? 0 : m_ends[size_t(index - 1)];
    const qsizetype size = qsizetype(m_ends[size_t(index)] - begin);
    if (m_wide)
        return QStringView(text<char16_t>() + begin, size);
    return QLatin1StringView(text<char>() + begin, size);
}
