/*
 * Turns a choice of columns and rows into byte ranges to fetch, and the fetched bytes back into
 * nested records. Page statistics give row ranges through rowsOfMatchingPages, which intersectRows
 * combines across columns; planRead checks the choice against the footer and lists the bytes for
 * each column chunk. Once the caller has those bytes, decodeRows decodes the plan's chunks and
 * gives each column a list of steps from the schema root to its leaf. The assembling methods then
 * replay a row's repetition and definition levels along those steps, one leaf after another into
 * the same record. Row ranges are half-open throughout, and DecodedRows points into the
 * FileMetaData it was decoded with, so the metadata must outlive it and stay in place.
 */
#include "parquet/ParquetReader.h"

#include "parquet/ColumnData.h"

#include <algorithm>
#include <limits>

namespace parquet {

namespace {

// Sorts the ranges, drops empty ones and joins those that overlap or touch: [5,10), [0,5), [8,12)
// become the single range [0,12). The result is sorted and disjoint, with a gap between
// neighbours, which is the form intersectRows needs.
std::vector<RowRange> normalized(std::vector<RowRange> rows)
{
    std::sort(rows.begin(), rows.end(),
              [](const RowRange &a, const RowRange &b) { return a.begin < b.begin; });
    std::vector<RowRange> joined;
    for (const RowRange &r : rows) {
        if (r.end <= r.begin)
            continue;
        // The max matters when a range lies wholly inside the one before it: [0,10) then [2,4)
        // must still end at 10.
        if (!joined.empty() && r.begin <= joined.back().end)
            joined.back().end = std::max(joined.back().end, r.end);
        else
            joined.push_back(r);
    }
    return joined;
}

} // namespace

// Gives the rows of the pages that may hold a value between low and high, both inclusive. A null
// bound leaves that side open. Pages are only ruled out, so a kept page can still hold rows that
// do not match.
std::vector<RowRange> rowsOfMatchingPages(const ColumnIndex &columnIndex,
                                          const OffsetIndex &offsetIndex, std::int64_t numRows,
                                          const SchemaNode &leaf, const Value &low,
                                          const Value &high)
{
    std::vector<RowRange> rows;
    const std::size_t pages = offsetIndex.pages.size();
    // When the two indexes disagree on the number of pages, their entries cannot be paired, so no
    // page is ruled out and all rows stay.
    const bool indexed = columnIndex.nullPages.size() == pages;
    for (std::size_t i = 0; i < pages; ++i) {
        const std::int64_t begin = offsetIndex.pages[i].firstRowIndex;
        // A page's end is not stored: it is the next page's first row, or the row count for the
        // last. With first rows 0, 100 and 250 in 300 rows, the pages cover [0,100), [100,250) and
        // [250,300).
        const std::int64_t end = i + 1 < pages ? offsetIndex.pages[i + 1].firstRowIndex : numRows;
        bool may = true;
        if (indexed) {
            // A page of nulls only has no bounds to compare. It is dropped even when low and high
            // are both null.
            if (columnIndex.nullPages[i]) {
                may = false;
            } else {
                const Value &min = columnIndex.minValues[i];
                const Value &max = columnIndex.maxValues[i];
                // A missing minimum or maximum proves nothing, so that side of the test is skipped
                // and the page stays.
                if (!min.isNull() && !high.isNull() && compareValues(min, high, leaf) > 0)
                    may = false;
                if (!max.isNull() && !low.isNull() && compareValues(max, low, leaf) < 0)
                    may = false;
            }
        }
        if (may)
            rows.push_back({begin, std::min(end, numRows)});
    }
    return normalized(std::move(rows));
}

// Walks both lists once, so each must be sorted and free of overlaps. For [0,10), [20,30) against
// [5,25) it gives [5,10) and [20,25).
std::vector<RowRange> intersectRows(const std::vector<RowRange> &a, const std::vector<RowRange> &b)
{
    std::vector<RowRange> out;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::int64_t begin = std::max(a[i].begin, b[j].begin);
        const std::int64_t end = std::min(a[i].end, b[j].end);
        if (begin < end)
            out.push_back({begin, end});
        // Only the range that ends first can be left behind, as the other may still meet the next
        // one. On equal ends b moves on, and a's spent range then yields nothing until it is
        // passed too.
        if (a[i].end < b[j].end)
            ++i;
        else
            ++j;
    }
    return out;
}

