// What the independent writers of the fixtures never emit (the older list forms, INT96, BIT_PACKED
// levels, PLAIN_DICTIONARY pages), damaged and hostile files, and the encodings on the examples of
// the format's own description.
#include "core/parquet/ParquetBuilder.h"
#include "core/parquet/ParquetCanonical.h"
#include "parquet/Encodings.h"
#include "parquet/ParquetReader.h"

#include <QTest>

using namespace parquet;
namespace pb = parquetbuild;

namespace {

// Reads the whole file the way the directory does: footer, plan, decode, assemble.
bool readRecords(const QByteArray &file, QStringList &records, QString &error)
{
    FileMetaData meta;
    std::int64_t need = 0;
    // The last 8 bytes hold the footer's length and the closing magic. Both tails are cut to the
    // file's size, as last() cannot take more than there is and a damaged length may ask for it.
    FooterResult r = parseFooter(QByteArrayView(file).last(std::min<qsizetype>(file.size(), 8)),
                                 file.size(), meta, need, error);
    if (r == FooterResult::NeedMore)
        r = parseFooter(QByteArrayView(file).last(std::min<std::int64_t>(need, file.size())), file.size(),
                        meta, need, error);
    if (r != FooterResult::Parsed) {
        // Being asked again after the requested bytes were given counts as a failure with a
        // message of its own.
        if (r == FooterResult::NeedMore)
            error = QStringLiteral("asked twice for more bytes");
        return false;
    }
    std::vector<int> leaves;
    for (std::size_t i = 0; i < meta.leaves.size(); ++i)
        leaves.push_back(static_cast<int>(i));
    for (int g = 0; g < static_cast<int>(meta.rowGroups.size()); ++g) {
        ReadPlan plan;
        if (!planRead(meta, file.size(), g, leaves, {}, {}, plan, error))
            return false;
        // One piece from offset 0 covers whatever range inside the file the plan names, so these
        // tests are about decoding and not about which bytes are fetched.
        ByteMap bytes{{0, file}};
        DecodedRows rows;
        if (!decodeRows(meta, plan, bytes, rows, error))
            return false;
        for (std::int64_t i = 0; i < rows.size(); ++i) {
            Value record;
            // On failure the records read so far stay in the list.
            if (!rows.assemble(i, record, error))
                return false;
            records << QString::fromStdString(canonical(record));
        }
    }
    return true;
}

// With children the root is a group, so its type 0 is not written, and the repetition of -1 leaves
// that field out too.
pb::Column root(int children)
{
    return {"schema", 0, -1, children};
}

// optional group a (LIST) { repeated int32 element; }  rows: [1, 2], null, []
QByteArray twoLevelList(const std::string &defLevels = pb::levels({2, 2, 0, 1}, 2),
                        const std::string &extraFooterFields = {})
{
    // Four level entries make three rows: repetition level 0 starts a row and 1 continues it.
    // Definition level 2 is an element, 1 an empty list and 0 a null list, so 2, 2, 0, 1 reads as
    // [1, 2], null, []. Only the two entries at level 2 have a stored value.
    pb::Page page;
    page.numValues = 4;
    page.body = pb::levels({0, 1, 0, 0}, 1) + defLevels + pb::int32s({1, 2});
    return pb::file({root(1), {"a", 0, 1, 1, 3}, {"element", 1, 2}}, {{{page}}}, 3, extraFooterFields);
}

// The outermost struct gets the id asked for and each inner one id 1. All are closed again, so the
// bytes are well formed and only their depth is unusual.
std::string repeatedStruct(int id, int depth)
{
    pb::Thrift t;
    for (int i = 0; i < depth; ++i)
        t.beginStruct(i == 0 ? id : 1);
    for (int i = 0; i < depth; ++i)
        t.endStruct();
    return t.out;
}

} // namespace

