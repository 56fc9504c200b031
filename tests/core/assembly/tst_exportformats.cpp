/*
 * Saves one list of sample rows in several export formats and compares what an outside reader gets
 * back with the rows that went in. init() builds a fresh model of three rows before each test,
 * save() writes it to a temporary folder, and readBack() passes that file to a Python script that
 * answers in JSON. Expected values are spelled out or taken from the same model. The folding tests
 * need no file and call foldVCardLine() directly. The tests address the sample rows by position,
 * so a changed row or order affects several of them.
 */
#include "assembly/ExportFiles.h"
#include "mail/ContactCards.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// A name made of what trips every format: its delimiters, quotes, a line break, accents.
const QString kTrickyName = u"Caf\u00e9 \"Zo\u00eb\", B\u00e4ckerei; & S\u00f6hne\nzweite Zeile"_qs;
// Longer than several vCard lines, in characters of two, three and four octets.
const QString kLongName = QString(u"\u00fc\u20ac\U0001F950 "_qs).repeated(120);

// Row 0 of the list. Several columns hold similar values that an export could mix up: a national
// and an international phone, a full address and its street part, a list of mail addresses and the
// best one of them.
LeadRow trickyRow()
{
    LeadRow row;
    row[ColCategory] = u"Bakery"_qs;
    row[ColLocation] = u"K\u00f6ln"_qs;
    row[ColBusinessName] = kTrickyName;
    row[ColFullAddress] = u"Stra\u00dfe 1; Hof, links, 50667 K\u00f6ln"_qs;
    row[ColAddress] = u"Stra\u00dfe 1; Hof, links"_qs;
    row[ColCity] = u"K\u00f6ln"_qs;
    row[ColState] = u"NRW"_qs;
    row[ColZipCode] = u"50667"_qs;
    row[ColCountry] = u"DE"_qs;
    row[ColPhone] = u"0221 123"_qs;
    // The addresses here and the pages in Email Source belong together by position: the first was
    // found on the OpenStreetMap node, the second on the contact page. Keep both lists equally
    // long and in the same order, because the vCard note and HubSpot's Email Source are expected
    // to pair them.
    row[ColEmail] = u"anna@gmail.com;info@baeckerei-zoe.co.uk"_qs;
    row[ColWebsite] = u"https://www.baeckerei-zoe.co.uk/de?a=1,2;b"_qs;
    row[ColLatitude] = u"50.94"_qs;
    row[ColLongitude] = u"6.95"_qs;
    row[ColDetailsLink] = u"https://www.openstreetmap.org/node/1"_qs;
    row[ColFacebook] = u"https://www.facebook.com/zoe"_qs;
    row[ColLinkedIn] = u"zoe-gmbh"_qs;
    // HubSpot gets the bare handle zoe_koeln out of this link, while the vCard keeps the whole
    // link.
    row[ColX] = u"https://x.com/zoe_koeln"_qs;
    // The best address stands second in the Email list, so an export that just took the first
    // entry, or the first source page, would fail.
    row[ColBestEmail] = u"info@baeckerei-zoe.co.uk"_qs;
    row[ColUndeliverable] = u"old@gone.example"_qs;
    row[ColInternationalPhone] = u"+49221123"_qs;
    row[ColOpeningHours] = u"Mo-Fr 07:00-18:00; Sa 08:00-12:00"_qs;
    // The %2C is an encoded comma inside one link. hubSpotReadBack() also joins this list with
    // commas, and a bare comma there would split the link into two entries.
    row[ColEmailSource] = u"https://www.openstreetmap.org/node/1;"
                          "https://www.baeckerei-zoe.co.uk/kontakt%2Cimpressum"_qs;
    row[ColFirstFound] = u"2026-12-30"_qs;
    row[PlaceIdValue] = u"node/1"_qs;
    return row;
}

