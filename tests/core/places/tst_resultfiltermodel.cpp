/*
 * Checks that a filter laid over a result model shows the rows that pass its text, e-mail, phone
 * and web site conditions, in the order of the list beneath. The tests build a list from small
 * records, set conditions on the filter and read back the ids of the rows it shows. Most compare
 * with answers written out by hand; the last one drives list and filter through random changes and
 * works out the expected rows anew after each step. Rows added to a sorted list wait for flush(),
 * so it must run before such rows are compared.
 */
#include "places/ResultFilterModel.h"
#include "places/ResultModel.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <random>

namespace {
// Filled by position, with empty defaults after the name, so a test can write row({ id, name })
// and stop there. A phone number is the fourth value and needs a {} before it when there is no
// e-mail.
struct Lead
{
    QString id;
    QString name;
    QString email {};
    QString phone {};
    QString website {};
    QString city {};
};

// Each row gets the category "Bakery", so a text found in that word, such as "ba" or "e", matches
// all rows whatever their names are.
LeadRow row(const Lead &lead)
{
    LeadRow row;
    row[ColCategory] = QStringLiteral("Bakery");
    row[ColBusinessName] = lead.name;
    row[ColEmail] = lead.email;
    row[ColPhone] = lead.phone;
    row[ColWebsite] = lead.website;
    row[ColCity] = lead.city;
    row[PlaceIdValue] = lead.id;
    return row;
}

// Latin-1 and UTF-16 rows side by side, values in several columns.
const QList<Lead> kLeads = {
    { u"1"_qs, u"Café Crème"_qs, u"hello@creme.example"_qs, u"+33 1 23"_qs,
        u"https://creme.example"_qs, u"Paris"_qs },
    { u"2"_qs, u"Bäckerei Groß"_qs, {}, u"030 555"_qs, {}, u"Berlin"_qs },
    { u"3"_qs, u"Piekarnia Łódź"_qs, u"biuro@lodz.example"_qs, {}, {}, u"ŁÓDŹ"_qs },
    { u"4"_qs, u"Corner Bakery"_qs, {}, {}, u"https://corner.example"_qs, u"Springfield"_qs },
};

// Turns each row of the filter into a row of the list and reads the id there with value(), since
// no column holds it. The cast is valid only while the filter stands directly on a ResultModel.
QStringList shownIds(const ResultFilterModel &filter)
{
    const auto &results = static_cast<const ResultModel &>(*filter.sourceModel());
    QStringList ids;
    for (int r = 0; r < filter.rowCount(); ++r)
        ids.append(results.value(filter.sourceRow(r), PlaceIdValue));
    return ids;
}
} // namespace

// QTest runs the private slots in turn. A slot whose name ends in _data fills a table, and the
// slot it is named after then runs once for each row of that table.
class tst_ResultFilterModel : public QObject
{
    Q_OBJECT

private slots:
    void conditions_data();
    void conditions();
    void followsTheListAsItChanges();
    void countText();
    void aMatchLiesInOneValue();
    void longerRunsThanTheMarksCountStillShowTheRowsThatPass();
    void anyRunOfChangesShowsTheRowsThatPass_data();
    void anyRunOfChangesShowsTheRowsThatPass();
};