// The first two tests are tables of built files that go through readRecords, one expecting records
// and the other a message. The footer and statistics tests look at the parsed metadata, and the
// last two call the decoders directly on literal bytes.
class tst_ParquetReader : public QObject
{
    Q_OBJECT

private slots:
    void formsTheWritersDoNotEmit_data();
    void formsTheWritersDoNotEmit();
    void damagedAndHostileFiles_data();
    void damagedAndHostileFiles();
    void unknownFootersFieldsAreSkipped();
    void footerAsksForTheBytesItNeeds();
    void statisticsOfEitherGeneration_data();
    void statisticsOfEitherGeneration();
    void hybridAndLegacyBitPacking();
    void deltaBinaryPacked();
};

void tst_ParquetReader::formsTheWritersDoNotEmit_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("records");

    QTest::newRow("two-level list of a repeated leaf")
        << twoLevelList() << QStringList{uR"({"a":[1,2]})"_qs, uR"({"a":null})"_qs, uR"({"a":[]})"_qs};

    {
        // optional group a (LIST) { repeated group array { required binary str (UTF8); } }
        pb::Page page;
        // Two entries that each start a row: definition level 2 is an element holding the string,
        // 1 a list that is there but empty. The 78 in the expected text is the hex of x.
        page.numValues = 2;
        page.body = pb::levels({0, 0}, 1) + pb::levels({2, 1}, 2) + pb::byteArrays({"x"});
        QTest::newRow("list whose repeated group named array is the element")
            << pb::file({root(1), {"a", 0, 1, 1, 3}, {"array", 0, 2, 1}, {"str", 6, 0, 0, 0}},
                        {{{page}}}, 2)
            << QStringList{uR"({"a":[{"str":x:78}]})"_qs, uR"({"a":[]})"_qs};
    }
    {
        // repeated int32 r;  rows: [5, 6], []
        pb::Page page;
        // Without a group around it the field cannot be null: definition level 1 is an element and
        // 0 an empty list.
        page.numValues = 3;
        page.body = pb::levels({0, 1, 0}, 1) + pb::levels({1, 1, 0}, 1) + pb::int32s({5, 6});
        QTest::newRow("repeated field outside a list group")
            << pb::file({root(1), {"r", 1, 2}}, {{{page}}}, 2)
            << QStringList{uR"({"r":[5,6]})"_qs, uR"({"r":[]})"_qs};
    }
    {
        pb::Page page;
        page.numValues = 1;
        // The column is required, so the body has no levels before the value. The explicit length
        // matters because the first byte is zero and would otherwise end the string.
        page.body = std::string("\x00\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0", 12);
        QTest::newRow("INT96 as its twelve bytes")
            << pb::file({root(1), {"t", 3, 0}}, {{{page}}}, 1)
            << QStringList{uR"({"t":x:00102030405060708090a0b0})"_qs};
    }
    {
        // A dictionary of 10 and 20; definition levels 1, 0, 1 in BIT_PACKED (most significant bit
        // first); indexes 1, 0 under the older PLAIN_DICTIONARY name.
        pb::Page dictionary;
        dictionary.type = 2;
        dictionary.numValues = 2;
        dictionary.body = pb::int32s({10, 20});
        pb::Page page;
        page.numValues = 3;
        page.encoding = 2;
        page.levelEncoding = 4;
        // a0 starts with the bits 101, the three levels, and this older form has no length before
        // it. Then come the bit width 1 and the run 03 01: one group of eight, whose lowest bits 1
        // and 0 are the indexes of the two values present, 20 and 10.
        page.body = std::string("\xa0\x01\x03\x01", 4);
        QTest::newRow("BIT_PACKED levels and PLAIN_DICTIONARY indexes")
            << pb::file({root(1), {"v", 1, 1}}, {{{dictionary, page}}}, 3)
            << QStringList{uR"({"v":20})"_qs, uR"({"v":null})"_qs, uR"({"v":10})"_qs};
    }
}

