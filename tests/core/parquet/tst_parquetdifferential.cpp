// Reads files that DuckDB and the Rust Arrow writer (parquet-wasm) wrote and compares every value
// of every column with DuckDB's own reading of the same file (made by
// tests/fixtures/parquet/make-fixtures.sh into QUORVEX_PARQUET_FIXTURES).
#include "parquet/ParquetReader.h"

#include <QFile>
#include <QTest>

#include <charconv>
#include <cstring>

using namespace parquet;

namespace {

void hex(std::string_view bytes, std::string &out)
{
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

template<typename T> void bitsHex(T value, std::string &out)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    std::string big;
    for (std::size_t i = sizeof(T); i-- > 0;)
        big += static_cast<char>(raw[i]);
    hex(big, out);
}

template<typename T> void number(T value, std::string &out)
{
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// A big-endian two's complement integer of up to 16 bytes, in decimal.
void bigEndianDecimal(std::string_view bytes, std::string &out)
{
    Int128 v = bytes.empty() || static_cast<signed char>(bytes[0]) >= 0 ? 0 : -1;
    for (unsigned char c : bytes)
        v = static_cast<Int128>((static_cast<UInt128>(v) << 8) | c);
    const bool negative = v < 0;
    UInt128 u = negative ? -static_cast<UInt128>(v) : static_cast<UInt128>(v);
    std::string digits;
    do {
        digits += static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u);
    if (negative)
        out += '-';
    out.append(digits.rbegin(), digits.rend());
}

// The canonical text of read-with-duckdb.mjs.
void canonical(const Value &v, std::string &out)
{
    using K = Value::Kind;
    const SchemaNode *node = v.node;
    const bool isUnsigned = node && node->meaning == Meaning::Integer && !node->intSigned;
    const bool isDecimal = node && node->meaning == Meaning::Decimal;
    switch (v.kind) {
    case K::Null:
        out += "null";
        return;
    case K::Boolean:
        out += v.boolean ? "true" : "false";
        return;
    case K::Int32:
        if (isDecimal)
            out += "n:";
        if (isUnsigned)
            number(static_cast<std::uint32_t>(v.int32), out);
        else if (node && node->meaning == Meaning::TimeMillis)
            number(static_cast<std::int64_t>(v.int32) * 1000, out);
        else
            number(v.int32, out);
        return;
    case K::Int64:
        if (isDecimal)
            out += "n:";
        if (isUnsigned)
            number(static_cast<std::uint64_t>(v.int64), out);
        else if (node && node->meaning == Meaning::TimestampMillis)
            number(v.int64 * 1000, out);
        else
            number(v.int64, out);
        return;
    case K::Float:
        out += "f:";
        bitsHex(v.float32, out);
        return;
    case K::Double:
        out += "d:";
        bitsHex(v.float64, out);
        return;
    case K::Bytes:
        if (isDecimal) {
            out += "n:";
            bigEndianDecimal(v.bytes, out);
        } else {
            out += "x:";
            hex(v.bytes, out);
        }
        return;
    case K::List:
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i)
                out += ',';
            canonical(v.items[i], out);
        }
        out += ']';
        return;
    case K::Map:
        out += '[';
        for (std::size_t i = 0; i + 1 < v.items.size(); i += 2) {
            if (i)
                out += ',';
            out += '[';
            canonical(v.items[i], out);
            out += ',';
            canonical(v.items[i + 1], out);
            out += ']';
        }
        out += ']';
        return;
    case K::Struct: {
        out += '{';
        const SchemaNode *base = node - node->index;
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            if (i)
                out += ',';
            out += '"';
            out += base[node->children[i]].name;
            out += "\":";
            canonical(v.items[i], out);
        }
        out += '}';
        return;
    }
    }
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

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

class tst_ParquetDifferential : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyValue_data();
    void everyValue();
    void pagesOfSomeRows_data() { everyValue_data(); }
    void pagesOfSomeRows();

private:
    QString folder_;
};

void tst_ParquetDifferential::initTestCase()
{
    folder_ = qEnvironmentVariable("QUORVEX_PARQUET_FIXTURES");
    QVERIFY2(!folder_.isEmpty() && QFile::exists(folder_ + u"/fixtures.txt"_qs),
             "QUORVEX_PARQUET_FIXTURES names no folder made by make-fixtures.sh");
}

void tst_ParquetDifferential::everyValue_data()
{
    QTest::addColumn<QString>("file");
    const QByteArray list = readAll(qEnvironmentVariable("QUORVEX_PARQUET_FIXTURES") + u"/fixtures.txt"_qs);
    for (const QByteArray &line : list.split('\n')) {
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
    const QList<QByteArray> expected = readAll(folder_ + u'/' + file + u".duck"_qs).split('\n');
    QVERIFY(!bytes.isEmpty());
    FileMetaData meta;
    QString error;
    QVERIFY2(readFooter(bytes, meta, error), qPrintable(error));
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
            const QByteArray want = expected.value(row);
            if (QByteArray::fromStdString(text) != want)
                QFAIL(qPrintable(u"row %1 (group %2) differs:\nours:   %3\nDuckDB: %4"_qs.arg(row).arg(g).arg(
                    QString::fromStdString(text), QString::fromUtf8(want))));
        }
    }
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
        std::vector<OffsetIndex> indexes(meta.leaves.size());
        std::vector<const OffsetIndex *> pointers;
        for (std::size_t leaf = 0; leaf < meta.leaves.size(); ++leaf) {
            const ColumnChunk &chunk = group.columns[leaf];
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
        const std::vector<RowRange> wanted{{n / 3, std::min(n, n / 3 + 7)}, {std::max<std::int64_t>(0, n - 5), n}};
        ReadPlan plan;
        QVERIFY2(planRead(meta, bytes.size(), g, allLeaves(meta), wanted, pointers, plan, error), qPrintable(error));
        std::int64_t planned = 0, whole = 0;
        for (const ByteRange &r : plan.ranges())
            planned += r.length;
        for (const ColumnChunk &chunk : group.columns)
            whole += chunk.length();
        if (file == u"places-arrow-v2-delta.parquet"_qs)
            QVERIFY2(!pointers.empty() && planned < whole / 2,
                     qPrintable(u"the page index did not narrow the read: %1 of %2 bytes"_qs.arg(planned).arg(whole)));
        DecodedRows rows;
        QVERIFY2(decodeRows(meta, plan, slices(bytes, plan.ranges()), rows, error), qPrintable(error));
        std::int64_t count = 0;
        for (const RowRange &r : plan.rows)
            count += r.end - r.begin;
        QCOMPARE(rows.size(), count);
        for (std::int64_t i = 0; i < rows.size(); ++i) {
            Value record;
            QVERIFY2(rows.assemble(i, record, error), qPrintable(error));
            std::string text;
            canonical(record, text);
            const std::int64_t row = groupStart + rows.rowNumber(i);
            QCOMPARE(QByteArray::fromStdString(text), expected.value(row));
        }
        groupStart += n;
    }
}

QTEST_GUILESS_MAIN(tst_ParquetDifferential)
#include "tst_parquetdifferential.moc"