// Merges the ranges of all chunks into as few fetches as possible, in file order. Ranges that
// touch become one: 50 bytes at 100 and 30 bytes at 150 are fetched as 80 bytes at 100.
std::vector<ByteRange> ReadPlan::ranges() const
{
    std::vector<ByteRange> all;
    for (const ChunkPlan &chunk : chunks)
        all.insert(all.end(), chunk.ranges.begin(), chunk.ranges.end());
    std::sort(all.begin(), all.end(),
              [](const ByteRange &a, const ByteRange &b) { return a.offset < b.offset; });
    std::vector<ByteRange> joined;
    for (const ByteRange &r : all) {
        if (r.length <= 0)
            continue;
        if (!joined.empty() && r.offset <= joined.back().end())
            joined.back().length = std::max(joined.back().end(), r.end()) - joined.back().offset;
        else
            joined.push_back(r);
    }
    return joined;
}

// Fills plan for one row group. An empty rows means every row, while a list holding only empty
// ranges means none. offsetIndexes is either empty or parallel to leaves, and a null entry makes
// that column read its whole chunk. After a failure plan may be partly filled and must not be
// used.
bool planRead(const FileMetaData &meta, std::int64_t fileSize, int rowGroup,
              std::vector<int> leaves, std::vector<RowRange> rows,
              const std::vector<const OffsetIndex *> &offsetIndexes, ReadPlan &plan,
              QString &error)
{
    plan = ReadPlan();
    if (rowGroup < 0 || rowGroup >= static_cast<int>(meta.rowGroups.size())) {
        error = QStringLiteral("the file has no row group %1").arg(rowGroup);
        return false;
    }
    if (!offsetIndexes.empty() && offsetIndexes.size() != leaves.size()) {
        error = QStringLiteral("the offset indexes do not match the columns asked for");
        return false;
    }
    const RowGroup &group = meta.rowGroups[static_cast<std::size_t>(rowGroup)];
    plan.rowGroup = rowGroup;
    plan.numRows = group.numRows;
    std::vector<std::pair<int, const OffsetIndex *>> asked;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (leaves[i] < 0 || leaves[i] >= static_cast<int>(meta.leaves.size())) {
            error = QStringLiteral("the file has no column %1").arg(leaves[i]);
            return false;
        }
        // Each index is tied to its leaf before the sort below, since sorting the leaves alone
        // would break the pairing by position.
        asked.emplace_back(leaves[i], offsetIndexes.empty() ? nullptr : offsetIndexes[i]);
    }
    std::sort(asked.begin(), asked.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // A leaf asked for twice is planned once; unique only removes neighbours, so it relies on the
    // sort just before.
    asked.erase(std::unique(asked.begin(), asked.end(),
                            [](const auto &a, const auto &b) { return a.first == b.first; }),
                asked.end());
    // Ranges are checked before normalized sees them, because it would silently drop a reversed
    // range instead of reporting it.
    for (const RowRange &r : rows) {
        if (r.begin < 0 || r.end > group.numRows || r.begin > r.end) {
            error = QStringLiteral("rows %1 to %2 are not in the row group of %3 rows")
                        .arg(r.begin)
                        .arg(r.end)
                        .arg(group.numRows);
            return false;
        }
    }
    const bool allRows = rows.empty();
    plan.rows = allRows ? std::vector<RowRange>{{0, group.numRows}} : normalized(std::move(rows));
    // normalized never returns an empty range, so this only catches a request for all rows of a
    // row group without rows: {0,0} becomes no range at all.
    if (plan.rows.size() == 1 && plan.rows.front().begin == plan.rows.front().end)
        plan.rows.clear();
    for (const auto &[leaf, offsetIndex] : asked) {
        plan.leaves.push_back(leaf);
        const ColumnChunk &chunk = group.columns[static_cast<std::size_t>(leaf)];
        const QString path = QString::fromStdString(meta.leaves[static_cast<std::size_t>(leaf)].path);
        if (!chunk.filePath.empty()) {
            error = QStringLiteral("column %1 is stored in another file").arg(path);
            return false;
        }
        const std::int64_t start = chunk.start();
        // The order of these tests keeps the arithmetic in range: start is known to lie between 0
        // and fileSize before it is subtracted, and start plus length is never computed from
        // unchecked numbers.
        if (start < 0 || chunk.length() < 0 || start > fileSize || chunk.length() > fileSize - start) {
            error = QStringLiteral("column %1 lies outside the file").arg(path);
            return false;
        }
        ChunkPlan c;
        c.leaf = leaf;
        bool usePages = offsetIndex && !offsetIndex->pages.empty();
        if (usePages) {
            for (const PageLocation &page : offsetIndex->pages) {
                // Written as a subtraction so that a huge page offset plus its size cannot
                // overflow. One page outside the chunk discards the whole index, and the column
                // falls back to reading the full chunk.
                if (page.offset < start || page.compressedPageSize > start + chunk.length() - page.offset) {
                    usePages = false; // an index that does not fit its chunk is not trusted
                    break;
                }
            }
        }
        if (!usePages) {
            c.ranges.push_back({start, chunk.length()});
        } else {
            const auto &pages = offsetIndex->pages;
            // The bytes between the chunk's start and its first data page hold the dictionary
            // page. They are fetched whichever pages are wanted, as those pages may refer to it.
            if (start < pages.front().offset)
                c.ranges.push_back({start, pages.front().offset - start});
            for (std::size_t i = 0; i < pages.size(); ++i) {
                const std::int64_t begin = pages[i].firstRowIndex;
                const std::int64_t end = i + 1 < pages.size() ? pages[i + 1].firstRowIndex : group.numRows;
                // Half-open ranges overlap when each begins before the other ends. For rows
                // [120,130), the page [100,250) is wanted and the page [0,100) is not.
                const bool wanted = std::any_of(plan.rows.begin(), plan.rows.end(), [&](const RowRange &r) {
                    return r.begin < end && begin < r.end;
                });
                if (!wanted || begin >= end)
                    continue;
                c.pages.push_back(pages[i]);
                c.ranges.push_back({pages[i].offset, pages[i].compressedPageSize});
            }
            // Without this check, an index that covers none of the requested rows would give a
            // plan that fetches no data page for the column.
            if (c.pages.empty() && !plan.rows.empty()) {
                error = QStringLiteral("column %1: its page index has no page for the rows asked").arg(path);
                return false;
            }
        }
        plan.chunks.push_back(std::move(c));
    }
    return true;
}