void tst_ParquetReader::formsTheWritersDoNotEmit()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, records);
    QStringList read;
    QString error;
    QVERIFY2(readRecords(file, read, error), qPrintable(error));
    QCOMPARE(read, records);
}

void tst_ParquetReader::damagedAndHostileFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    // A part of the message, not all of it: the test looks for it with contains().
    QTest::addColumn<QString>("error");

    const QByteArray good = twoLevelList();
    // Ten bytes are the closing magic, the footer's length and the last two bytes of the footer
    // itself.
    QTest::newRow("truncated") << good.left(good.size() - 10) << u"does not end in PAR1"_qs;
    QTest::newRow("no Parquet file") << QByteArray(100, 'x') << u"no Parquet file"_qs;
    // Both magics are there, but no room for a footer length between them.
    QTest::newRow("tiny") << QByteArray("PAR1PAR1") << u"too short"_qs;
    {
        QByteArray longFooter = good;
        // The four bytes before the closing magic are the footer's length, lowest byte first;
        // these make 2147483647.
        longFooter.replace(longFooter.size() - 8, 4, QByteArray("\xff\xff\xff\x7f", 4));
        QTest::newRow("footer longer than the file") << longFooter << u"footer is longer than the file"_qs;
    }
    {
        QByteArray cut = good;
        cut.remove(4, 20); // the footer's offsets now point past the pages
        QTest::newRow("pages cut out") << cut << u"column a.element"_qs;
    }
    // Two bits can hold a 3 although the column's levels end at 2, so the bit width alone does not
    // rule it out.
    QTest::newRow("levels past the column's maximum")
        << twoLevelList(pb::levels({2, 3, 0, 1}, 2)) << u"level 3 where the column's largest is 2"_qs;
    {
        pb::Page page;
        page.numValues = 1;
        page.body = pb::int32s({1});
        // Only the header's claim changes; the body is still four bytes.
        page.uncompressedSize = 0x7fffffff;
        QTest::newRow("page header claiming gigabytes")
            << pb::file({root(1), {"v", 1, 0}}, {{{page}}}, 1) << u"a page claims 2147483647 bytes"_qs;
    }
    {
        pb::Page page;
        page.numValues = 1;
        page.body = pb::int32s({1});
        // The chunk ends four bytes after the header, far short of the 1000 claimed.
        page.compressedSize = 1000;
        QTest::newRow("page past its chunk")
            << pb::file({root(1), {"v", 1, 0}}, {{{page}}}, 1) << u"runs past the end of its column chunk"_qs;
    }
    {
        pb::Page page;
        // Four bytes are one INT32, not a hundred.
        page.numValues = 100;
        page.body = pb::int32s({1});
        QTest::newRow("fewer values than claimed")
            << pb::file({root(1), {"v", 1, 0}}, {{{page}}}, 100) << u"fewer values than it says"_qs;
    }
    {
        // An RLE run of a billion levels in three bytes.
        pb::Page page;
        page.numValues = 1 << 30;
        page.body = std::string("\x04\x00\x00\x00\x80\x80\x80\x08\x01", 9);
        QTest::newRow("a billion values in a few bytes")
            << pb::file({root(1), {"v", 1, 1}}, {{{page}}}, 1) << u"more than 16777216 values"_qs;
    }
    {
        // One row: a list of two million copies of a dictionary's one entry, in some twenty bytes.
        const std::uint64_t n = 2'000'000;
        pb::Page dictionary;
        dictionary.type = 2;
        dictionary.numValues = 1;
        dictionary.body = pb::int32s({7});
        pb::Page page;
        page.numValues = static_cast<std::int64_t>(n);
        page.encoding = 8;
        pb::Thrift indexes;
        indexes.out += '\0'; // bit width 0
        indexes.varint(n << 1);
        // The repetition levels are one 0 and then only 1s, which makes a single row; the
        // definition levels say that each element is present. At bit width 0 the index run has no
        // value bytes and stands for index 0 throughout. Two million is below the 16777216 that
        // the case above names, so the limit on a single record has to refuse it.
        page.body = pb::rleRuns({{1, 0}, {n - 1, 1}}, 1) + pb::rleRuns({{n, 2}}, 2) + indexes.out;
        QTest::newRow("a record of millions of values")
            << pb::file({root(1), {"a", 0, 1, 1, 3}, {"element", 1, 2}}, {{{dictionary, page}}}, 1)
            << u"a record holds more than 1048576 values"_qs;
    }
    {
        pb::Page dictionary;
        dictionary.type = 2;
        dictionary.numValues = 2;
        dictionary.body = pb::int32s({10, 20});
        pb::Page page;
        page.numValues = 1;
        page.encoding = 8;
        page.body = std::string("\x03\x02\x05", 3); // width 3, an RLE run of one 5
        QTest::newRow("dictionary index past the dictionary")
            << pb::file({root(1), {"v", 1, 0}}, {{{dictionary, page}}}, 1)
            << u"entry 5 of a dictionary of 2"_qs;
    }
    {
        pb::Page page;
        page.numValues = 1;
        page.body = pb::int32s({1});
        pb::Chunk chunk{{page}, 1}; // SNAPPY, but the bytes are not
        QTest::newRow("damaged snappy page")
            << pb::file({root(1), {"v", 1, 0}}, {chunk}, 1) << u"snappy page"_qs;
    }
    // The numbers are the format's codec ids, and the names are the words expected in the message.
    for (const auto &[codec, name] : {std::pair{7, "lz4"}, {2, "gzip"}}) {
        // Ten bytes claiming 200 MB: refused before anything is allocated.
        pb::Page page;
        page.numValues = 1;
        page.body = std::string(10, '\x11');
        // Neither format can expand ten bytes to 209715200, so the two sizes alone are enough to
        // refuse the page.
        page.uncompressedSize = 200 << 20;
        pb::Chunk chunk{{page}, codec};
        QTest::newRow(qPrintable(u"%1 page claiming 200 MB"_qs.arg(QLatin1StringView(name))))
            << pb::file({root(1), {"v", 1, 0}}, {chunk}, 1)
            << u"a %1 page claims more bytes than it can hold"_qs.arg(QLatin1StringView(name));
    }
    {
        pb::Page page;
        page.numValues = 1;
        page.body = pb::int32s({1});
        pb::Chunk chunk{{page}, 3}; // LZO
        QTest::newRow("codec not read")
            << pb::file({root(1), {"v", 1, 0}}, {chunk}, 1) << u"compression this program cannot read"_qs;
    }
    {
        // Each group has one child, the element after it, so the thousand groups and the leaf form
        // a single chain. With one leaf, one chunk without pages is enough.
        std::vector<pb::Column> schema{root(1)};
        for (int i = 0; i < 1000; ++i)
            schema.push_back({"g" + std::to_string(i), 0, 1, 1});
        schema.push_back({"v", 1, 1});
        QTest::newRow("schema nesting a thousand deep")
            << pb::file(schema, {{}}, 0) << u"nests deeper than 100 levels"_qs;
    }
    // The reader does not know field 20, so the limit on depth must also hold where unknown fields
    // are skipped.
    QTest::newRow("footer nesting a thousand deep")
        << pb::file({root(1), {"v", 1, 0}}, {{}}, 0, repeatedStruct(20, 1000)) << u"nests too deep"_qs;
    {
        pb::Thrift t;
        // Only the list's header is written, with a size of 2 to the power of 40 and no elements
        // of its own behind it.
        t.list(20, 12, std::size_t(1) << 40);
        QTest::newRow("footer list claiming a trillion entries")
            << pb::file({root(1), {"v", 1, 0}}, {{}}, 0, t.out) << u"runs past the end of the metadata"_qs;
    }
    {
        pb::Thrift t;
        t.field(20, 13); // no such type
        QTest::newRow("footer field of no known type")
            << pb::file({root(1), {"v", 1, 0}}, {{}}, 0, t.out) << u"unknown type"_qs;
    }
}

