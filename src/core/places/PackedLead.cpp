#include "PackedLead.h"

#include <cstring>
#include <new>

static_assert(alignof(PackedLead) >= alignof(char16_t));
static_assert(sizeof(PackedLead) % alignof(char16_t) == 0);

PackedLead *PackedLead::create(const LeadRow &row)
{
    size_t units = 0;
    for (const QString &value : row)
        units += size_t(value.size());
    void *memory = ::operator new(sizeof(PackedLead) + units * sizeof(char16_t));
    auto *lead = new (memory) PackedLead;
    char16_t *out = lead->text();
    quint32 end = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        const QString &value = row[i];
        if (!value.isEmpty())
            // constData(), not utf16(): the latter copies a string that is not its own.
            std::memcpy(out + end, value.constData(), size_t(value.size()) * sizeof(char16_t));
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

QStringView PackedLead::value(int index) const
{
    const quint32 begin = index == 0 ? 0 : m_ends[size_t(index - 1)];
    return QStringView(text() + begin, qsizetype(m_ends[size_t(index)] - begin));
}

LeadRow PackedLead::unpack() const
{
    LeadRow row;
    for (int i = 0; i < RowValueCount; ++i)
        row[size_t(i)] = value(i).toString();
    return row;
}
