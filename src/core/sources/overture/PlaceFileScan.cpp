/*
 * Reads from one Parquet file the places that may lie in a search area, without fetching the whole
 * file. The footer gives the columns and the row groups; group statistics, then page bounds, then
 * the bbox values of single rows narrow down what is read, and only the rows left are decoded in
 * full and handed to the callback as OverturePlace records. All bytes come through a
 * PlaceFileAccess: spans are fetched into its memory, decoded from there and then released.
 */
#include "PlaceFileScan.h"

#include "parquet/ParquetReader.h"
#include "sources/overture/OvertureRows.h"

#include <QSet>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Outcome = PlaceFileAccess::Outcome;

// The bbox leaves, and which side of the area each must reach for a place to meet it.
enum BoxLeaf { XMin, XMax, YMin, YMax };
// In the order of BoxLeaf, which indexes this array and the one of leaf numbers made from it.
constexpr std::array<const char *, 4> kBoxPaths { "bbox.xmin", "bbox.xmax", "bbox.ymin",
    "bbox.ymax" };

// The fields of a row, by the path of the group (or leaf) they are under and, for the groups
// of which only some leaves are wanted, those leaves' names.
struct WantedColumn
{
    const char *path;
    QSet<QString> only; // empty: every leaf under path
};

const std::vector<WantedColumn> &wantedColumns()
{
    // Names given with a group are compared with the last part of a column's path, so the list
    // levels between addresses and freeform need not be spelled out. placeOf reads these same
    // fields: one added there needs its column here.
    static const std::vector<WantedColumn> columns {
        { "id", {} },
        { "names.primary", {} },
        { "categories", {} },
        { "addresses",
            { QStringLiteral("freeform"), QStringLiteral("locality"), QStringLiteral("postcode"),
                QStringLiteral("region"), QStringLiteral("country") } },
        { "phones", {} },
        { "emails", {} },
        { "websites", {} },
        { "socials", {} },
        { "sources", { QStringLiteral("dataset"), QStringLiteral("record_id") } },
        { "operating_status", {} },
        { "geometry", {} },
    };
    return columns;
}

parquet::Value doubleValue(double value)
{
    parquet::Value v;
    if (std::isfinite(value)) {
        v.kind = parquet::Value::Kind::Double;
        v.float64 = value;
    }
    return v; // Null: no bound on that side
}

QString textOf(const parquet::Value *value)
{
    return value ? value->text() : QString();
}