void tst_ParquetReader::damagedAndHostileFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QStringList records;
    QString why;
    // Being refused is not enough: the message must name the expected cause, or a file turned down
    // for some other reason would pass.
    QVERIFY(!readRecords(file, records, why));
    QVERIFY2(why.contains(error), qPrintable(why));
}

void tst_ParquetReader::unknownFootersFieldsAreSkipped()
{
    // Fields of every type the compact protocol has, nested, where the reader knows none of them.
    pb::Thrift t;
    t.boolean(20, true);
    t.boolean(21, false);
    // An 8-bit integer is one raw byte, while the 16-bit one below is a zigzag varint like the
    // wider ones.
    t.field(22, 3), t.out += '\x7f';
    t.field(23, 4), t.zigzag(-300);
    t.i32(24, 70000);
    t.i64(25, -(std::int64_t(1) << 40));
    // A double is eight raw bytes with no length before them.
    t.field(26, 7), t.out += std::string(8, '\x01');
    t.binary(27, "opaque");
    t.list(28, 12, 2);
    // Inside a list each boolean takes a byte of its own, unlike a boolean field, whose value sits
    // in the type code.
    t.beginStructElement(), t.binary(1, "a"), t.list(2, 1, 3), t.out += "\x01\x02\x01", t.endStruct();
    t.beginStructElement(), t.endStruct();
    t.field(29, 10), t.out += '\x25', t.zigzag(1), t.zigzag(2); // set<i32> of two
    t.field(30, 11), t.varint(2), t.out += '\x81', t.varint(1), t.out += '\x01', t.varint(0), t.out += '\x00';
    t.field(31, 11), t.varint(0); // empty map
    t.beginStruct(300), t.beginStruct(1), t.i32(5, 1), t.endStruct(), t.endStruct();
    QStringList records;
    QString error;
    QVERIFY2(readRecords(twoLevelList(pb::levels({2, 2, 0, 1}, 2), t.out), records, error), qPrintable(error));
    QCOMPARE(records.size(), 3);
}