// -------- assembly

namespace {

// Only a non-repeated group with exactly one child, itself repeated, is walked as an annotated
// list or map. A group marked List or Map with another shape is handled by its actual structure in
// stepsOf.
bool isListGroup(const SchemaNode &n, const FileMetaData &meta)
{
    return !n.isLeaf && n.repetition != Repetition::Repeated
        && (n.meaning == Meaning::List || n.meaning == Meaning::Map) && n.children.size() == 1
        && meta.nodes[static_cast<std::size_t>(n.children.front())].repetition == Repetition::Repeated;
}

// Is the repeated child of a list group the element itself (the older two-level forms)?
bool repeatedIsElement(const SchemaNode &list, const SchemaNode &repeated)
{
    // A leaf has nothing below it to be the element, and a group with several fields, or none,
    // cannot be a mere wrapper around one.
    if (repeated.isLeaf || repeated.children.size() != 1)
        return true;
    // With one child the shape is ambiguous, so the name decides. Under a list "tags", a repeated
    // group "tags_tuple" is itself a one-field struct element, while one named "list" is a wrapper
    // whose child is the element.
    return repeated.name == "array" || repeated.name == list.name + "_tuple";
}

// Turns the path from the root to a leaf into the steps assembleLeaf follows, with the levels that
// tell null, empty and present apart. For an optional list "tags" of optional strings the steps
// are the root struct, a list (present from 1, elements from 2, repetition 1) and a leaf present
// from 3. So level 0 is a null list, 1 an empty one, 2 a null element and 3 a value. Steps hold
// pointers into meta.nodes.
std::vector<Step> stepsOf(const FileMetaData &meta, int leaf)
{
    std::vector<int> chain; // root .. leaf
    for (int at = meta.leaves[static_cast<std::size_t>(leaf)].node; at >= 0;
         at = meta.nodes[static_cast<std::size_t>(at)].parent)
        chain.push_back(at);
    std::reverse(chain.begin(), chain.end());
    const auto node = [&](int i) -> const SchemaNode & { return meta.nodes[static_cast<std::size_t>(i)]; };
    // Returns the number of children when child is not among them; assembleLeaf rejects such a
    // field as out of range.
    const auto childIndex = [&](int parent, int child) {
        const auto &c = node(parent).children;
        return static_cast<int>(std::find(c.begin(), c.end(), child) - c.begin());
    };
    std::vector<Step> steps;
    const auto structStep = [&](const SchemaNode &n, int present, int child) {
        Step s{Step::Struct};
        s.presentDefinition = present;
        s.node = &n;
        s.fields = static_cast<int>(n.children.size());
        s.field = childIndex(n.index, child);
        steps.push_back(s);
    };
    // A value is there from its node's definition level up (a required node has its parent's).
    const auto present = [](const SchemaNode &n) { return n.maxDefinition; };
    std::size_t i = 0;
    // The root is always there, so its definition level is 0 and no entry can make it null.
    structStep(node(chain[0]), 0, chain.size() > 1 ? chain[1] : -1);
    i = 1;
    while (i < chain.size()) {
        const SchemaNode &n = node(chain[i]);
        if (i + 1 == chain.size() && n.repetition != Repetition::Repeated) {
            Step s{Step::Leaf};
            s.presentDefinition = n.maxDefinition;
            s.node = &n;
            steps.push_back(s);
            break;
        }
        if (isListGroup(n, meta) && i + 1 < chain.size()) {
            const SchemaNode &rep = node(chain[i + 1]);
            // A map's repeated group must hold a key and at most one value. Any other shape is
            // assembled as a plain list.
            const bool map = n.meaning == Meaning::Map && !rep.isLeaf && rep.children.size() >= 1
                && rep.children.size() <= 2;
            Step s{map ? Step::Map : Step::List};
            s.presentDefinition = present(n);
            s.elementDefinition = rep.maxDefinition;
            s.repetition = rep.maxRepetition;
            s.node = &n;
            if (map) {
                if (i + 2 >= chain.size())
                    break;
                // The field is 0 for the key and 1 for the value, by position in the repeated
                // group and not by name. The walk then goes on at that key or value node, which
                // may be nested itself.
                s.field = childIndex(rep.index, chain[i + 2]);
                steps.push_back(s);
                i += 2;
                continue;
            }
            steps.push_back(s);
            if (repeatedIsElement(n, rep)) {
                // The repeated node is the element: a leaf, or a struct always there.
                if (rep.isLeaf) {
                    Step leafStep{Step::Leaf};
                    leafStep.presentDefinition = rep.maxDefinition;
                    leafStep.node = &rep;
                    steps.push_back(leafStep);
                    break;
                }
                // The repeated group is both the list's element and a struct, so it gets a step of
                // its own. Its level equals the list's element level, so an element that exists is
                // never a null struct.
                structStep(rep, rep.maxDefinition, chain[i + 2]);
                i += 2;
                continue;
            }
            i += 2; // the element is the repeated node's one child
            continue;
        }
        if (n.repetition == Repetition::Repeated) {
            // A repeated field outside a list group: a list of required elements.
            Step s{Step::List};
            // A repeated node adds one definition level to its parent's, so one less is the level
            // at which the parent is there. Such a list can be empty but has no null of its own:
            // for a repeated field directly under the root, level 0 is an empty list and 1 an
            // element.
            s.presentDefinition = n.maxDefinition - 1;
            s.elementDefinition = n.maxDefinition;
            s.repetition = n.maxRepetition;
            s.node = &n;
            steps.push_back(s);
            if (n.isLeaf) {
                Step leafStep{Step::Leaf};
                leafStep.presentDefinition = n.maxDefinition;
                leafStep.node = &n;
                steps.push_back(leafStep);
                break;
            }
            structStep(n, n.maxDefinition, chain[i + 1]);
            i += 1;
            continue;
        }
        structStep(n, present(n), chain[i + 1]);
        ++i;
    }
    return steps;
}

} // namespace

