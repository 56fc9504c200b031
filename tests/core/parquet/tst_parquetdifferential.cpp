// Reads files that DuckDB and the Rust Arrow writer (parquet-wasm) wrote and compares every value
// of every column with DuckDB's own reading of the same file (made by
// tests/fixtures/parquet/make-fixtures.sh into QUORVEX_PARQUET_FIXTURES).
#include "core/parquet/ParquetCanonical.h"
#include "parquet/ParquetReader.h"

#include <QFile>
#include <QTest>


using namespace parquet;

namespace {

// A file that cannot be opened gives the same empty array as an empty one; everyValue checks for
// that.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Gives the decoder only the ranges that were planned, keyed by their file offset. Bytes the plan
// forgot are then missing instead of being found by luck in the whole file.
ByteMap slices(const QByteArray &file, const std::vector<ByteRange> &ranges)
{
    ByteMap map;
    for (const ByteRange &r : ranges)
        map[r.offset] = file.mid(r.offset, r.length);
    return map;
}

bool readFooter(const QByteArray &file, FileMetaData &meta, QString &error)
{
    // A first tail too short for any footer: the reader asks for what it needs.
    std::int64_t need = 0;
    FooterResult result = parseFooter(QByteArrayView(file).last(16), file.size(), meta, need, error);
    // There is one retry only, so the first answer must already name enough bytes. The file must
    // have at least 16 bytes, as last() cannot take more than there are.
    if (result == FooterResult::NeedMore)
        result = parseFooter(QByteArrayView(file).last(need), file.size(), meta, need, error);
    return result == FooterResult::Parsed;
}

std::vector<int> allLeaves(const FileMetaData &meta)
{
    std::vector<int> leaves(meta.leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i)
        leaves[i] = static_cast<int>(i);
    return leaves;
}

} // namespace

// The three tests share one table with a row for each fixture file. The first two hold the reader
// against DuckDB's printed lines, the third holds the file's statistics against the values the
// reader itself produced.
class tst_ParquetDifferential : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyValue_data();
    void everyValue();
    void pagesOfSomeRows_data() { everyValue_data(); }
    void pagesOfSomeRows();
    void statisticsHoldTheValues_data() { everyValue_data(); }
    void statisticsHoldTheValues();

private:
    QString folder_;
};

void tst_ParquetDifferential::initTestCase()
{
    // When initTestCase fails, Qt Test runs none of the tests, so missing fixtures cannot look
    // like a pass.
    folder_ = qEnvironmentVariable("QUORVEX_PARQUET_FIXTURES");
    QVERIFY2(!folder_.isEmpty() && QFile::exists(folder_ + u"/fixtures.txt"_qs),
             "QUORVEX_PARQUET_FIXTURES names no folder made by make-fixtures.sh");
}

void tst_ParquetDifferential::everyValue_data()
{
    QTest::addColumn<QString>("file");
    const QByteArray list = readAll(qEnvironmentVariable("QUORVEX_PARQUET_FIXTURES") + u"/fixtures.txt"_qs);
    for (const QByteArray &line : list.split('\n')) {
        // The file name ends at the first space and the rest of the line is ignored. The empty
        // piece after the last newline is dropped below.
        const QByteArray name = line.split(' ').value(0);
        if (!name.isEmpty())
            QTest::newRow(name.constData()) << QString::fromUtf8(name);
    }
}

// Every row group whole, every column, against every line DuckDB printed.
void tst_ParquetDifferential::everyValue()
{
    QFETCH(QString, file);
    const QByteArray bytes = readAll(folder_ + u'/' + file);
    // One line per record through all row groups, which is why row below runs on from group to
    // group.
    const QList<QByteArray> expected = readAll(folder_ + u'/' + file + u".duck"_qs).split('\n');
    QVERIFY(!bytes.isEmpty());
    FileMetaData meta;
    QString error;
    QVERIFY2(readFooter(bytes, meta, error), qPrintable(error));
    // With a single row group, a mistake in carrying row numbers from one group to the next would
    // not show.
    QVERIFY(meta.rowGroups.size() > 1);
    std::int64_t row = 0;
    for (int g = 0; g < static_cast<int>(meta.rowGroups.size()); ++g) {
        ReadPlan plan;
        QVERIFY2(planRead(meta, bytes.size(), g, allLeaves(meta), {}, {}, plan, error), qPrintable(error));
        DecodedRows rows;
        QVERIFY2(decodeRows(meta, plan, slices(bytes, plan.ranges()), rows, error), qPrintable(error));
        QCOMPARE(rows.size(), meta.rowGroups[g].numRows);
        for (std::int64_t i = 0; i < rows.size(); ++i, ++row) {
            Value record;
            QVERIFY2(rows.assemble(i, record, error), qPrintable(error));
            std::string text;
            canonical(record, text);
            // Past the last line value() gives an empty array, so too few lines show up as a
            // difference, not a crash.
            const QByteArray want = expected.value(row);
            if (QByteArray::fromStdString(text) != want)
                QFAIL(qPrintable(u"row %1 (group %2) differs:\nours:   %3\nDuckDB: %4"_qs.arg(row).arg(g).arg(
                    QString::fromStdString(text), QString::fromUtf8(want))));
        }
    }
    // Both sides must be used up together: the groups add up to the footer's row count, and DuckDB
    // has nothing left but the empty piece after its last newline.
    QCOMPARE(row, meta.numRows);
    QVERIFY(expected.value(row).isEmpty());
}

