/*
 * Checks how the result list stores, compares, sorts and removes its rows. lvwResultsCompare()
 * defines the order; the sort keys, the sorts and the later placing of rows are all held against
 * it, mostly by way of a stable sort. Rows are told apart by their place ids, which the tests read
 * back in list order. Once the list has been sorted, added rows wait until flush() or the event
 * loop places them. The text order is set by useTextOrderOf() outside any model, so it outlasts a
 * test unless cleanup() puts it back.
 */
#include "places/ResultCompare.h"
#include "places/ResultModel.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <random>

namespace {
// Rows differ only in what a test passes in; the category is the same for all, and the id serves
// to recognise a row after it has moved.
LeadRow lead(const QString &id, const QString &name, const QString &reviews = {},
    const QString &address = {})
{
    LeadRow row;
    row[ColCategory] = QStringLiteral("Bakery");
    row[ColBusinessName] = name;
    row[ColReviews] = reviews;
    row[ColFullAddress] = address;
    row[PlaceIdValue] = id;
    return row;
}

// Texts that share long prefixes and mix the units around the key's limits: ASCII letters of
// both cases, U+00FD to U+0100, U+0000 and a surrogate pair.
QString randomText(std::mt19937 &random)
{
    // Units are drawn singly, so half a surrogate pair can turn up alone and the order must cope
    // with that. U+00FF and U+0100 lie on either side of the limit up to which a text fits one
    // byte a character.
    static const QString units = QStringLiteral("aAbB_{ \u00fd\u00fe\u00ff\u0100") + QChar(u'\0')
        + QStringLiteral("\U0001F600");
    QString text;
    // This prefix is 17 characters long, so texts that have it differ only after the 16 characters
    // on which names are made to tie elsewhere in these tests.
    if (random() % 2)
        text = QStringLiteral("Business Company ");
    const int length = int(random() % 20);
    for (int i = 0; i < length; ++i)
        text.append(units.at(qsizetype(random() % units.size())));
    return text;
}

// True for an empty text as well, so empty values also go through the one-byte comparison.
bool isLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

QStringList ids(const ResultModel &model)
{
    QStringList result;
    for (int r = 0; r < model.rowCount(); ++r)
        result.append(model.value(r, PlaceIdValue));
    return result;
}
} // namespace

class tst_ResultModel : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void keepsEveryValueOfARow();
    void rowKeepsItsDirectory();
    void sortIsStableAndKeepsLaterRowsInOrder_data();
    void sortIsStableAndKeepsLaterRowsInOrder();
    void removeRowSetKeepsTheRestInOrder_data();
    void removeRowSetKeepsTheRestInOrder();
    void sortMovesPersistentIndexes();
    void sortKeyAgreesWithCompare_data();
    void sortKeyAgreesWithCompare();
    void accentsSortWhereTheLocalePutsThem_data();
    void accentsSortWhereTheLocalePutsThem();
    void sortsAndReversalsKeepTheOrderOfAStableSort();
    // QTest calls this after each test function and each row of its table, even a failed one.
    // Without it, the Swedish or French order of one test would still be in force in the next.
    void cleanup() { useTextOrderOf(QLocale()); }
    void rowsAddedTogetherLandWhereOneByOneWould_data();
    void rowsAddedTogetherLandWhereOneByOneWould();
};