// Anything but a list gives no texts, and empty entries are dropped, so the first phone or website
// a row takes is never an empty text.
QStringList textsOf(const parquet::Value *list)
{
    QStringList texts;
    if (!list || list->kind != parquet::Value::Kind::List)
        return texts;
    for (const parquet::Value &item : list->items) {
        const QString text = item.text();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

const parquet::Value *firstItem(const parquet::Value *list)
{
    if (!list || list->kind != parquet::Value::Kind::List || list->items.empty())
        return nullptr;
    return &list->items.front();
}

OverturePlace placeOf(const parquet::Value &record)
{
    OverturePlace place;
    place.id = textOf(record.field("id"));
    place.name = textOf(record.path("names.primary"));
    place.categoryPrimary = textOf(record.path("categories.primary"));
    place.categoryAlternate = textsOf(record.path("categories.alternate"));
    if (const parquet::Value *address = firstItem(record.field("addresses"))) {
        place.freeform = textOf(address->field("freeform"));
        place.locality = textOf(address->field("locality"));
        place.region = textOf(address->field("region"));
        place.postcode = textOf(address->field("postcode"));
        place.country = textOf(address->field("country"));
    }
    place.phones = textsOf(record.field("phones"));
    place.emails = textsOf(record.field("emails"));
    place.websites = textsOf(record.field("websites"));
    place.socials = textsOf(record.field("socials"));
    place.operatingStatus = textOf(record.field("operating_status"));
    if (const parquet::Value *sources = record.field("sources");
        sources && sources->kind == parquet::Value::Kind::List) {
        for (const parquet::Value &source : sources->items)
            place.sources.append(
                { textOf(source.field("dataset")), textOf(source.field("record_id")) });
    }
    if (const parquet::Value *geometry = record.field("geometry");
        geometry && geometry->kind == parquet::Value::Kind::Bytes)
        place.geometry = QByteArray(geometry->bytes.data(), qsizetype(geometry->bytes.size()));
    // hasBbox is set only with all four sides, as a side left at 0 would shift the middle that
    // overturePosition computes from them.
    if (const parquet::Value *bbox = record.field("bbox"); bbox && !bbox->isNull()) {
        const parquet::Value *xmin = bbox->field("xmin");
        const parquet::Value *xmax = bbox->field("xmax");
        const parquet::Value *ymin = bbox->field("ymin");
        const parquet::Value *ymax = bbox->field("ymax");
        if (xmin && xmax && ymin && ymax && !xmin->isNull() && !xmax->isNull()
            && !ymin->isNull() && !ymax->isNull()) {
            place.hasBbox = true;
            // A value that is not a number becomes NaN, which overturePosition then rejects as not
            // finite.
            place.xmin = xmin->number(NAN);
            place.xmax = xmax->number(NAN);
            place.ymin = ymin->number(NAN);
            place.ymax = ymax->number(NAN);
        }
    }
    return place;
}

Outcome unreadable(QString &cause, const QString &why)
{
    cause = QStringLiteral("cannot be read: ") + why;
    if (!cause.endsWith(QLatin1Char('.')))
        cause += QLatin1Char('.');
    return Outcome::Failed;
}

// Rows must ascend for neighbours to be joined: 3, 4, 5, 9 become 3-6 and 9-10, the end not
// included.
std::vector<parquet::RowRange> rangesOf(const std::vector<std::int64_t> &rows)
{
    std::vector<parquet::RowRange> ranges;
    for (const std::int64_t row : rows) {
        if (!ranges.empty() && ranges.back().end == row)
            ++ranges.back().end;
        else
            ranges.push_back({ row, row + 1 });
    }
    return ranges;
}

QList<ByteSpan> spansOf(const std::vector<parquet::ByteRange> &ranges)
{
    QList<ByteSpan> spans;
    for (const parquet::ByteRange &range : ranges)
        spans.append({ range.offset, range.length });
    return spans;
}

} // namespace

// Places reach found as each row group is decoded, so when a later group ends in Failed, Stopped
// or Changed, the earlier ones have already been handed over; a caller that starts the file again
// must drop them first or it will have them twice. The file must have been opened, as the work
// starts from its size.
PlaceFileAccess::Outcome scanPlaceFile(PlaceFileAccess &file, const OvertureArea &area,
    const std::function<void(OverturePlace &&)> &found, QString &cause)
{
    // The footer: one suffix request, a second only for a footer longer than the first guess.
    parquet::FileMetaData meta;
    QByteArray tail;
    Outcome outcome = file.tail(parquet::kFooterGuess, tail, cause);
    if (outcome != Outcome::Ok)
        return outcome;
    // At most two rounds. If 64000 bytes came and 100000 are needed, the second reads 36000 bytes
    // from size - 100000 and puts them in front. A need no larger than what is there would bring
    // nothing new, so it counts as damage; a need beyond the file gives a negative offset, which
    // read refuses.
    for (int attempt = 0;; ++attempt) {
        std::int64_t need = 0;
        QString error;
        const parquet::FooterResult footer = parquet::parseFooter(tail, file.size(), meta, need, error);
        if (footer == parquet::FooterResult::Parsed)
            break;
        if (footer == parquet::FooterResult::Failed || attempt > 0 || need <= tail.size())
            return unreadable(cause, error.isEmpty() ? QStringLiteral("its footer is damaged") : error);
        // Only the part before what came already.
        QByteArray before;
        outcome = file.read({ file.size() - need, need - tail.size() }, before, cause);
        if (outcome != Outcome::Ok)
            return outcome;
        tail.prepend(before);
    }
    tail.clear();

    std::array<int, 4> box {};
    for (size_t i = 0; i < box.size(); ++i) {
        box[i] = meta.leafIndex(kBoxPaths[i]);
        if (box[i] < 0)
            return unreadable(cause, QStringLiteral("it has no %1 column").arg(QLatin1String(kBoxPaths[i])));
    }
    std::vector<int> rowLeaves;
    for (const WantedColumn &column : wantedColumns()) {
        for (const int leaf : meta.leavesUnder(column.path)) {
            const std::vector<std::string> &parts = meta.leaves[size_t(leaf)].pathParts;
            if (column.only.isEmpty()
                || column.only.contains(QString::fromStdString(parts.back())))
                rowLeaves.push_back(leaf);
        }
    }
    // Other row columns may be missing; their fields then stay empty in the place.
    if (meta.leafIndex("id") < 0 || meta.leavesUnder("names.primary").empty())
        return unreadable(cause, QStringLiteral("it has no id or names.primary column"));
    // The bbox is read with the row as well, since overturePosition falls back on it when the
    // geometry gives no point.
    std::vector<int> allLeaves = rowLeaves;
    allLeaves.insert(allLeaves.end(), box.begin(), box.end());

    // A row group whose statistics keep every place out of the area is never read.
    const auto bound = [](const parquet::ColumnChunk &chunk, bool min) {
        const parquet::Statistics &s = chunk.statistics;
        // Without statistics the bound is infinite on its side, so that side rules nothing out.
        if (!s.hasMinMax)
            return min ? -std::numeric_limits<double>::infinity()
                       : std::numeric_limits<double>::infinity();
        return (min ? s.min : s.max).number(min ? -INFINITY : INFINITY);
    };
    std::vector<int> groups;
    for (size_t g = 0; g < meta.rowGroups.size(); ++g) {
        const parquet::RowGroup &group = meta.rowGroups[g];
        // Columns are looked up by leaf index, which holds only when a group has one column for
        // each leaf; other groups are passed over.
        if (group.numRows <= 0 || group.columns.size() != meta.leaves.size())
            continue;
        const double xmin = bound(group.columns[size_t(box[XMin])], true);
        const double xmax = bound(group.columns[size_t(box[XMax])], false);
        const double ymin = bound(group.columns[size_t(box[YMin])], true);
        const double ymax = bound(group.columns[size_t(box[YMax])], false);
        // The lowest xmin and ymin and the highest xmax and ymax span the whole group: with xmax
        // at most 9.5 and an area from 13 to 14, nothing in it is read.
        if (area.meets(xmin, xmax, ymin, ymax))
            groups.push_back(int(g));
    }

    // The page indexes of those groups sit together before the footer: one joined read.
    QList<ByteSpan> indexSpans;
    for (const int g : groups) {
        // Offset indexes are wanted for each leaf, to find the pages of chosen rows; column
        // indexes hold page bounds, and only the bbox ones are compared.
        for (const int leaf : allLeaves) {
            const parquet::ColumnChunk &chunk = meta.rowGroups[size_t(g)].columns[size_t(leaf)];
            if (chunk.offsetIndexOffset && chunk.offsetIndexLength > 0)
                indexSpans.append({ *chunk.offsetIndexOffset, chunk.offsetIndexLength });
            if (chunk.columnIndexOffset && chunk.columnIndexLength > 0
                && std::find(box.begin(), box.end(), leaf) != box.end())
                indexSpans.append({ *chunk.columnIndexOffset, chunk.columnIndexLength });
        }
    }
    // fetch takes spans as they are, so they are tested against the file's size here.
    for (const ByteSpan &span : std::as_const(indexSpans)) {
        if (span.offset < 0 || span.end() > file.size())
            return unreadable(cause, QStringLiteral("its page index lies outside the file"));
    }
    outcome = file.fetch(indexSpans, cause);
    if (outcome != Outcome::Ok)
        return outcome;
    // Kept apart from the column bytes, which are let go after each row group.
    std::map<std::pair<std::int64_t, std::int64_t>, QByteArray> indexes;
    // Served from memory after the fetch above. Offset and length together form the key, the same
    // pair the lookup below makes from the column chunk.
    for (const ByteSpan &span : std::as_const(indexSpans)) {
        QByteArray bytes;
        outcome = file.read(span, bytes, cause);
        if (outcome != Outcome::Ok)
            return outcome;
        indexes[{ span.offset, span.length }] = std::move(bytes);
    }
    file.release();
    const auto indexBytes = [&indexes](std::int64_t offset, std::int32_t length, QByteArray &bytes) {
        const auto it = indexes.find({ offset, std::int64_t(length) });
        if (it == indexes.end())
            return false;
        bytes = it->second;
        return true;
    };

    const parquet::Value east = doubleValue(area.box.east);
    const parquet::Value west = doubleValue(area.box.west);
    const parquet::Value north = doubleValue(area.box.north);
    const parquet::Value south = doubleValue(area.box.south);
    const parquet::Value none;
    for (const int g : groups) {
        const parquet::RowGroup &group = meta.rowGroups[size_t(g)];
        // The offset index of every leaf read, where the file has one.
        std::map<int, parquet::OffsetIndex> offsetIndexes;
        std::vector<parquet::RowRange> rows { { 0, group.numRows } };
        // One leaf without a usable offset index turns the indexes off for the whole row group:
        // rows keeps all its rows, and the reads below are planned without page positions.
        bool indexed = true;
        for (const int leaf : allLeaves) {
            const parquet::ColumnChunk &chunk = group.columns[size_t(leaf)];
            QByteArray bytes;
            QString error;
            parquet::OffsetIndex index;
            if (!chunk.offsetIndexOffset || chunk.offsetIndexLength <= 0
                || !indexBytes(*chunk.offsetIndexOffset, chunk.offsetIndexLength, bytes)
                || !parquet::parseOffsetIndex(bytes, index, error)) {
                indexed = false;
                continue;
            }
            offsetIndexes.emplace(leaf, std::move(index));
        }
        // Pages whose bbox bounds keep every place out of the area are passed over.
        for (size_t side = 0; side < box.size() && indexed; ++side) {
            const int leaf = box[side];
            const parquet::ColumnChunk &chunk = group.columns[size_t(leaf)];
            QByteArray bytes;
            QString error;
            parquet::ColumnIndex columnIndex;
            if (!chunk.columnIndexOffset || chunk.columnIndexLength <= 0
                || !indexBytes(*chunk.columnIndexOffset, chunk.columnIndexLength, bytes)
                || !parquet::parseColumnIndex(bytes, meta.leafNode(leaf), columnIndex, error))
                continue;
            const bool low = side == XMin || side == YMin;
            const parquet::Value &limit = side == XMin ? east
                : side == XMax                         ? west
                : side == YMin                         ? north
                                                       : south;
            rows = parquet::intersectRows(rows,
                parquet::rowsOfMatchingPages(columnIndex, offsetIndexes.at(leaf), group.numRows,
                    meta.leafNode(leaf), low ? none : limit, low ? limit : none));
        }
        if (rows.empty())
            continue;
        // The leaves' pages that hold the rows, fetched and decoded.
        QString error;
        const auto readRows = [&](const std::vector<int> &leaves,
                                  const std::vector<parquet::RowRange> &wanted,
                                  parquet::DecodedRows &decoded) {
            // Either one index for each leaf, in the order of leaves, or an empty list when the
            // group's indexes are not used. The pointers lead into offsetIndexes, which lives as
            // long as this group's turn of the loop.
            std::vector<const parquet::OffsetIndex *> indexes;
            if (indexed) {
                for (const int leaf : leaves)
                    indexes.push_back(&offsetIndexes.at(leaf));
            }
            parquet::ReadPlan plan;
            if (!parquet::planRead(meta, file.size(), g, leaves, wanted, indexes, plan, error))
                return unreadable(cause, error);
            // Asks only for what is not yet held, so the second call reuses the bbox bytes of the
            // first wherever the same pages are needed.
            const Outcome fetched = file.fetch(spansOf(plan.ranges()), cause);
            if (fetched != Outcome::Ok)
                return fetched;
            if (!parquet::decodeRows(meta, plan, file.held(), decoded, error))
                return unreadable(cause, error);
            return Outcome::Ok;
        };

        // First the bbox alone, to find the rows that meet the area...
        std::vector<int> boxLeaves(box.begin(), box.end());
        // A sorted copy: box itself keeps its XMin to YMax order, by which the values are looked
        // up.
        std::sort(boxLeaves.begin(), boxLeaves.end());
        parquet::DecodedRows boxes;
        outcome = readRows(boxLeaves, rows, boxes);
        if (outcome != Outcome::Ok)
            return outcome;
        std::vector<std::int64_t> meeting;
        for (std::int64_t i = 0; i < boxes.size(); ++i) {
            // A missing value becomes NaN, which meets takes as possibly inside, so a place
            // without a bbox is still read and can be judged by its geometry.
            const double xmin = boxes.number(box[XMin], i).value_or(NAN);
            const double xmax = boxes.number(box[XMax], i).value_or(NAN);
            const double ymin = boxes.number(box[YMin], i).value_or(NAN);
            const double ymax = boxes.number(box[YMax], i).value_or(NAN);
            // i counts the decoded rows; rowNumber gives the row's place in the row group, which
            // the second read needs. When pages holding rows 0-999 were passed over, i = 0 may be
            // row 1000.
            if (area.meets(xmin, xmax, ymin, ymax))
                meeting.push_back(boxes.rowNumber(i));
        }
        if (meeting.empty()) {
            file.release();
            continue;
        }

        // ...then the rest of those rows only.
        std::vector<int> leaves = allLeaves;
        std::sort(leaves.begin(), leaves.end());
        leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
        parquet::DecodedRows decoded;
        outcome = readRows(leaves, rangesOf(meeting), decoded);
        if (outcome != Outcome::Ok)
            return outcome;
        for (std::int64_t i = 0; i < decoded.size(); ++i) {
            parquet::Value record;
            if (!decoded.assemble(i, record, error))
                return unreadable(cause, error);
            // A candidate only: its box meets the area's box, but the point may lie in a corner
            // outside the circle. overturePlaceWanted makes the exact test.
            found(placeOf(record));
        }
        // Lets go of this group's bytes before the next, so memory does not grow with the number
        // of groups met.
        file.release();
    }
    return Outcome::Ok;
}