void tst_ParquetReader::footerAsksForTheBytesItNeeds()
{
    const QByteArray file = twoLevelList();
    FileMetaData meta;
    std::int64_t need = 0;
    QString error;
    QCOMPARE(parseFooter(QByteArrayView(file).last(8), file.size(), meta, need, error), FooterResult::NeedMore);
    QVERIFY(need > 8 && need < file.size());
    // need counts from the end of the file and must be exact: one byte less has to be refused
    // again, and need itself has to be enough.
    QCOMPARE(parseFooter(QByteArrayView(file).last(need - 1), file.size(), meta, need, error),
             FooterResult::NeedMore);
    QCOMPARE(parseFooter(QByteArrayView(file).last(need), file.size(), meta, need, error), FooterResult::Parsed);
    QCOMPARE(meta.leaves.size(), std::size_t(1));
    QCOMPARE(meta.leaves[0].path, std::string("a.element"));
    // The optional list group adds one definition level and the repeated element another; the
    // element also adds the one repetition level.
    QCOMPARE(meta.leafNode(0).maxDefinition, 2);
    QCOMPARE(meta.leafNode(0).maxRepetition, 1);
    QCOMPARE(meta.leavesUnder("a"), std::vector<int>{0});
}

void tst_ParquetReader::statisticsOfEitherGeneration_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("converted");
    QTest::addColumn<QByteArray>("statistics"); // the Statistics struct's fields
    QTest::addColumn<QString>("range"); // min..max as canonical texts (min < max), empty when not trusted

    // Ids are encoded as steps from 0, which fits the fresh struct that file() opens around these
    // bytes.
    const auto fields = [](std::initializer_list<std::pair<int, std::string>> values) {
        pb::Thrift t;
        for (const auto &[id, bytes] : values)
            t.binary(id, bytes);
        return QByteArray::fromStdString(t.out);
    };
    const std::string one = pb::int32s({1}), nine = pb::int32s({9}), minus = pb::int32s({-5});
    // Fields: 1 max, 2 min (the older pair, compared as signed), 5 max_value, 6 min_value.
    QTest::newRow("int32, older pair") << 1 << -1 << fields({{1, nine}, {2, minus}}) << u"-5..9"_qs;
    // The older pair would give -5..9, so the expected 1..9 shows which pair was taken.
    QTest::newRow("int32, both: the newer wins")
        << 1 << -1 << fields({{1, nine}, {2, minus}, {5, nine}, {6, one}}) << u"1..9"_qs;
    // 13 marks an unsigned 32-bit integer. A pair ordered as signed can be wrong for such a
    // column, so it is ignored even here, where 1 and 9 sort the same either way.
    QTest::newRow("uint32, older pair not trusted") << 1 << 13 << fields({{1, nine}, {2, one}}) << QString();
    // The stored bits; compareValues orders them as unsigned (1 < 4294967295).
    QTest::newRow("uint32, newer pair unsigned")
        << 1 << 13 << fields({{5, pb::int32s({-1})}, {6, one}}) << u"1..-1"_qs;
    // Signed bytes would sort those from 80 upwards before ASCII, so the older pair is no bound
    // for strings.
    QTest::newRow("string, older pair not trusted") << 6 << 0 << fields({{1, "z"}, {2, "a"}}) << QString();
    QTest::newRow("string, newer pair") << 6 << 0 << fields({{5, "z"}, {6, "a"}}) << u"x:61..x:7a"_qs;
    // Four bytes cannot be a double. The footer must still parse, just without a range.
    QTest::newRow("double of the wrong size") << 5 << -1 << fields({{5, "1234"}, {6, "1234"}}) << QString();
}

