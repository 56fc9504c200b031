#pragma once

#include "PlaceSourceKind.h"
#include "ResultColumns.h"

#include <QAnyStringView>
#include <QString>
#include <array>
#include <memory>

using LeadRow = std::array<QString, RowValueCount>;

// One lead kept in a single allocation: where each of its values ends, then the text of all of
// them back to back, one byte per character when every character of the lead is Latin-1 (most
// leads), UTF-16 otherwise. The ends take two bytes each when the whole text is shorter than
// 64K characters (every real lead), else four. A list of 100k leads then costs one block per
// row instead of a string header per value, columns that are mostly empty cost two bytes a row,
// and sorting compares values in place without copying them. The directory the lead came from
// takes one byte of the header.
class PackedLead final
{
public:
    static PackedLead *create(const LeadRow &row, PlaceSourceKind source = PlaceSourceKind::Graph);
    static void destroy(PackedLead *lead);
    // The same lead in a block of its own.
    static PackedLead *copy(const PackedLead &lead);

    // Latin-1 or UTF-16.
    QAnyStringView value(int index) const;
    // The values first to last back to back (Latin-1 or UTF-16, as value()); value i ends at
    // valueEnd(i) - valueEnd(first - 1) in it.
    QAnyStringView values(int first, int last) const;
    quint32 valueEnd(int index) const { return end(index); }
    // The values are UTF-16 (else Latin-1).
    bool isWide() const { return m_wide; }
    PlaceSourceKind source() const { return m_source; }
    // A byte that the list's filter keeps its answer for this lead in, whatever the lead's row.
    quint8 mark() const { return m_mark; }
    void setMark(quint8 mark) const { m_mark = mark; }

    PackedLead(const PackedLead &) = delete;
    PackedLead &operator=(const PackedLead &) = delete;

private:
    PackedLead() = default;
    ~PackedLead() = default;

    const unsigned char *ends() const { return reinterpret_cast<const unsigned char *>(this + 1); }
    unsigned char *ends() { return reinterpret_cast<unsigned char *>(this + 1); }
    size_t endsSize() const { return size_t(RowValueCount) * (m_shortEnds ? 2 : 4); }
    quint32 end(int index) const;

    bool m_wide = false;
    PlaceSourceKind m_source = PlaceSourceKind::Graph;
    bool m_shortEnds = true;
    // Also keeps the header two-byte aligned for the UTF-16 text behind it.
    mutable quint8 m_mark = 0;
};

struct PackedLeadDelete
{
    void operator()(PackedLead *lead) const { PackedLead::destroy(lead); }
};
// A lead not yet given to the list, freed with its owner.
using PackedLeadPtr = std::unique_ptr<PackedLead, PackedLeadDelete>;
