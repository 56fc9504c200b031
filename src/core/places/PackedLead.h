#pragma once

#include "PlaceSourceKind.h"
#include "ResultColumns.h"

#include <QAnyStringView>
#include <QString>
#include <array>

using LeadRow = std::array<QString, RowValueCount>;

// One lead kept in a single allocation: where each of its 19 values ends, then the text of all
// of them back to back, one byte per character when every character of the lead is Latin-1
// (most leads), UTF-16 otherwise. A list of 100k leads then costs one block per row instead of
// 19 string headers, and sorting compares values in place without copying them. The directory
// the lead came from takes a byte that the header's padding had left free.
class PackedLead final
{
public:
    static PackedLead *create(const LeadRow &row, PlaceSourceKind source = PlaceSourceKind::Graph);
    static void destroy(PackedLead *lead);

    // Latin-1 or UTF-16.
    QAnyStringView value(int index) const;
    PlaceSourceKind source() const { return m_source; }

    PackedLead(const PackedLead &) = delete;
    PackedLead &operator=(const PackedLead &) = delete;

private:
    PackedLead() = default;
    ~PackedLead() = default;
    template <typename Unit> const Unit *text() const
    {
        return reinterpret_cast<const Unit *>(this + 1);
    }
    template <typename Unit> Unit *text() { return reinterpret_cast<Unit *>(this + 1); }

    std::array<quint32, RowValueCount> m_ends;
    bool m_wide = false;
    PlaceSourceKind m_source = PlaceSourceKind::Graph;
};