void tst_ResultModel::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("expected");

    const int name = ColBusinessName;
    QTest::newRow("letter case ignored") << u"apple"_qs << u"Apple"_qs << name << false << 0;
    QTest::newRow("Zebra after apple") << u"Zebra"_qs << u"apple"_qs << name << false << 1;
    // Folding to capitals puts "_" (0x5F) after the letters (0x41-0x5A).
    QTest::newRow("folded to capitals") << u"a_"_qs << u"aa"_qs << name << false << 1;
    QTest::newRow("prefix first") << u"App"_qs << u"apple"_qs << name << false << -1;
    QTest::newRow("empty first") << u""_qs << u"a"_qs << name << false << -1;
    QTest::newRow("non-ASCII not folded") << u"\u00e9"_qs << u"\u00c9"_qs << name << false << 1;
    // The emoji begins with the surrogate 0xD83D, which is below 0xFF5E, so it comes first
    // although its code point is the higher one.
    QTest::newRow("by code unit") << u"\uff5e"_qs << u"\U0001F600"_qs << name << false << 1;
    QTest::newRow("category") << u"cafe"_qs << u"Bakery"_qs << int(ColCategory) << false << 1;
    QTest::newRow("reviews as numbers") << u"10"_qs << u"9"_qs << int(ColReviews) << false << 1;
    QTest::newRow("checkins as numbers") << u"10"_qs << u"9"_qs << int(ColCheckins) << false << 1;
    QTest::newRow("empty counts 0") << u""_qs << u"0"_qs << int(ColReviews) << false << 0;
    // A value that cannot be read as a whole number counts as 0: "many" is below 1 here, and "1.5"
    // ties with "0" in the next row.
    QTest::newRow("text counts 0") << u"many"_qs << u"1"_qs << int(ColReviews) << false << -1;
    QTest::newRow("fraction counts 0") << u"1.5"_qs << u"0"_qs << int(ColReviews) << false << 0;
    QTest::newRow("negative") << u"-5"_qs << u""_qs << int(ColReviews) << false << -1;
    QTest::newRow("out of range counts 0")
        << u"99999999999999999999"_qs << u"1"_qs << int(ColReviews) << false << -1;
    // Only the count columns compare as numbers. As text, "10.5" comes before "9.1" because "1"
    // comes before "9".
    QTest::newRow("latitude as text") << u"10.5"_qs << u"9.1"_qs << int(ColLatitude) << false << -1;
    QTest::newRow("zip code as text") << u"10"_qs << u"9"_qs << int(ColZipCode) << false << -1;
    QTest::newRow("descending negates") << u"a"_qs << u"b"_qs << name << true << 1;
    QTest::newRow("descending numbers") << u"2"_qs << u"10"_qs << int(ColReviews) << true << 1;
}

void tst_ResultModel::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(int, expected);
    QCOMPARE(lvwResultsCompare(a, b, column, descending), expected);
    // Swapping the values must flip the sign and leave 0 as it is; a sort relies on an order that
    // agrees with itself in both directions.
    QCOMPARE(lvwResultsCompare(b, a, column, descending), -expected);
}

void tst_ResultModel::keepsEveryValueOfARow()
{
    ResultModel model;
    // One byte or two a character, and a lead too long for its value ends to take two bytes.
    const QStringList fillers
        = { u"\u00e4"_qs, u"\U0001F600"_qs, QString(5000, u'x'), QString(5000, QChar(0x4E2D)) };
    std::vector<LeadRow> rows;
    for (const QString &filler : fillers) {
        LeadRow row;
        // Every third value is empty, so empty values stand between filled ones, and the number in
        // the text shows when a value is read from the wrong place.
        for (int i = 0; i < RowValueCount; ++i)
            row[size_t(i)] = i % 3 == 0 ? QString() : QStringLiteral("v%1 ").arg(i) + filler;
        model.addRow(row);
        rows.push_back(row);
    }
    // Read back only after all rows are in, so that a later row that disturbs an earlier one is
    // noticed.
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int i = 0; i < RowValueCount; ++i)
            QCOMPARE(model.value(int(r), i), rows[r][size_t(i)]);
    }
    const LeadRow &row = rows.front();
    QCOMPARE(model.data(model.index(0, ColPhone)).toString(), row[ColPhone]);
    QCOMPARE(model.value(0, PlaceIdValue), row[PlaceIdValue]);
    // The place id has no column.
    QCOMPARE(model.columnCount(), int(ColumnCount));
    // One past the last column: the answer must be an invalid variant, not the place id or another
    // hidden value of the row.
    QVERIFY(!model.data(model.index(0, ColumnCount)).isValid());
    // Titles are checked in the middle and at the end, where a column added or dropped without its
    // title would show as a shift.
    QCOMPARE(model.headerData(ColDetailsLink + 1, Qt::Horizontal).toString(), u"Facebook"_qs);
    QCOMPARE(model.headerData(ColumnCount - 1, Qt::Horizontal).toString(), u"First Found"_qs);
}