void tst_ResultFilterModel::conditions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withEmail");
    QTest::addColumn<bool>("withPhone");
    QTest::addColumn<int>("website"); // ResultFilterModel::Website
    QTest::addColumn<QStringList>("shown");

    // The table carries the choice as an int; conditions() casts it back and counts 0, the value
    // of Any, as no condition.
    const int any = int(ResultFilterModel::Website::Any);
    const int with = int(ResultFilterModel::Website::With);
    const int without = int(ResultFilterModel::Website::Without);
    QTest::newRow("nothing set") << QString() << false << false << any
                                 << QStringList { u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs };
    QTest::newRow("letter case, ASCII") << u"BAKERY"_qs << false << false << any
                                        << QStringList { u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs };
    QTest::newRow("letter case, Latin-1")
        << u"CRÈME"_qs << false << false << any << QStringList { u"1"_qs };
    QTest::newRow("letter case, beyond Latin-1")
        << u"łódź"_qs << false << false << any << QStringList { u"3"_qs };
    QTest::newRow("any column: city")
        << u"berlin"_qs << false << false << any << QStringList { u"2"_qs };
    QTest::newRow("any column: e-mail")
        << u"@lodz"_qs << false << false << any << QStringList { u"3"_qs };
    QTest::newRow("blanks around")
        << u"  paris "_qs << false << false << any << QStringList { u"1"_qs };
    QTest::newRow("no match") << u"zebra"_qs << false << false << any << QStringList();
    QTest::newRow("with e-mail") << QString() << true << false << any
                                 << QStringList { u"1"_qs, u"3"_qs };
    QTest::newRow("with phone") << QString() << false << true << any
                                << QStringList { u"1"_qs, u"2"_qs };
    QTest::newRow("with web site")
        << QString() << false << false << with << QStringList { u"1"_qs, u"4"_qs };
    QTest::newRow("without web site")
        << QString() << false << false << without << QStringList { u"2"_qs, u"3"_qs };
    // "e" is in every category, so the switches decide: rows 1 and 3 have an e-mail, of these only
    // row 1 has a phone number, and it has a web site too.
    QTest::newRow("all together") << u"e"_qs << true << true << with << QStringList { u"1"_qs };
    QTest::newRow("text and no web site")
        << u"bakery"_qs << false << false << without << QStringList { u"2"_qs, u"3"_qs };
}