// A formula for a name, a phone in a usual spelling, a site without a scheme.
LeadRow formulaRow()
{
    LeadRow row;
    row[ColCategory] = u"Bakery"_qs;
    // Spreadsheets take a text that starts with an equals sign for a formula. This value shows
    // whether the guard argument of SaveExport() puts an apostrophe in front.
    row[ColBusinessName] = u"=HYPERLINK(\"http://evil.example\")"_qs;
    // No international phone is set. HubSpot then falls back to this spelling unchanged, leading
    // plus sign included, while the vCard gets no TEL line.
    row[ColPhone] = u"+49 (30) 1234-5"_qs;
    row[ColWebsite] = u"shop.example.de"_qs;
    row[ColFirstFound] = u"2027-01-04"_qs;
    row[PlaceIdValue] = u"node/2"_qs;
    return row;
}

// A very long name, a profile for a web site.
LeadRow longRow()
{
    // Without a First Found value this row comes before the dated ones when hubSpotReadBack()
    // sorts by that column.
    LeadRow row;
    row[ColCategory] = u"Bakery"_qs;
    // One repetition takes 2 + 3 + 4 + 1 = 10 octets in UTF-8, so the name is 1200 octets long and
    // needs at least 17 folded lines. In a QString it counts only 600 units, so a fold that
    // measured those would make lines too long.
    row[ColBusinessName] = kLongName;
    row[ColWebsite] = u"https://www.facebook.com/longbakery"_qs;
    row[PlaceIdValue] = u"node/3"_qs;
    return row;
}

// Runs the reader script on one file and parses what it prints. A script that does not start,
// needs more than 60 seconds or exits with an error leaves its error output in the log and gives
// an empty document, on which the callers' checks of sizes and contents fail.
QJsonDocument readBack(const QString &kind, const QString &fileName)
{
    // The source folder comes from the environment. Without that variable the path would begin at
    // /tests and the script would not be found.
    const QString script = qEnvironmentVariable("QUORVEX_TEST_SOURCE_DIR")
        + QStringLiteral("/tests/core/assembly/read_exports.py");
    QProcess process;
    endWithParent(process);
    process.start(QStringLiteral("/usr/bin/python3"), { script, kind, fileName });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s", process.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput());
}

// A value that is no array gives an empty list, so a missing entry shows up as a failed
// comparison.
QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list.append(v.toString());
    return list;
}

// The lines of a card with this name, each as [params, value].
QList<QJsonArray> cardLines(const QJsonArray &card, const QString &name)
{
    // The script gives a line as [name, params, value]; the name is dropped here. With no match
    // the callers' value(0) yields an empty array and its at(1) an undefined value with empty
    // text, so a missing line fails the comparison instead of reading out of range.
    QList<QJsonArray> found;
    for (const QJsonValue &line : card) {
        if (line.toArray().at(0).toString() == name)
            found.append({ line.toArray().at(1), line.toArray().at(2) });
    }
    return found;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot named
// before it, which then runs once per table row, with init() called before each run.
class tst_ExportFormats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void jsonLinesReadBack();
    void hubSpotReadBack_data();
    void hubSpotReadBack();
    void vCardReadBack();
    void vCardFolding_data();
    void vCardFolding();

private:
    QString save(ExportFormat format, const QString &fields = {}, const QString &delimiter = u","_qs,
        bool guard = true);

    QTemporaryDir m_dir;
    // Replaced by init(), so the rows that hubSpotReadBack() removes, adds and sorts do not carry
    // over into the next test.
    std::unique_ptr<ResultModel> m_results;
};

void tst_ExportFormats::init()
{
    m_results = std::make_unique<ResultModel>();
    m_results->addRow(trickyRow());
    m_results->addRow(formulaRow());
    m_results->addRow(longRow());
}

// Writes the model's rows to "leads" plus the suffix of the format. A second save in the same
// format uses the same name, so read the first result before saving again. A failure is only
// logged, because QVERIFY cannot return from a function that has a result; the checks on the
// content read back must catch it.
QString tst_ExportFormats::save(
    ExportFormat format, const QString &fields, const QString &delimiter, bool guard)
{
    const QString fileName = m_dir.filePath(u"leads"_qs + exportFormatSuffix(format));
    QString error;
    if (!SaveExport(fileName, format, *m_results, fields, delimiter, everyRow(*m_results), guard,
            u"Bakery"_qs, &error))
        qWarning("%s", qPrintable(error));
    return fileName;
}