// The directory travels with its row through sorting and through the later placing of rows.
void tst_ResultModel::rowKeepsItsDirectory()
{
    ResultModel model;
    model.addRow(lead(u"1"_qs, u"C"_qs), PlaceSourceKind::OpenStreetMap);
    // Added without a directory, and expected below as Graph, which is therefore the default of
    // addRow().
    model.addRow(lead(u"2"_qs, u"A \u0100"_qs)); // kept in UTF-16
    model.sort(ColBusinessName);
    model.addRow(lead(u"3"_qs, u"B"_qs), PlaceSourceKind::OpenStreetMap);
    model.addRow(lead(u"4"_qs, u"D \u0100"_qs), PlaceSourceKind::Graph);
    model.flush();
    // Sorting gives 2, 1. Then "B" goes between them and "D" to the end, so the rows placed later
    // land both inside the list and after it, each with its own directory.
    QCOMPARE(ids(model), (QStringList { u"2"_qs, u"3"_qs, u"1"_qs, u"4"_qs }));
    const QList<PlaceSourceKind> sources = { PlaceSourceKind::Graph, PlaceSourceKind::OpenStreetMap,
        PlaceSourceKind::OpenStreetMap, PlaceSourceKind::Graph };
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.source(row), sources.at(row));
}

void tst_ResultModel::sortIsStableAndKeepsLaterRowsInOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("sorted");
    QTest::addColumn<QStringList>("afterAdding"); // after the rows "n1" and "n2" came in

    // Fixture: id, name, reviews: 1 pear 5 / 2 Apple "" / 3 apple 12 / 4 fig 5 / 5 zebra x
    // Added later: n1 "APPLE" 5, n2 "banana" 7.
    QTest::newRow("name ascending")
        << int(ColBusinessName) << false
        << QStringList { u"2"_qs, u"3"_qs, u"4"_qs, u"1"_qs, u"5"_qs }
        << QStringList { u"2"_qs, u"3"_qs, u"n1"_qs, u"n2"_qs, u"4"_qs, u"1"_qs, u"5"_qs };
    // Descending turns the order of the values but not of equal rows: 2 still comes before 3, and
    // n1 goes behind both. Reversing the ascending list would give 3, 2.
    QTest::newRow("name descending")
        << int(ColBusinessName) << true
        << QStringList { u"5"_qs, u"1"_qs, u"4"_qs, u"2"_qs, u"3"_qs }
        << QStringList { u"5"_qs, u"1"_qs, u"4"_qs, u"n2"_qs, u"2"_qs, u"3"_qs, u"n1"_qs };
    // The empty value of row 2 and the "x" of row 5 both count 0 and tie. n1 has 5 reviews and
    // goes behind 1 and 4, which have 5 too; n2 with 7 fits in before the 12 of row 3.
    QTest::newRow("reviews ascending")
        << int(ColReviews) << false << QStringList { u"2"_qs, u"5"_qs, u"1"_qs, u"4"_qs, u"3"_qs }
        << QStringList { u"2"_qs, u"5"_qs, u"1"_qs, u"4"_qs, u"n1"_qs, u"n2"_qs, u"3"_qs };
    QTest::newRow("reviews descending")
        << int(ColReviews) << true << QStringList { u"3"_qs, u"1"_qs, u"4"_qs, u"2"_qs, u"5"_qs }
        << QStringList { u"3"_qs, u"n2"_qs, u"1"_qs, u"4"_qs, u"n1"_qs, u"2"_qs, u"5"_qs };
}

void tst_ResultModel::sortIsStableAndKeepsLaterRowsInOrder()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QStringList, sorted);
    QFETCH(QStringList, afterAdding);

    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.addRow(lead(u"1"_qs, u"pear"_qs, u"5"_qs));
    model.addRow(lead(u"2"_qs, u"Apple"_qs));
    model.addRow(lead(u"3"_qs, u"apple"_qs, u"12"_qs));
    model.addRow(lead(u"4"_qs, u"fig"_qs, u"5"_qs));
    model.addRow(lead(u"5"_qs, u"zebra"_qs, u"x"_qs));
    QVERIFY(!model.isSortedMode());

    model.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCOMPARE(ids(model), sorted);
    QVERIFY(model.isSortedMode());

    model.addRow(lead(u"n1"_qs, u"APPLE"_qs, u"5"_qs));
    model.addRow(lead(u"n2"_qs, u"banana"_qs, u"7"_qs));
    // Counted at once, placed when the event loop next runs.
    QCOMPARE(model.countText(), u"7 items listed"_qs);
    // Runs the placing that the added rows have left to the event loop; the test does not call
    // flush(), so this path is covered too.
    QCoreApplication::processEvents();
    QCOMPARE(ids(model), afterAdding);
}