void tst_ResultFilterModel::conditions()
{
    QFETCH(QString, text);
    QFETCH(bool, withEmail);
    QFETCH(bool, withPhone);
    QFETCH(int, website);
    QFETCH(QStringList, shown);

    ResultModel results;
    for (const Lead &lead : kLeads)
        results.addRow(row(lead));
    ResultFilterModel filter(results);
    // Attached before the first condition is set, so that the row signals of every later change
    // are checked as well as the end result.
    QAbstractItemModelTester tester(
        &filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setText(text);
    filter.setWithEmail(withEmail);
    filter.setWithPhone(withPhone);
    filter.setWebsite(ResultFilterModel::Website(website));
    QCOMPARE(shownIds(filter), shown);
    // Blanks alone do not count as a text, hence trimmed().
    QCOMPARE(
        filter.isFiltering(), !text.trimmed().isEmpty() || withEmail || withPhone || website != 0);

    // Every condition taken back: every row again.
    filter.setText({});
    filter.setWithEmail(false);
    filter.setWithPhone(false);
    filter.setWebsite(ResultFilterModel::Website::Any);
    QCOMPARE(filter.rowCount(), kLeads.size());
}

// The result model sorts and takes rows; the filter follows it in its order.
void tst_ResultFilterModel::followsTheListAsItChanges()
{
    ResultModel results;
    for (const Lead &lead : kLeads)
        results.addRow(row(lead));
    ResultFilterModel filter(results);
    QAbstractItemModelTester tester(
        &filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setText(u"ba"_qs); // Bakery in every category; 'ba' also in names
    filter.setWithPhone(true);
    QCOMPARE(shownIds(filter), (QStringList { u"1"_qs, u"2"_qs }));

    results.sort(ColBusinessName, Qt::AscendingOrder);
    QCOMPARE(shownIds(filter), (QStringList { u"2"_qs, u"1"_qs }));

    // Rows of a run come in sorted; only those that match are shown.
    results.addRow(row({ u"5"_qs, u"Alpha Bakery"_qs, {}, u"1"_qs }));
    results.addRow(row({ u"6"_qs, u"Aardvark"_qs, {}, {} }));
    results.flush();
    QCOMPARE(shownIds(filter), (QStringList { u"5"_qs, u"2"_qs, u"1"_qs }));

    // These are row numbers of the list, not of the filter. Aardvark has no phone number and was
    // hidden, so the filter loses only its first row.
    results.removeRowSet({ 0, 1 }); // Aardvark and Alpha Bakery
    QCOMPARE(shownIds(filter), (QStringList { u"2"_qs, u"1"_qs }));
}

void tst_ResultFilterModel::countText()
{
    ResultModel results;
    ResultFilterModel filter(results);
    QCOMPARE(filter.countText(), u"0 items listed"_qs);
    for (const Lead &lead : kLeads)
        results.addRow(row(lead));
    QCOMPARE(filter.countText(), u"4 items listed"_qs);
    filter.setWithEmail(true);
    QCOMPARE(filter.countText(), u"2 of 4 items shown"_qs);
    filter.setText(u"zebra"_qs);
    QCOMPARE(filter.countText(), u"0 of 4 items shown"_qs);
    filter.setText(u" "_qs); // blanks alone filter nothing
    // The e-mail condition still holds, so the wording stays "of 4" instead of going back to the
    // plain count.
    QCOMPARE(filter.countText(), u"2 of 4 items shown"_qs);
    filter.setWithEmail(false);
    QCOMPARE(filter.countText(), u"4 items listed"_qs);
}

// The values of a row are searched together, but the text must be found inside one of them.
void tst_ResultFilterModel::aMatchLiesInOneValue()
{
    ResultModel results;
    results.addRow(row({ u"1"_qs, u"Ålesund Fisk"_qs, {}, {}, {}, u"Oslo"_qs })); // Latin-1
    results.addRow(row({ u"2"_qs, u"Łowicz"_qs, {}, {}, {}, u"Oslo"_qs })); // UTF-16
    ResultFilterModel filter(results);
    // The category "Bakery" is followed by the empty Location and the name.
    for (const QString &across : { u"ryå"_qs, u"yłow"_qs, u"fiskoslo"_qs, u"kOs"_qs }) {
        // Each text spans the seam between two values: "ryå" is the end of "Bakery" and the start
        // of "Ålesund", "yłow" is the same in the UTF-16 row, and the other two join "Fisk" to
        // "Oslo" over the empty values between. Values joined without a break would match them.
        filter.setText(across);
        QCOMPARE(filter.rowCount(), 0);
    }
    filter.setText(u"ÅLESUND"_qs);
    QCOMPARE(shownIds(filter), QStringList { u"1"_qs });
    filter.setText(u"ŁOW"_qs);
    QCOMPARE(shownIds(filter), QStringList { u"2"_qs });
    filter.setText(u"slo"_qs);
    QCOMPARE(shownIds(filter), (QStringList { u"1"_qs, u"2"_qs }));
}

// Typing on and back, toggles, rows coming in and the list sorted between, over more changes
// than the filter keeps generations of answers for: the rows shown are always those that pass
// the conditions as they stand.
// Each change of the conditions leaves the answers of the rows behind; after as many changes as
// the rows' marks can tell apart they are all forgotten at once, and must be asked anew.
void tst_ResultFilterModel::longerRunsThanTheMarksCountStillShowTheRowsThatPass()
{
    ResultModel results;
    ResultFilterModel filter(results);
    // i % 3 is 0 for rows 0, 3, 6 and 9, which gives 4 rows "Beta" and 8 "Alpha".
    for (int i = 0; i < 12; ++i)
        results.addRow(row({ QString::number(i), i % 3 ? u"Alpha"_qs : u"Beta"_qs }));
    for (int change = 0; change < 300; ++change) {
        const bool alpha = change % 2;
        // Each row passes exactly one of the two texts, so an answer carried over from the step
        // before is wrong for every row and shows in the count.
        filter.setText(alpha ? u"alpha"_qs : u"beta"_qs);
        QCOMPARE(filter.rowCount(), alpha ? 8 : 4);
    }
}

void tst_ResultFilterModel::anyRunOfChangesShowsTheRowsThatPass_data()
{
    QTest::addColumn<size_t>("rowsPerWorker");
    // The list grows to at most 60 + 400 * 44 = 17660 rows, far below this share.
    QTest::newRow("rows asked by one thread") << size_t(1000000);
    // Every size of list from 60 rows splits among the threads, in shares of every size.
    QTest::newRow("rows asked by several threads") << size_t(17);
}

void tst_ResultFilterModel::anyRunOfChangesShowsTheRowsThatPass()
{
    QFETCH(size_t, rowsPerWorker);
    ResultModel results;
    ResultFilterModel filter(results);
    filter.setRowsPerWorker(rowsPerWorker);
    QAbstractItemModelTester tester(
        &filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A fixed seed, so that a failing step comes back when the same build runs again.
    std::mt19937 random(5);
    const QStringList words
        = { u"bakery"_qs, u"Bäcker"_qs, u"bar"_qs, u"Łódź"_qs, u"barn"_qs, u"crème"_qs };
    const auto pick
        = [&](const QStringList &from) { return from.at(qsizetype(random() % from.size())); };
    int id = 0;
    const auto addRows = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // A row has either an e-mail or a web site, never both, so asking for both must show
            // nothing. The phone number is drawn independently.
            const bool some = random() % 2;
            results.addRow(row({ QString::number(id++), pick(words) + u' ' + pick(words),
                some ? u"a@b.example"_qs : QString(), random() % 2 ? u"1"_qs : QString(),
                some ? QString() : u"https://x.example"_qs, pick(words) }));
        }
    };
    addRows(60);
    // Texts that grow and shrink by a letter, go beyond ASCII, reach over the blank between the
    // two words of a name, or differ only in outer blanks.
    const QStringList texts = { u""_qs, u"b"_qs, u"ba"_qs, u"bar"_qs, u"barn"_qs, u"bä"_qs, u"ł"_qs,
        u"łó"_qs, u"r b"_qs, u"crème b"_qs, u" "_qs, u"bar "_qs, u" bar"_qs };
    for (int step = 0; step < 400; ++step) {
        switch (random() % 6) {
        case 0:
            filter.setWithEmail(random() % 2);
            break;
        case 1:
            filter.setWithPhone(random() % 2);
            break;
        case 2:
            filter.setWebsite(ResultFilterModel::Website(random() % 3));
            break;
        case 3:
            // Now and then a burst, which the list places as one change of its layout.
            addRows(int(random() % 5) + (random() % 6 == 0 ? 40 : 0));
            if (random() % 2)
                results.flush();
            break;
        case 4:
            results.sort(ColBusinessName, random() % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
            break;
        default:
            filter.setText(pick(texts));
            break;
        }
        // Places the rows still waiting, so that each step is judged on the complete list.
        results.flush();
        QStringList expected;
        const QString text = filter.text().trimmed();
        // The plain reference: every row is tested from scratch with nothing kept between steps.
        // An empty text passes at once; otherwise the columns are searched one by one until one
        // contains it. Walking the list in order also makes the comparison below check the order
        // of the shown rows.
        for (int r = 0; r < results.rowCount(); ++r) {
            bool pass = text.isEmpty();
            for (int column = 0; column < ColumnCount && !pass; ++column)
                pass = results.value(r, column).contains(text, Qt::CaseInsensitive);
            pass = pass && !(filter.withEmail() && results.value(r, ColEmail).isEmpty())
                && !(filter.withPhone() && results.value(r, ColPhone).isEmpty());
            // Without requires an empty value and With a filled one, so a single comparison serves
            // both.
            if (filter.website() != ResultFilterModel::Website::Any)
                pass = pass
                    && results.value(r, ColWebsite).isEmpty()
                        == (filter.website() == ResultFilterModel::Website::Without);
            if (pass)
                expected.append(results.value(r, PlaceIdValue));
        }
        QCOMPARE(shownIds(filter), expected);
    }
}

QTEST_GUILESS_MAIN(tst_ResultFilterModel)
#include "tst_resultfiltermodel.moc"