// Defined here, where ColumnData is a complete type, because destroying the unique_ptrs in
// columns_ requires it.
DecodedRows::DecodedRows() = default;
DecodedRows::~DecodedRows() = default;
DecodedRows::DecodedRows(DecodedRows &&) noexcept = default;
DecodedRows &DecodedRows::operator=(DecodedRows &&) noexcept = default;

// Decodes each chunk of the plan into a column and attaches its steps. rows keeps a pointer to
// meta. On failure rows may hold the columns decoded so far and should be discarded.
bool decodeRows(const FileMetaData &meta, const ReadPlan &plan, const ByteMap &bytes,
                DecodedRows &rows, QString &error)
{
    rows = DecodedRows();
    rows.meta_ = &meta;
    if (plan.rowGroup < 0 || plan.rowGroup >= static_cast<int>(meta.rowGroups.size())) {
        error = QStringLiteral("the plan is for a row group the file does not have");
        return false;
    }
    std::int64_t total = 0;
    for (const RowRange &r : plan.rows)
        total += r.end - r.begin;
    if (total > kMaxChunkValues) {
        error = QStringLiteral("a row group of more than %1 rows").arg(kMaxChunkValues);
        return false;
    }
    rows.ranges_ = plan.rows;
    // Records at which decoded row each range starts, for rowNumber to search. Ranges [10,20) and
    // [50,55) give starts 0 and 10 and a size of 15.
    for (const RowRange &r : plan.rows) {
        rows.firstIndex_.push_back(rows.size_);
        rows.size_ += r.end - r.begin;
    }
    // Indexed by leaf, not by position in the plan; leaves that were not read keep a null pointer,
    // which later methods test for.
    rows.columns_.resize(meta.leaves.size());
    std::int64_t entries = 0;
    for (const ChunkPlan &chunk : plan.chunks) {
        auto column = std::make_unique<ColumnData>();
        if (!decodeChunk(meta, plan, chunk, bytes, *column, error))
            return false;
        column->steps = stepsOf(meta, chunk.leaf);
        // Every column must have the same rows, since one row number indexes all of them during
        // assembly.
        if (column->rows() != total) {
            error = QStringLiteral("column %1 has %2 of the %3 rows asked for")
                        .arg(QString::fromStdString(meta.leaves[static_cast<std::size_t>(chunk.leaf)].path))
                        .arg(column->rows())
                        .arg(total);
            return false;
        }
        // One chunk is capped; so are all of a plan's chunks together.
        entries += static_cast<std::int64_t>(column->rowLevel.back());
        // rowLevel's last entry is the column's total of level entries, so nulls and empty lists
        // count towards this cap as well as stored values.
        if (entries > 2 * kMaxChunkValues) {
            error = QStringLiteral("the columns asked for hold more than %1 values").arg(2 * kMaxChunkValues);
            return false;
        }
        rows.columns_[static_cast<std::size_t>(chunk.leaf)] = std::move(column);
    }
    return true;
}