void tst_ResultModel::removeRowSetKeepsTheRestInOrder_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("remove");

    QTest::newRow("nothing") << 10 << QList<int> {};
    // Row 2 is named twice but may be removed only once: 7 of the 10 rows must remain.
    QTest::newRow("three of ten, unordered, repeated") << 10 << QList<int> { 7, 2, 3, 2 };
    QTest::newRow("all") << 10 << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // Of these only 4 is a row of a list of five; -1 and 5 lie just outside either end.
    QTest::newRow("out of range ignored") << 5 << QList<int> { -1, 4, 5 };
    QList<int> everyOther;
    // No two removed rows are neighbours, so the 200 rows form 200 separate gaps.
    for (int r = 0; r < 400; r += 2)
        everyOther.append(r);
    QTest::newRow("scattered") << 400 << everyOther;
}

void tst_ResultModel::removeRowSetKeepsTheRestInOrder()
{
    QFETCH(int, rowCount);
    QFETCH(QList<int>, remove);

    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList expected;
    for (int r = 0; r < rowCount; ++r) {
        model.addRow(lead(QString::number(r), u"name"_qs));
        if (!remove.contains(r))
            expected.append(QString::number(r));
    }
    model.removeRowSet(std::vector<int>(remove.begin(), remove.end()));
    QCOMPARE(ids(model), expected);
    QCOMPARE(model.countText(), QString::number(expected.size()) + u" items listed"_qs);
}

void tst_ResultModel::sortMovesPersistentIndexes()
{
    ResultModel model;
    model.addRow(lead(u"b"_qs, u"b"_qs));
    model.addRow(lead(u"a"_qs, u"a"_qs));
    // A persistent index must follow its row, not its position: "b" starts in row 0 and is in row
    // 1 once "a" has been sorted before it.
    const QPersistentModelIndex held = model.index(0, ColBusinessName);
    model.sort(ColBusinessName);
    QCOMPARE(held.row(), 1);
    QCOMPARE(held.data().toString(), u"b"_qs);
}