// One object per row, the chosen columns in column order under their captions, every value the
// text the list shows; no columns chosen: every column.
void tst_ExportFormats::jsonLinesReadBack()
{
    const QJsonArray rows
        = readBack(u"jsonl"_qs,
            save(ExportFormat::JsonLines, u"First Found,Business Name,Email Source,Nope,Phone"_qs))
              .array();
    QCOMPARE(rows.size(), 3);
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject object = rows.at(r).toObject();
        // Five names were asked for, but "Nope" is the caption of no column and is left out, so
        // four keys remain.
        QCOMPARE(object.keys().size(), 4);
        QCOMPARE(object.value(u"Business Name"_qs).toString(), m_results->value(r, ColBusinessName));
        QCOMPARE(object.value(u"Phone"_qs).toString(), m_results->value(r, ColPhone));
        QCOMPARE(object.value(u"Email Source"_qs).toString(), m_results->value(r, ColEmailSource));
        QCOMPARE(object.value(u"First Found"_qs).toString(), m_results->value(r, ColFirstFound));
    }
    QCOMPARE(rows.at(0)[u"Business Name"_qs].toString(), kTrickyName);
    QCOMPARE(rows.at(2)[u"Business Name"_qs].toString(), kLongName);

    const QJsonArray every = readBack(u"jsonl"_qs, save(ExportFormat::JsonLines)).array();
    QCOMPARE(every.size(), 3);
    const QJsonObject first = every.at(0).toObject();
    QCOMPARE(first.size(), int(ColumnCount));
    for (int c = 0; c < ColumnCount; ++c) {
        const QJsonValue value = first.value(resultColumnCaptions().at(c));
        // An empty column must still be there as an empty text. Without this check a missing key
        // would pass the comparison below, since its toString() is empty too.
        QVERIFY(value.isString());
        QCOMPARE(value.toString(), m_results->value(0, c));
    }
}

void tst_ExportFormats::hubSpotReadBack_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("guard");
    QTest::newRow("comma setting, guarded") << u","_qs << true;
    QTest::newRow("semicolon setting, unguarded") << u";"_qs << false;
}

// HubSpot's own property names, comma-separated whatever the delimiter setting, one address to
// write to and the page it came from, the domain for HubSpot to match companies by.
void tst_ExportFormats::hubSpotReadBack()
{
    QFETCH(QString, delimiter);
    QFETCH(bool, guard);
    // Email and its sources are joined by the separator the delimiter setting gives.
    const QString separator = delimiter == u"," ? u";"_qs : u","_qs;
    LeadRow tricky = trickyRow();
    tricky[ColEmail].replace(u';', separator);
    tricky[ColEmailSource].replace(u';', separator);
    // The adapted row goes to the end, behind the formula and the long row. The sort then moves it
    // to the middle, which shows that the export follows the order of the list and not the order
    // of adding.
    m_results->removeRowSet({ 0 });
    m_results->addRow(tricky);
    m_results->sort(ColFirstFound);
    m_results->flush();

    const QJsonArray rows = readBack(u"csv"_qs,
        save(ExportFormat::HubSpot, u"Business Name"_qs, delimiter, guard))
                                .array();
    QCOMPARE(rows.size(), 4);
    // Only Business Name was chosen, yet the whole fixed set of 14 columns is expected: the field
    // choice does not apply to this format.
    QCOMPARE(strings(rows.at(0)),
        (QStringList { u"Company name"_qs, u"Company Domain Name"_qs, u"Website URL"_qs,
            u"Phone Number"_qs, u"Street Address"_qs, u"City"_qs, u"State/Region"_qs,
            u"Postal Code"_qs, u"Country/Region"_qs, u"Facebook Company Page"_qs,
            u"LinkedIn Company Page"_qs, u"Twitter Handle"_qs, u"Email"_qs,
            u"Email Source"_qs }));
    // Sorted by First Found: the long row (none), the tricky one, the formula.
    QCOMPARE(strings(rows.at(2)),
        (QStringList { kTrickyName, u"baeckerei-zoe.co.uk"_qs,
            u"https://www.baeckerei-zoe.co.uk/de?a=1,2;b"_qs, u"+49221123"_qs,
            u"Stra\u00dfe 1; Hof, links"_qs, u"K\u00f6ln"_qs, u"NRW"_qs, u"50667"_qs, u"DE"_qs,
            u"https://www.facebook.com/zoe"_qs, u"zoe-gmbh"_qs, u"zoe_koeln"_qs,
            u"info@baeckerei-zoe.co.uk"_qs,
            u"https://www.baeckerei-zoe.co.uk/kontakt%2Cimpressum"_qs }));
    const QStringList formula = strings(rows.at(3));
    QCOMPARE(formula.at(0),
        (guard ? u"'"_qs : QString()) + u"=HYPERLINK(\"http://evil.example\")"_qs);
    QCOMPARE(formula.at(1), u"example.de"_qs);
    QCOMPARE(formula.at(3), u"+49 (30) 1234-5"_qs); // a phone is never guarded
    // A profile given as the web site names no domain: HubSpot would take every such place
    // for one company.
    const QStringList profile = strings(rows.at(1));
    QCOMPARE(profile.at(0), kLongName);
    QCOMPARE(profile.at(1), QString());
    QCOMPARE(profile.at(2), u"https://www.facebook.com/longbakery"_qs);
}