namespace {

// Gives a null its schema node but leaves a value already built alone, so a later leaf cannot wipe
// out what an earlier one put there.
void setNull(Value &v, const SchemaNode *node)
{
    if (v.kind == Value::Kind::Null)
        v.node = node;
}

// What one record may still use. The same budget is passed to each of its leaves, so the limits
// hold for the record as a whole and not per column.
struct Budget
{
    std::int64_t bytes = kMaxAssembledBytes;
    std::int64_t values = kMaxAssembledValues;
};

// Merges row k of one leaf into record. Each level entry is followed from the root down the steps,
// creating structs and list elements where they do not exist yet and entering those an earlier
// leaf made. The caller must have checked k against the row count.
bool assembleLeaf(const ColumnData &c, std::int64_t k, Value &record, Budget &budget,
                  QString &error)
{
    const std::vector<Step> &steps = c.steps;
    const std::size_t levelBegin = c.rowLevel[static_cast<std::size_t>(k)];
    const std::size_t levelEnd = c.rowLevel[static_cast<std::size_t>(k) + 1];
    std::size_t value = c.rowValue[static_cast<std::size_t>(k)];
    const std::size_t valueEnd = c.rowValue[static_cast<std::size_t>(k) + 1];
    // The element each list on the way is at; the schema's depth bounds the steps.
    std::size_t stackIndex[256];
    std::vector<std::size_t> heapIndex;
    std::size_t *index = stackIndex;
    // Schemas with up to 256 steps avoid an allocation per leaf and row; deeper ones use the heap.
    if (steps.size() > std::size(stackIndex)) {
        heapIndex.resize(steps.size());
        index = heapIndex.data();
    }
    std::fill(index, index + steps.size(), 0);
    const auto damaged = [&] {
        error = QStringLiteral("the levels of column %1 make no record")
                    .arg(QString::fromStdString(c.leaf->name));
        return false;
    };
    const auto tooMany = [&] {
        error = QStringLiteral("a record holds more than %1 values").arg(kMaxAssembledValues);
        return false;
    };
    for (std::size_t e = levelBegin; e < levelEnd; ++e) {
        const int r = c.repetitionAt(e);
        const int d = c.definitionAt(e);
        Value *cur = &record;
        for (std::size_t si = 0; si < steps.size(); ++si) {
            const Step &s = steps[si];
            if (s.kind == Step::Leaf) {
                // A column of unknown meaning is null whatever its levels say. If they do claim a
                // value, the value cursor still moves past it, so that it keeps pace with the
                // levels.
                if (d < s.presentDefinition || c.leaf->meaning == Meaning::Unknown) {
                    setNull(*cur, s.node);
                    if (d >= s.presentDefinition)
                        ++value;
                    break;
                }
                // Nulls take no slot in the value store, so value moves only on entries that have
                // one. Running out here means the levels promise more values than the row holds.
                if (value >= valueEnd)
                    return damaged();
                cur->node = s.node;
                const ValueStore &v = c.values;
                switch (c.leaf->type) {
                case PhysicalType::Boolean:
                    cur->kind = Value::Kind::Boolean;
                    cur->boolean = v.booleans[value] != 0;
                    break;
                case PhysicalType::Int32:
                    cur->kind = Value::Kind::Int32;
                    cur->int32 = v.int32s[value];
                    break;
                case PhysicalType::Int64:
                    cur->kind = Value::Kind::Int64;
                    cur->int64 = v.int64s[value];
                    break;
                case PhysicalType::Float:
                    cur->kind = Value::Kind::Float;
                    cur->float32 = v.floats[value];
                    break;
                case PhysicalType::Double:
                    cur->kind = Value::Kind::Double;
                    cur->float64 = v.doubles[value];
                    break;
                // INT96, byte arrays and fixed-length byte arrays all end up as raw bytes.
                default: {
                    const std::string_view bytes = v.bytes[value];
                    // Charged before the copy, so an oversized value is refused without allocating
                    // memory for it.
                    budget.bytes -= static_cast<std::int64_t>(bytes.size());
                    if (budget.bytes < 0) {
                        error = QStringLiteral("a record holds more than %1 MB of text")
                                    .arg(kMaxAssembledBytes >> 20);
                        return false;
                    }
                    cur->kind = Value::Kind::Bytes;
                    cur->bytes.assign(bytes.data(), bytes.size());
                }
                }
                ++value;
                break;
            }
            if (d < s.presentDefinition) {
                setNull(*cur, s.node);
                break;
            }
            if (s.kind == Step::Struct) {
                // The first leaf to reach a struct creates all its fields as nulls; leaves
                // arriving later find it there and only fill in their own field, without paying
                // from the budget again.
                if (cur->kind != Value::Kind::Struct) {
                    if ((budget.values -= s.fields) < 0)
                        return tooMany();
                    cur->kind = Value::Kind::Struct;
                    cur->node = s.node;
                    cur->items.assign(static_cast<std::size_t>(s.fields), Value());
                }
                if (s.field >= static_cast<int>(cur->items.size()))
                    return damaged();
                cur = &cur->items[static_cast<std::size_t>(s.field)];
                continue;
            }
            const bool map = s.kind == Step::Map;
            const Value::Kind kind = map ? Value::Kind::Map : Value::Kind::List;
            // As with structs, the list made by the first leaf is reused by its siblings, which
            // fill the same elements by index.
            if (cur->kind != kind) {
                cur->kind = kind;
                cur->node = s.node;
                cur->items.clear();
            }
            if (d < s.elementDefinition)
                break; // an empty list
            std::size_t &ix = index[si];
            // A repetition level below this list's starts it afresh, an equal one moves to its
            // next element, and a higher one belongs to a list further in and changes nothing
            // here. For [[1,2],[3]] the levels 0, 2, 1 give outer and inner indexes 0/0, 0/1 and
            // 1/0.
            if (r < s.repetition)
                ix = 0;
            else if (r == s.repetition)
                ++ix;
            const std::size_t elements = map ? cur->items.size() / 2 : cur->items.size();
            // Elements appear one at a time, so an index past the next free slot is impossible in
            // valid levels. A row whose first entry already repeats is caught here: index 1 with
            // no elements.
            if (ix > elements)
                return damaged();
            if (ix == elements) {
                if ((budget.values -= map ? 2 : 1) < 0)
                    return tooMany();
                cur->items.emplace_back();
                if (map)
                    cur->items.emplace_back();
            }
            // A map keeps keys and values alternating in items, so entry 1 has its key at 2 and
            // its value at 3.
            cur = map ? &cur->items[2 * ix + static_cast<std::size_t>(s.field)] : &cur->items[ix];
        }
    }
    return true;
}

} // namespace

