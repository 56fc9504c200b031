#pragma once

#include "ResultColumns.h"

#include <QString>
#include <QStringView>
#include <array>

using LeadRow = std::array<QString, RowValueCount>;

// One lead kept in a single allocation: where each of its 19 values ends, then the UTF-16 text
// of all of them back to back. A list of 100k leads then costs one block per row instead of 19
// string headers, and sorting compares values in place without copying them.
class PackedLead final
{
public:
    static PackedLead *create(const LeadRow &row);
    static void destroy(PackedLead *lead);

    QStringView value(int index) const;
    LeadRow unpack() const;

    PackedLead(const PackedLead &) = delete;
    PackedLead &operator=(const PackedLead &) = delete;

private:
    PackedLead() = default;
    ~PackedLead() = default;
    const char16_t *text() const { return reinterpret_cast<const char16_t *>(this + 1); }
    char16_t *text() { return reinterpret_cast<char16_t *>(this + 1); }

    std::array<quint32, RowValueCount> m_ends;
};