void tst_ResultModel::sortKeyAgreesWithCompare_data()
{
    QTest::addColumn<QString>("locale");
    // The plain order, and orders that put accented letters beside, between and after the
    // ASCII letters.
    for (const char *name : { "C", "fr_FR", "sv_SE", "es_ES" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_ResultModel::sortKeyAgreesWithCompare()
{
    QFETCH(QString, locale);
    useTextOrderOf(QLocale(locale));
    std::mt19937 random(3);
    std::vector<QString> texts;
    for (int i = 0; i < 400; ++i)
        texts.push_back(randomText(random));
    // Base letters beside their accented forms, with two letters beyond Latin-1, so that many
    // pairs differ in nothing but an accent or the letter case.
    static const QString accented
        = QStringLiteral("eE\u00e9\u00c9\u00e8nN\u00f1\u00d1oz\u00e5\u00c5"
                         "\u00e4\u00f6\u00df\u0142\u1ea1");
    for (int i = 0; i < 200; ++i) {
        QString text = i % 3 ? QStringLiteral("Caf") : QString();
        const int length = int(random() % 18);
        for (int k = 0; k < length; ++k)
            text.append(accented.at(qsizetype(random() % accented.size())));
        texts.push_back(text);
    }
    // Lengths just below, at and above 16. Letter case is ignored, so these three agree as far as
    // the shorter one goes and only their length sets them apart.
    texts.push_back(QString(16, u'a'));
    texts.push_back(QString(15, u'a'));
    texts.push_back(QString(17, u'A'));
    // Includes both ends of the signed 64-bit range, and several values that count as 0.
    const std::vector<QString> numbers { u""_qs, u"0"_qs, u"-1"_qs, u"7"_qs, u"x"_qs,
        u"-9223372036854775808"_qs, u"9223372036854775807"_qs, u"12"_qs, u"+12"_qs };
    for (const auto &[column, values] :
        { std::pair { int(ColBusinessName), texts }, std::pair { int(ColReviews), numbers } }) {
        for (const QString &a : values) {
            for (const QString &b : values) {
                // Every value meets every other and itself, in both orders, so equal values and
                // swapped pairs are covered as well.
                const SortKey ka = sortKey(a, column);
                const SortKey kb = sortKey(b, column);
                const int expected = lvwResultsCompare(a, b, column, false);
                // Rows keep Latin-1 texts one byte a character: the same order and keys.
                if (isLatin1(a)) {
                    // Only one side is narrowed, which tests a one-byte text against a two-byte
                    // one. The byte array needs a name of its own because the view does not own
                    // its characters and must not outlive them.
                    const QByteArray narrow = a.toLatin1();
                    QCOMPARE(
                        lvwResultsCompare(QLatin1StringView(narrow), b, column, false), expected);
                    QVERIFY(sortKey(QLatin1StringView(narrow), column) == ka);
                }
                // Keys that differ must give the same order as the full comparison. Equal keys
                // settle the matter only if the key holds the whole value; otherwise the texts
                // have to be compared. Sixteen "a" and seventeen "A" are such a case: they compare
                // as -1, so their keys must either differ or not claim to hold everything.
                if (ka != kb)
                    QCOMPARE(ka < kb ? -1 : 1, expected);
                else if (ka.holdsWholeValue())
                    QCOMPARE(0, expected);
            }
        }
    }
}

void tst_ResultModel::accentsSortWhereTheLocalePutsThem_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("sorted");

    // Under the C locale every non-ASCII letter follows the ASCII ones, by its code.
    QTest::newRow("C") << u"C"_qs
                       << QStringList { u"Eagle"_qs, u"epsilon"_qs, u"Zebra"_qs, u"\u00c9clair"_qs,
                              u"\u00e9cole"_qs };
    QTest::newRow("French: beside the base letter")
        << u"fr_FR"_qs
        << QStringList { u"Eagle"_qs, u"\u00c9clair"_qs, u"\u00e9cole"_qs, u"epsilon"_qs,
               u"Zebra"_qs };
    // Apfel and Äpfel are the same but for the accent, so it decides. Ära comes before Arb because
    // "a" comes before "b" in third place, where the accent on the first letter does not count
    // yet.
    QTest::newRow("German: the accent counts only where all else is equal")
        << u"de_DE"_qs
        << QStringList { u"Apfel"_qs, u"\u00c4pfel"_qs, u"\u00c4ra"_qs, u"Arb"_qs, u"Zoo"_qs };
    // Ñ is a letter of its own between N and O, so Ñandú follows even "nz".
    QTest::newRow("Spanish: between two letters")
        << u"es_ES"_qs << QStringList { u"Nube"_qs, u"nz"_qs, u"\u00d1and\u00fa"_qs, u"Oso"_qs };
    QTest::newRow("Swedish: after Z, in its own order")
        << u"sv_SE"_qs
        << QStringList { u"Oslo"_qs, u"Zebra"_qs, u"\u00e5ngstr\u00f6m"_qs, u"\u00c4ra"_qs,
               u"\u00d6l"_qs };
}

void tst_ResultModel::accentsSortWhereTheLocalePutsThem()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, sorted);
    // Set before any row is compared, so that both sorts below work by one and the same order.
    useTextOrderOf(QLocale(locale));

    ResultModel model;
    // Mixed up, and one byte a character as far as the rows keep them so.
    for (int i = 0; i < sorted.size(); ++i) {
        // Steps of three visit each name once as long as the number of names is no multiple of 3:
        // five names come in the order 1, 4, 2, 0, 3. With six names some would be added twice and
        // others not at all. The name is also the id, so ids() returns the names.
        const QString &name = sorted.at((i * 3 + 1) % sorted.size());
        model.addRow(lead(name, name));
    }
    model.sort(ColBusinessName);
    QCOMPARE(ids(model), sorted);
    model.sort(ColBusinessName, Qt::DescendingOrder);
    QStringList reversed = sorted;
    // The descending list is the exact reverse only because no two names of a table row compare
    // equal; equal rows would keep their order.
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(ids(model), reversed);
}