// Every card as an independent parser reads it: the business, its addresses to write to (the
// best one preferred, none that takes no mail), phone, address, site, position, the pages the
// addresses came from and the profiles; lines within 75 octets, no character split.
void tst_ExportFormats::vCardReadBack()
{
    const QJsonObject read = readBack(u"vcard"_qs, save(ExportFormat::VCard)).object();
    QVERIFY(read.value(u"linesDecode"_qs).toBool());
    QVERIFY(read.value(u"longestLine"_qs).toInt() <= 75);
    const QJsonArray cards = read.value(u"cards"_qs).toArray();
    QCOMPARE(cards.size(), 3);

    const QJsonArray card = cards.at(0).toArray();
    QCOMPARE(cardLines(card, u"VERSION"_qs).value(0).at(1).toString(), u"4.0"_qs);
    QCOMPARE(cardLines(card, u"KIND"_qs).value(0).at(1).toString(), u"org"_qs);
    QCOMPARE(cardLines(card, u"FN"_qs).value(0).at(1).toString(), kTrickyName);
    QCOMPARE(strings(cardLines(card, u"ORG"_qs).value(0).at(1)), QStringList { kTrickyName });
    const QList<QJsonArray> emails = cardLines(card, u"EMAIL"_qs);
    QCOMPARE(emails.size(), 2);
    // The best address comes first here although the row lists it second.
    QCOMPARE(emails.at(0).at(1).toString(), u"info@baeckerei-zoe.co.uk"_qs);
    QCOMPARE(strings(emails.at(0).at(0)[u"PREF"_qs]), QStringList { u"1"_qs });
    QCOMPARE(emails.at(1).at(1).toString(), u"anna@gmail.com"_qs);
    QVERIFY(!emails.at(1).at(0).toObject().contains(u"PREF"_qs));
    QCOMPARE(cardLines(card, u"TEL"_qs).value(0).at(1).toString(), u"tel:+49221123"_qs);
    // A vCard address has seven parts. The first two, post office box and extended address, stay
    // empty. The street contains a semicolon and a comma of its own, which must come back as text
    // and not as further parts.
    QCOMPARE(strings(cardLines(card, u"ADR"_qs).value(0).at(1)),
        (QStringList { QString(), QString(), u"Stra\u00dfe 1; Hof, links"_qs, u"K\u00f6ln"_qs,
            u"NRW"_qs, u"50667"_qs, u"DE"_qs }));
    // The comma and the semicolon of the link are percent-encoded here, whereas HubSpot's Website
    // URL keeps them as they are.
    QCOMPARE(cardLines(card, u"URL"_qs).value(0).at(1).toString(),
        u"https://www.baeckerei-zoe.co.uk/de?a=1%2C2%3Bb"_qs);
    QCOMPARE(read.value(u"geo"_qs).toArray().at(0).toString(), u"geo:50.94,6.95"_qs);
    QCOMPARE(cardLines(card, u"NOTE"_qs).value(0).at(1).toString(),
        u"Email Source:\nanna@gmail.com found on https://www.openstreetmap.org/node/1\n"
        "info@baeckerei-zoe.co.uk found on "
        "https://www.baeckerei-zoe.co.uk/kontakt%2Cimpressum"_qs);
    const QList<QJsonArray> profiles = cardLines(card, u"SOCIALPROFILE"_qs);
    QCOMPARE(profiles.size(), 3);
    QCOMPARE(strings(profiles.at(0).at(0)[u"SERVICE-TYPE"_qs]), QStringList { u"Facebook"_qs });
    QCOMPARE(profiles.at(0).at(1).toString(), u"https://www.facebook.com/zoe"_qs);
    QCOMPARE(strings(profiles.at(1).at(0)[u"SERVICE-TYPE"_qs]), QStringList { u"LinkedIn"_qs });
    QCOMPARE(profiles.at(1).at(1).toString(), u"zoe-gmbh"_qs);
    QCOMPARE(profiles.at(2).at(1).toString(), u"https://x.com/zoe_koeln"_qs);
    for (const QJsonValue &line : card)
        QVERIFY(!line.toArray().at(2).toString().contains(u"old@gone.example"_qs));

    // No address, phone or position: no such lines; a site without a scheme is a URI still.
    const QJsonArray formula = cards.at(1).toArray();
    QVERIFY(cardLines(formula, u"EMAIL"_qs).isEmpty());
    QVERIFY(cardLines(formula, u"TEL"_qs).isEmpty());
    QVERIFY(read.value(u"geo"_qs).toArray().at(1).isNull());
    QVERIFY(cardLines(formula, u"ADR"_qs).isEmpty());
    QCOMPARE(cardLines(formula, u"URL"_qs).value(0).at(1).toString(), u"http://shop.example.de"_qs);
    QCOMPARE(cardLines(cards.at(2).toArray(), u"FN"_qs).value(0).at(1).toString(), kLongName);
}