// Two short runs of rows of each row group, through the page index where the file has one: only
// the pages that hold them are read, and their values are DuckDB's.
void tst_ParquetDifferential::pagesOfSomeRows()
{
    QFETCH(QString, file);
    const QByteArray bytes = readAll(folder_ + u'/' + file);
    const QList<QByteArray> expected = readAll(folder_ + u'/' + file + u".duck"_qs).split('\n');
    FileMetaData meta;
    QString error;
    QVERIFY2(readFooter(bytes, meta, error), qPrintable(error));
    std::int64_t groupStart = 0;
    for (int g = 0; g < static_cast<int>(meta.rowGroups.size()); ++g) {
        const RowGroup &group = meta.rowGroups[g];
        // Sized before the loop because pointers refers to its elements, and growing it would
        // leave them dangling.
        std::vector<OffsetIndex> indexes(meta.leaves.size());
        std::vector<const OffsetIndex *> pointers;
        for (std::size_t leaf = 0; leaf < meta.leaves.size(); ++leaf) {
            const ColumnChunk &chunk = group.columns[leaf];
            // One chunk without an offset index drops them all: the plan gets an index for every
            // leaf or none.
            if (!chunk.offsetIndexOffset) {
                pointers.clear();
                break;
            }
            QVERIFY2(parseOffsetIndex(QByteArrayView(bytes).sliced(*chunk.offsetIndexOffset, chunk.offsetIndexLength),
                                      indexes[leaf], error),
                     qPrintable(error));
            pointers.push_back(&indexes[leaf]);
        }
        const std::int64_t n = group.numRows;
        // Seven rows from a third of the way in and the last five, both cut to the group: 100 rows
        // give [33, 40) and [95, 100). In a small group they overlap: 9 rows give [3, 9) and [4,
        // 9).
        const std::vector<RowRange> wanted{{n / 3, std::min(n, n / 3 + 7)}, {std::max<std::int64_t>(0, n - 5), n}};
        ReadPlan plan;
        QVERIFY2(planRead(meta, bytes.size(), g, allLeaves(meta), wanted, pointers, plan, error), qPrintable(error));
        std::int64_t planned = 0, whole = 0;
        for (const ByteRange &r : plan.ranges())
            planned += r.length;
        for (const ColumnChunk &chunk : group.columns)
            whole += chunk.length();
        // Only this fixture has to prove that the index saves reading, with less than half of the
        // group's chunk bytes planned. For the others a read of whole chunks is accepted too, and
        // just the values count.
        if (file == u"places-arrow-v2-delta.parquet"_qs)
            QVERIFY2(!pointers.empty() && planned < whole / 2,
                     qPrintable(u"the page index did not narrow the read: %1 of %2 bytes"_qs.arg(planned).arg(whole)));
        DecodedRows rows;
        QVERIFY2(decodeRows(meta, plan, slices(bytes, plan.ranges()), rows, error), qPrintable(error));
        // Counts the rows of the plan, not the wanted ones, whose two ranges can overlap.
        std::int64_t count = 0;
        for (const RowRange &r : plan.rows)
            count += r.end - r.begin;
        QCOMPARE(rows.size(), count);
        for (std::int64_t i = 0; i < rows.size(); ++i) {
            Value record;
            QVERIFY2(rows.assemble(i, record, error), qPrintable(error));
            std::string text;
            canonical(record, text);
            // rowNumber() is the row within its group; adding the rows of the earlier groups gives
            // the line in DuckDB's output.
            const std::int64_t row = groupStart + rows.rowNumber(i);
            QCOMPARE(QByteArray::fromStdString(text), expected.value(row));
        }
        groupStart += n;
    }
}