// Maps a decoded row to its number within the row group, or -1 when out of range. With ranges
// [10,20) and [50,55), row 12 falls in the second range, which starts at decoded row 10, and gives
// 50 + 2 = 52.
std::int64_t DecodedRows::rowNumber(std::int64_t i) const
{
    const auto at = std::upper_bound(firstIndex_.begin(), firstIndex_.end(), i) - firstIndex_.begin() - 1;
    if (at < 0 || i >= size_)
        return -1;
    return ranges_[static_cast<std::size_t>(at)].begin + (i - firstIndex_[static_cast<std::size_t>(at)]);
}

// Builds decoded row i, counted over the selected rows and not over the row group. Columns that
// were not read stay null. On failure record may be left partly filled.
bool DecodedRows::assemble(std::int64_t i, Value &record, QString &error) const
{
    record = Value();
    if (!meta_ || i < 0 || i >= size()) {
        error = QStringLiteral("no such row");
        return false;
    }
    const SchemaNode &root = meta_->root();
    // The root is built up front, so a record has all its top-level fields even when no column was
    // read.
    record.kind = Value::Kind::Struct;
    record.node = &root;
    record.items.resize(root.children.size());
    Budget budget;
    for (const auto &column : columns_)
        if (column && !assembleLeaf(*column, i, record, budget, error))
            return false;
    return true;
}