// The limit of 75 octets leaves out the line break but includes the blank that starts a
// continuation, which leaves 74 for content. So 150 letters split into 75, 74 and 1, and the
// physical lines measure 75, 75 and 2.
void tst_ExportFormats::vCardFolding_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<int>>("octets"); // of each physical line, its blank included
    QTest::newRow("75 octets stay one line") << QString(75, u'a') << QList<int> { 75 };
    QTest::newRow("76 fold once") << QString(76, u'a') << QList<int> { 75, 2 };
    QTest::newRow("continuations hold 74") << QString(75 + 74 + 1, u'a')
                                           << QList<int> { 75, 75, 2 };
    // 73 ASCII octets and a three-octet euro sign: the sign moves whole to the next line.
    QTest::newRow("no character split")
        << QString(73, u'a') + u"\u20ac"_qs << QList<int> { 73, 4 };
    // 74 letters and a four-octet character would make 78, so the first line ends at 74. The
    // second holds the blank, the character and the letter b: 1 + 4 + 1 = 6.
    QTest::newRow("four-octet character at the fold")
        << QString(74, u'a') + u"\U0001F950b"_qs << QList<int> { 74, 6 };
}

// Unfolds the result by hand: checks the line breaks, measures each physical line, takes off the
// leading blank of the continuations and joins the rest.
void tst_ExportFormats::vCardFolding()
{
    QFETCH(QString, line);
    QFETCH(QList<int>, octets);
    const QByteArray folded = foldVCardLine(line);
    QVERIFY(folded.endsWith("\r\n"));
    // The final line break is cut off first, or the split would yield an empty last piece.
    // Splitting at the line feed leaves a carriage return on the pieces before the last one, which
    // is checked and removed below.
    QList<QByteArray> lines = folded.chopped(2).split('\n');
    QList<int> sizes;
    QByteArray joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray physical = lines.at(i);
        if (i + 1 < lines.size()) {
            QVERIFY(physical.endsWith('\r'));
            physical.chop(1);
        }
        sizes.append(int(physical.size()));
        // Each physical line is decoded by itself, because a character cut in two would be whole
        // again after joining. A cut sequence decodes to the replacement character.
        QVERIFY(!QString::fromUtf8(physical).contains(QChar::ReplacementCharacter));
        if (i > 0) {
            QVERIFY(physical.startsWith(' '));
            physical.remove(0, 1);
        }
        joined += physical;
    }
    QCOMPARE(sizes, octets);
    QCOMPARE(QString::fromUtf8(joined), line);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ExportFormats)
#include "tst_exportformats.moc"