// The typed statistics of every chunk and of every page of the page index bound the values read:
// a wrong type, byte order or older-statistics rule shows here. A flat leaf's number() is its
// value in the record, and a group's assembleField() is the record's field.
void tst_ParquetDifferential::statisticsHoldTheValues()
{
    QFETCH(QString, file);
    const QByteArray bytes = readAll(folder_ + u'/' + file);
    FileMetaData meta;
    QString error;
    QVERIFY2(readFooter(bytes, meta, error), qPrintable(error));
    // Counted so that the test cannot pass without having compared anything.
    int checkedChunks = 0, checkedPages = 0;
    for (int g = 0; g < static_cast<int>(meta.rowGroups.size()); ++g) {
        const RowGroup &group = meta.rowGroups[g];
        ReadPlan plan;
        QVERIFY2(planRead(meta, bytes.size(), g, allLeaves(meta), {}, {}, plan, error), qPrintable(error));
        DecodedRows rows;
        QVERIFY2(decodeRows(meta, plan, slices(bytes, plan.ranges()), rows, error), qPrintable(error));
        // Assembled once and kept for the whole group, since values below points into these
        // records.
        std::vector<Value> records(static_cast<std::size_t>(rows.size()));
        for (std::int64_t i = 0; i < rows.size(); ++i)
            QVERIFY(rows.assemble(i, records[i], error));
        for (std::size_t leaf = 0; leaf < meta.leaves.size(); ++leaf) {
            const SchemaNode &node = meta.leafNode(static_cast<int>(leaf));
            // A repeated leaf can have several values in a row, so there is no single one to
            // compare with number().
            if (node.maxRepetition > 0 || node.meaning == Meaning::Decimal)
                continue;
            const std::string &path = meta.leaves[leaf].path;
            const ColumnChunk &chunk = group.columns[leaf];
            // Stands for a leaf that a null struct hides; static, so the pointers to it stay
            // valid.
            static const Value null;
            std::vector<const Value *> values;
            for (const Value &record : records) {
                const Value *v = record.path(path); // none under a null struct
                if (!v)
                    v = &null;
                values.push_back(v);
                // The group was read whole, so a record's position in the vector is also its row
                // number.
                const std::optional<double> n = rows.number(static_cast<int>(leaf), &record - records.data());
                if (v->isNull() || v->kind == Value::Kind::Bytes)
                    QVERIFY(!n);
                else
                    QCOMPARE(*n, v->number());
            }
            // Bounds say nothing about nulls. Other values are compared in the order that belongs
            // to the node, so a string or an unsigned integer is not judged by a signed
            // comparison.
            const auto within = [&](const Value &v, const Value &min, const Value &max) {
                return v.isNull() || (compareValues(min, v, node) <= 0 && compareValues(v, max, node) <= 0);
            };
            if (chunk.statistics.hasMinMax) {
                ++checkedChunks;
                for (const Value *v : values)
                    QVERIFY2(within(*v, chunk.statistics.min, chunk.statistics.max), path.c_str());
            }
            // The bounds of the pages are in one index and their rows in the other, so a page can
            // be checked only with both.
            if (!chunk.columnIndexOffset || !chunk.offsetIndexOffset)
                continue;
            ColumnIndex columnIndex;
            OffsetIndex offsetIndex;
            QVERIFY2(parseColumnIndex(QByteArrayView(bytes).sliced(*chunk.columnIndexOffset, chunk.columnIndexLength),
                                      node, columnIndex, error), qPrintable(error));
            QVERIFY2(parseOffsetIndex(QByteArrayView(bytes).sliced(*chunk.offsetIndexOffset, chunk.offsetIndexLength),
                                      offsetIndex, error), qPrintable(error));
            QCOMPARE(columnIndex.nullPages.size(), offsetIndex.pages.size());
            for (std::size_t page = 0; page < offsetIndex.pages.size(); ++page) {
                // A page ends where the next one begins, and the last ends with the group: first
                // rows 0 and 1000 in a group of 1500 give [0, 1000) and [1000, 1500).
                const std::int64_t begin = offsetIndex.pages[page].firstRowIndex;
                const std::int64_t end = page + 1 < offsetIndex.pages.size() ? offsetIndex.pages[page + 1].firstRowIndex
                                                                              : group.numRows;
                for (std::int64_t r = begin; r < end; ++r) {
                    // A page of nulls has no minimum or maximum to compare with, so its rows must
                    // all be null.
                    if (columnIndex.nullPages[page])
                        QVERIFY(values[r]->isNull());
                    else
                        QVERIFY2(within(*values[r], columnIndex.minValues[page], columnIndex.maxValues[page]), path.c_str());
                }
                ++checkedPages;
            }
        }
        // A file without one of these groups has no leaves under that name and skips it. Every
        // 97th row is taken as a sample, and the field assembled alone must read like the same
        // field of the whole record.
        for (const char *group : {"bbox", "names", "categories"}) {
            if (meta.leavesUnder(group).empty())
                continue;
            for (std::int64_t i = 0; i < rows.size(); i += 97) {
                Value field;
                QVERIFY(rows.assembleField(i, group, field, error));
                QCOMPARE(canonical(field), canonical(*records[i].field(group)));
            }
        }
    }
    // Some chunk of each file must have had bounds; page bounds are demanded only of the files
    // named places-arrow.
    QVERIFY(checkedChunks > 0);
    if (file.startsWith(u"places-arrow"_qs))
        QVERIFY(checkedPages > 0);
}

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ParquetDifferential)
#include "tst_parquetdifferential.moc"