// Like assemble, but walks only the leaves under the dotted path, which saves decoding work on
// wide schemas. The levels count from the root, so a scratch record is still built from there and
// the wanted part moved out.
bool DecodedRows::assembleField(std::int64_t i, std::string_view dotted, Value &value,
                                QString &error) const
{
    value = Value();
    if (!meta_ || i < 0 || i >= size()) {
        error = QStringLiteral("no such row");
        return false;
    }
    const SchemaNode &root = meta_->root();
    Value record;
    record.kind = Value::Kind::Struct;
    record.node = &root;
    record.items.resize(root.children.size());
    Budget budget;
    for (int leaf : meta_->leavesUnder(dotted)) {
        const auto &column = columns_[static_cast<std::size_t>(leaf)];
        if (column && !assembleLeaf(*column, i, record, budget, error))
            return false;
    }
    // A path that leads to nothing in the record leaves value null and still succeeds; false is
    // kept for a bad row or damaged levels.
    if (Value *found = const_cast<Value *>(record.path(dotted)))
        value = std::move(*found);
    return true;
}

// Reads one number without building a record. It gives nothing for a null, a repeated column, a
// column that was not read or a type that is not numeric. The number is as stored, with no decimal
// scale applied.
std::optional<double> DecodedRows::number(int leaf, std::int64_t i) const
{
    if (leaf < 0 || leaf >= static_cast<int>(columns_.size()) || i < 0 || i >= size())
        return std::nullopt;
    const ColumnData *c = columns_[static_cast<std::size_t>(leaf)].get();
    // Without repetition a row has exactly one level entry, which the lookups below rely on.
    if (!c || c->maxRepetition > 0)
        return std::nullopt;
    const std::size_t k = static_cast<std::size_t>(i);
    // rowValue counts only stored values. For rows 7, null, 9 it is 0, 1, 1, 2, so the last row
    // reads slot 1 and not slot 2.
    if (c->definitionAt(c->rowLevel[k]) < c->maxDefinition || c->rowValue[k] >= c->rowValue[k + 1])
        return std::nullopt;
    const std::size_t v = c->rowValue[k];
    switch (c->leaf->type) {
    case PhysicalType::Boolean:
        return c->values.booleans[v];
    case PhysicalType::Int32:
        return c->values.int32s[v];
    case PhysicalType::Int64:
        // A double holds integers exactly only up to 2^53; larger ones are rounded.
        return static_cast<double>(c->values.int64s[v]);
    case PhysicalType::Float:
        return c->values.floats[v];
    case PhysicalType::Double:
        return c->values.doubles[v];
    default:
        return std::nullopt;
    }
}

} // namespace parquet