void tst_ParquetReader::statisticsOfEitherGeneration()
{
    QFETCH(int, type);
    QFETCH(int, converted);
    QFETCH(QByteArray, statistics);
    QFETCH(QString, range);
    pb::Chunk chunk;
    chunk.statistics = statistics.toStdString();
    // No rows and a chunk without pages are enough, since only the footer is looked at.
    const QByteArray file = pb::file({root(1), {"v", type, 1, 0, converted}}, {chunk}, 0);
    FileMetaData meta;
    std::int64_t need = 0;
    QString error;
    // The whole file is passed as its own tail, so the first call has everything it needs.
    QCOMPARE(parseFooter(file, file.size(), meta, need, error), FooterResult::Parsed);
    const Statistics &s = meta.rowGroups.at(0).columns.at(0).statistics;
    QCOMPARE(s.hasMinMax, !range.isEmpty());
    if (s.hasMinMax) {
        QCOMPARE(QString::fromStdString(canonical(s.min) + ".." + canonical(s.max)), range);
        // Must be exactly -1. For the unsigned pair 1 and 4294967295 a signed comparison would
        // give the opposite answer.
        QCOMPARE(compareValues(s.min, s.max, meta.leafNode(0)), -1);
    }
}

void tst_ParquetReader::hybridAndLegacyBitPacking()
{
    // The format's own example: 0 to 7 in 3 bits, packed from the least significant bit.
    const std::uint8_t hybrid[] = {0x03, 0x88, 0xc6, 0xfa};
    // 03 announces one group of eight. The lowest three bits of 88 are 0, the next three 1, and
    // the 2 takes the top two bits of 88 and the lowest bit of c6.
    std::uint32_t values[8];
    RleDecoder decoder(hybrid, sizeof hybrid, 3);
    QVERIFY(decoder.read(values, 8));
    for (std::uint32_t i = 0; i < 8; ++i)
        QCOMPARE(values[i], i);
    QVERIFY(!decoder.read(values, 1)); // nothing is left

    // The same numbers in the deprecated order, from the most significant bit.
    const std::uint8_t legacy[] = {0x05, 0x39, 0x77};
    // Here 05 is read from the top as 000, 001 and 01, so the 2 is completed by the first bit of
    // 39. There is no run header in this form.
    std::uint8_t levels[8];
    QVERIFY(readBitPackedLegacy(legacy, sizeof legacy, 3, levels, 8));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(int(levels[i]), i);
    // Eight levels of 3 bits need 24 bits, and two bytes have 16.
    QVERIFY(!readBitPackedLegacy(legacy, 2, 3, levels, 8));

    // An RLE run whose value does not fit its width is damage, not a level.
    const std::uint8_t wide[] = {0x08, 0x05};
    // 08 is a run of four, and its value 5 needs three bits where the width allows two.
    RleDecoder bad(wide, sizeof wide, 2);
    QVERIFY(!bad.read(values, 4));
}