// Any sequence of header clicks, the same column again included, gives the order of a stable
// sort of the list as it stood by lvwResultsCompare, with rows that compare equal in the order
// they had.
void tst_ResultModel::sortsAndReversalsKeepTheOrderOfAStableSort()
{
    useTextOrderOf(QLocale(u"fr_FR"_qs));
    std::mt19937 random(11);
    // Few distinct values, so that most rows tie with others; names that tie on their first
    // 16 characters too.
    const QStringList names = { u"apple"_qs, u"Apple"_qs, u"\u00e9clair"_qs, u"Eclair"_qs, u"b"_qs,
        u"Business Company One"_qs, u"business company one"_qs, u"Business Company Two"_qs,
        u"Business Company \u00c9"_qs, u""_qs };
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int nextId = 0;
    const auto addRows = [&](int count) {
        for (int i = 0; i < count; ++i) {
            model.addRow(lead(QString::number(nextId++),
                names.at(qsizetype(random() % names.size())), QString::number(int(random() % 5)),
                names.at(qsizetype(random() % names.size()))));
        }
        model.flush();
    };
    addRows(300);
    // Covers a first click on a column, the same column turned round and back, and a return to a
    // column after others were sorted.
    const std::pair<int, bool> clicks[] = { { ColBusinessName, false }, { ColBusinessName, true },
        { ColBusinessName, false }, { ColReviews, true }, { ColReviews, false },
        { ColFullAddress, true }, { ColFullAddress, false }, { ColBusinessName, true } };
    for (const auto &[column, descending] : clicks) {
        // The reference starts from the list as it stands before the click, not from the order in
        // which the rows came. Equal rows therefore keep the order that earlier clicks on other
        // columns gave them.
        std::vector<int> expected(size_t(model.rowCount()));
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(),
            [&, column = column, descending = descending](int a, int b) {
                return lvwResultsCompare(model.valueView(a, column), model.valueView(b, column),
                           column, descending)
                    < 0;
            });
        QStringList expectedIds;
        for (int row : expected)
            expectedIds.append(model.value(row, PlaceIdValue));
        // The list has at least 300 rows, so row 17 exists. The id is noted before the sort, since
        // afterwards the index may point to any row number.
        const QPersistentModelIndex held = model.index(17, ColPhone);
        const QString heldId = model.value(17, PlaceIdValue);
        model.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(ids(model), expectedIds);
        QCOMPARE(model.value(held.row(), PlaceIdValue), heldId);
        // New rows go into the sorted list between clicks, so the next sort starts from a list
        // that was partly built by placing rows.
        addRows(40);
    }
}

void tst_ResultModel::rowsAddedTogetherLandWhereOneByOneWould_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("before"); // rows in the list when the burst comes
    QTest::addColumn<int>("added");

    QTest::newRow("names, a big burst") << int(ColBusinessName) << false << 300 << 700;
    QTest::newRow("names descending, a few") << int(ColBusinessName) << true << 300 << 12;
    QTest::newRow("reviews, a big burst") << int(ColReviews) << false << 50 << 400;
    // An empty list can be sorted too: it has nothing to move, but rows added afterwards must
    // still wait and then come in by the chosen order.
    QTest::newRow("reviews descending, into nothing") << int(ColReviews) << true << 0 << 40;
}

// Rows added in a burst in sorted mode end where placing each at once would have put it: the
// order of a stable sort of all rows in the order they came.
void tst_ResultModel::rowsAddedTogetherLandWhereOneByOneWould()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(int, before);
    QFETCH(int, added);

    // The seed depends on the sizes alone, so each row of the table has its own texts and gets
    // them again on the next run.
    std::mt19937 random(unsigned(before + added));
    std::vector<LeadRow> rows;
    for (int i = 0; i < before + added; ++i)
        rows.push_back(
            lead(QString::number(i), randomText(random), QString::number(int(random() % 9) - 2)));

    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 0; i < before; ++i)
        model.addRow(rows[size_t(i)]);
    model.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // With no rows before the burst there is nothing to hold; the id is left empty and the check
    // at the end is skipped.
    const QPersistentModelIndex held = model.index(before / 2, ColPhone);
    const QString heldId = before ? model.value(before / 2, PlaceIdValue) : QString();
    for (int i = before; i < before + added; ++i)
        model.addRow(rows[size_t(i)]);
    // The burst is still waiting, so the list has its old length until flush() places the new rows
    // in one go.
    QCOMPARE(model.rowCount(), before);
    model.flush();

    // Worked out from the rows as they were made, without the model. The id of a row is its
    // position in that sequence, so the sorted positions are the expected ids.
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return lvwResultsCompare(rows[size_t(a)][size_t(column)], rows[size_t(b)][size_t(column)],
                   column, descending)
            < 0;
    });
    QStringList expected;
    for (int i : order)
        expected.append(QString::number(i));
    QCOMPARE(ids(model), expected);
    if (before) {
        QCOMPARE(model.value(held.row(), PlaceIdValue), heldId);
        QCOMPARE(held.column(), int(ColPhone));
    }
}

QTEST_GUILESS_MAIN(tst_ResultModel)
#include "tst_resultmodel.moc"