void tst_ParquetReader::deltaBinaryPacked()
{
    // Block of 128 in 4 miniblocks of 32; 5 values 1..5: first value 1, min delta 1, all widths
    // 0 — and the widths of the three miniblocks not needed are garbage, which readers must take.
    {
        // 80 01 is the block size 128, 04 the miniblocks, 05 the count and 02 the first value 1 in
        // zigzag. The next 02 is the minimum delta 1, then come the four widths 00 ff 41 13. The
        // final 99 is not part of the encoding and must stay unread, since in a page other data
        // can follow directly.
        const std::uint8_t bytes[] = {0x80, 0x01, 0x04, 0x05, 0x02, 0x02, 0x00, 0xff, 0x41, 0x13, 0x99};
        const std::uint8_t *p = bytes;
        std::vector<std::int64_t> out;
        QVERIFY(readDeltaBinaryPacked(p, bytes + sizeof bytes, false, 100, out));
        QCOMPARE(out, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
        QCOMPARE(p - bytes, 10); // header 5 bytes, min delta 1, four widths, no body at width 0
    }
    // 32-bit values wrap: INT32_MAX then INT32_MIN is a delta of 1 modulo 2^32.
    {
        // fe ff ff ff 0f is 2147483647 in zigzag. Adding the delta of 1 in 64 bits would give
        // 2147483648; the true passed below asks for 32-bit values, where the sum wraps to
        // -2147483648.
        const std::uint8_t bytes[] = {0x80, 0x01, 0x04, 0x02, 0xfe, 0xff, 0xff, 0xff, 0x0f, 0x02, 0x00, 0x00, 0x00, 0x00};
        const std::uint8_t *p = bytes;
        std::vector<std::int64_t> out;
        QVERIFY(readDeltaBinaryPacked(p, bytes + sizeof bytes, true, 100, out));
        QCOMPARE(out, (std::vector<std::int64_t>{INT32_MAX, INT32_MIN}));
    }
    // A count beyond what the caller allows, a block size that is no multiple of 128, a body past
    // the end: refused.
    const std::uint8_t many[] = {0x80, 0x01, 0x04, 0xe8, 0x07, 0x02};
    // 40 is a block size of 64.
    const std::uint8_t odd[] = {0x40, 0x04, 0x02, 0x02};
    // A width of 8 makes a miniblock of 32 deltas 32 bytes long, and only one byte follows the
    // widths.
    const std::uint8_t cut[] = {0x80, 0x01, 0x04, 0x03, 0x02, 0x02, 0x08, 0x00, 0x00, 0x00, 0x01};
    // The first array is refused by the limit of 100 passed below: its e8 07 is a count of 1000.
    for (const auto &[data, size] : {std::pair{many, sizeof many}, {odd, sizeof odd}, {cut, sizeof cut}}) {
        const std::uint8_t *p = data;
        std::vector<std::int64_t> out;
        QVERIFY(!readDeltaBinaryPacked(p, data + size, false, 100, out));
    }
}

QTEST_GUILESS_MAIN(tst_ParquetReader)
#include "tst_parquetreader.moc"
