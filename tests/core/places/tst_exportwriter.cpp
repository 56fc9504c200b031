/*
 * Pins down the delimited text that writeRecords and SaveRecords produce: byte order mark,
 * quoting, line ends, choice of columns and the guard against spreadsheet formulas. Format tests
 * mostly write into a QBuffer through written() and compare exact bytes, while one lets Python's
 * csv module parse a saved file. The remaining tests go through SaveRecords to see what happens to
 * the target file when a write succeeds, fails midway or has no folder to go to.
 */
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every row carries the same place id, and the tests count on the model keeping all of them.
LeadRow lead(const QString &name, const QString &fullAddress, const QString &phone)
{
    LeadRow row;
    row[ColCategory] = QStringLiteral("Bakery");
    row[ColLocation] = QStringLiteral("Springfield");
    row[ColBusinessName] = name;
    row[ColFullAddress] = fullAddress;
    row[ColPhone] = phone;
    row[PlaceIdValue] = QStringLiteral("1234");
    return row;
}

// Two rows that hold what breaks naive writers: the delimiter, a double quote, non-ASCII text
// and a line break inside a value.
void fillTrickyRows(ResultModel &model)
{
    model.addRow(lead(u"Caf\u00e9 Zo\u00eb"_qs, u"1 Main St, Springfield; IL|x\ty"_qs, u"555"_qs));
    model.addRow(lead(u"Joe's \"Best\" Buns"_qs, u"Line 1\r\nLine 2"_qs, QString()));
}

// The entries are deliberately out of column order and Nope matches no column. The writer is
// expected to give Category, Business Name, Full Address, Phone; Location is filled in the rows
// but not asked for, so it must stay out.
const QString kTrickyFields = QStringLiteral("Phone,Business Name,Category,Full Address,Nope");

// Writes rows 0 and 1, so the model needs at least two. A failed write returns an empty array,
// which cannot pass for a real export because that begins with the byte order mark.
QByteArray written(const ResultModel &model, const QString &fields, const QString &delimiter)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writeRecords(buffer, model, fields, delimiter, { 0, 1 }))
        return {};
    return buffer.data();
}
} // namespace

class tst_ExportWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesExactBytes();
    void readsBackWithPythonCsv_data();
    void readsBackWithPythonCsv();
    void choosesColumnsByExactCaption_data();
    void choosesColumnsByExactCaption();
    void missingFolderWritesNothing();
    void failedWriteLeavesOldFileWhole();
    void replacesExistingFile();
    void formulasAreDefused_data();
    void formulasAreDefused();
};

void tst_ExportWriter::writesExactBytes()
{
    ResultModel model;
    fillTrickyRows(model);
    // Every field is quoted, even an empty one, inner quotes are doubled, and records end in CR LF
    // while the line break inside the address stays as it is. When editing these literals, mind
    // that a \x escape swallows any hex digits that follow it.
    const QByteArray expected
        = "\xEF\xBB\xBF"
          "\"Category\",\"Business Name\",\"Full Address\",\"Phone\"\r\n"
          "\"Bakery\",\"Caf\xC3\xA9 Zo\xC3\xAB\",\"1 Main St, Springfield; IL|x\ty\",\"555\"\r\n"
          "\"Bakery\",\"Joe's \"\"Best\"\" Buns\",\"Line 1\r\nLine 2\",\"\"\r\n";
    QCOMPARE(written(model, kTrickyFields, u","_qs), expected);
    // Another delimiter only changes what joins the fields.
    QByteArray semicolon = expected;
    // The pattern includes the quotes on both sides, so only separators change. The comma in "1
    // Main St, Springfield" has no quotes around it and stays.
    semicolon.replace("\",\"", "\";\"");
    QCOMPARE(written(model, kTrickyFields, u";"_qs), semicolon);
    // Without a delimiter, or with a double quote as one, the fields would run together.
    QCOMPARE(written(model, kTrickyFields, QString()), expected);
    // Both cases fall back to the comma, hence the same bytes as in the first comparison.
    QCOMPARE(written(model, kTrickyFields, u"\""_qs), expected);
}

// Each of these delimiters also occurs inside the first row's address, so every case proves that
// quoting keeps the value in one field.
void tst_ExportWriter::readsBackWithPythonCsv_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("comma") << u","_qs;
    QTest::newRow("semicolon") << u";"_qs;
    QTest::newRow("tab") << u"\t"_qs;
    QTest::newRow("bar") << u"|"_qs;
}

void tst_ExportWriter::readsBackWithPythonCsv()
{
    QFETCH(QString, delimiter);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // A machine without python3 fails this test rather than skipping it.
    QVERIFY2(!python.isEmpty(), "python3 is needed to read the export back");

    ResultModel model;
    fillTrickyRows(model);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("leads.csv"));
    QString error;
    QVERIFY2(SaveRecords(fileName, model, kTrickyFields, delimiter, { 0, 1 }, &error),
        qPrintable(error));

    QProcess process;
    endWithParent(process);
    // The utf-8-sig codec drops the byte order mark, which would otherwise stick to the first
    // caption. An empty newline setting keeps the CR LF inside the value, and strict makes the
    // reader raise an error on malformed quoting, which shows up as a nonzero exit code. The JSON
    // output escapes non-ASCII characters, so the console encoding does not matter.
    const QString script
        = QStringLiteral("import csv, json, sys\n"
                         "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                         "    rows = list(csv.reader(f, delimiter=sys.argv[2], strict=True))\n"
                         "sys.stdout.write(json.dumps(rows))\n");
    process.start(python, { QStringLiteral("-c"), script, fileName, delimiter });
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    // Column order, not the order of kTrickyFields; the index into this list is also the field's
    // position in each parsed record.
    const QList<int> columns { ColCategory, ColBusinessName, ColFullAddress, ColPhone };
    // One header and two data records. A line break taken for a record end would raise this count.
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(rows[0].toArray()[i].toString(), resultColumnCaptions().at(columns[i]));
    for (int r = 0; r < 2; ++r) {
        const QJsonArray fields = rows[r + 1].toArray();
        QCOMPARE(fields.size(), columns.size());
        // The comparison is with the raw model value, which works because no value in these rows
        // starts with a character that triggers the formula guard.
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(fields[i].toString(), model.value(r, columns[i]));
    }
}

void tst_ExportWriter::choosesColumnsByExactCaption_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QByteArray>("header");

    // Builds the header expected when all columns are written: the first caption gets an opening
    // quote, later ones a comma before it, as in "A","B".
    QByteArray all;
    for (const QString &caption : resultColumnCaptions())
        all += (all.isEmpty() ? "\"" : ",\"") + caption.toUtf8() + '"';

    QTest::newRow("full address, not address")
        << u"Full Address"_qs << QByteArray("\"Full Address\"");
    QTest::newRow("column order, not entry order")
        << u"Phone,Category"_qs << QByteArray("\"Category\",\"Phone\"");
    QTest::newRow("unknown entry ignored") << u"Nope,City"_qs << QByteArray("\"City\"");
    // The entry matches no caption, so the choice ends up empty and counts as no choice at all. In
    // the case above, City still matches, so the unknown entry is merely dropped.
    QTest::newRow("letter case exact, so nothing chosen") << u"city"_qs << all;
    QTest::newRow("nothing chosen") << QString() << all;
    QTest::newRow("every column") << resultColumnCaptions().join(u',') << all;
}

void tst_ExportWriter::choosesColumnsByExactCaption()
{
    QFETCH(QString, fields);
    QFETCH(QByteArray, header);
    ResultModel empty;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writeRecords(buffer, empty, fields, u","_qs, {}));
    // No row: the header line alone.
    QCOMPARE(buffer.data(), "\xEF\xBB\xBF" + header + "\r\n");
}

void tst_ExportWriter::missingFolderWritesNothing()
{
    ResultModel model;
    fillTrickyRows(model);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("missing/leads.csv"));
    QString error;
    QVERIFY(!SaveRecords(fileName, model, QString(), u","_qs, { 0, 1 }, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    // The listing covers hidden entries as well, so neither the folder nor a temporary file may
    // appear.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

void tst_ExportWriter::failedWriteLeavesOldFileWhole()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("leads.csv"));
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content\r\n");
    }
    ResultModel model;
    // Each row holds over 36 bytes of text, so 2000 of them go far past the 4096-byte limit below
    // and the write is bound to fail partway.
    for (int i = 0; i < 2000; ++i)
        model.addRow(lead(QStringLiteral("Place %1").arg(i), u"Somewhere"_qs, u"555"_qs));
    QList<int> rows;
    for (int i = 0; i < model.rowCount(); ++i)
        rows.append(i);

    QString error;
    const bool ok = withFileSizeLimit(
        4096, [&] { return SaveRecords(fileName, model, QString(), u","_qs, rows, &error); });

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QFile old(fileName);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content\r\n"));
    // The old file must be the sole entry; a partly written temporary file, hidden or not, would
    // make this fail.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { u"leads.csv"_qs });
}

void tst_ExportWriter::replacesExistingFile()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("leads.csv"));
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is much longer than the 16 bytes of the new export, so writing over it
        // without cutting it short would leave a tail of x.
        old.write(QByteArray(10000, 'x'));
    }
    ResultModel model;
    fillTrickyRows(model);
    // Only row 1 is exported. It has no phone, which gives an empty quoted field below the header.
    QVERIFY(SaveRecords(fileName, model, u"Phone"_qs, u","_qs, { 1 }));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF\"Phone\"\r\n\"\"\r\n"));
}

// The first character decides: an equals sign, plus, minus, at sign, tab or carriage return puts
// an apostrophe in front of the value. A plus or minus is let through when the rest reads as a
// phone number, decimal or date, so +61 2 9000 0001 stays while -1e5 and a lone minus are guarded.
void tst_ExportWriter::formulasAreDefused_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("guarded"); // the field as written, quotes included

    QTest::newRow("equals") << u"=1+2"_qs << QByteArray("\"'=1+2\"");
    QTest::newRow("plus") << u"+SUM(A1:A9)"_qs << QByteArray("\"'+SUM(A1:A9)\"");
    QTest::newRow("minus with a command")
        << u"-2+3+cmd|' /C calc'!A0"_qs << QByteArray("\"'-2+3+cmd|' /C calc'!A0\"");
    QTest::newRow("at") << u"@SUM(1)"_qs << QByteArray("\"'@SUM(1)\"");
    QTest::newRow("tab") << u"\t=1"_qs << QByteArray("\"'\t=1\"");
    QTest::newRow("carriage return") << u"\r\n=1"_qs << QByteArray("\"'\r\n=1\"");
    QTest::newRow("quotes still doubled") << u"=HYPERLINK(\"http://x.example\",\"Go\")"_qs
                                          << QByteArray("\"'=HYPERLINK(\"\"http://x.example\"\","
                                                        "\"\"Go\"\")\"");
    QTest::newRow("a sign alone") << u"-"_qs << QByteArray("\"'-\"");
    QTest::newRow("a number with a letter") << u"-1e5"_qs << QByteArray("\"'-1e5\"");
    QTest::newRow("a number with an equals sign") << u"+1=1"_qs << QByteArray("\"'+1=1\"");
    // These are Arabic-Indic digits, two UTF-8 bytes each. The exception for numbers covers ASCII
    // digits only.
    QTest::newRow("non-ASCII digits are no digits")
        << u"-\u0661\u0662"_qs << QByteArray("\"'-\xd9\xa1\xd9\xa2\"");

    QTest::newRow("phone number") << u"+61 2 9000 0001"_qs << QByteArray("\"+61 2 9000 0001\"");
    QTest::newRow("phone with brackets")
        << u"+1 (555) 010-0000"_qs << QByteArray("\"+1 (555) 010-0000\"");
    QTest::newRow("negative decimal") << u"-33.87"_qs << QByteArray("\"-33.87\"");
    QTest::newRow("date-like") << u"-01/02/2024"_qs << QByteArray("\"-01/02/2024\"");
    QTest::newRow("sign inside") << u"a=b+c"_qs << QByteArray("\"a=b+c\"");
    // Only the very first character counts, so an equals sign behind a blank is left alone.
    QTest::newRow("blank first") << u" =1"_qs << QByteArray("\" =1\"");
    QTest::newRow("empty") << QString() << QByteArray("\"\"");
}

void tst_ExportWriter::formulasAreDefused()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, guarded);

    ResultModel model;
    // The value stands once in the first column and once in the last, in different rows, to show
    // that the guard does not depend on the column.
    model.addRow(lead(value, u"Somewhere"_qs, u"555"_qs));
    model.addRow(lead(u"Plain"_qs, u"Somewhere"_qs, value));
    const QByteArray header = "\xEF\xBB\xBF\"Business Name\",\"Phone\"\r\n";
    const QByteArray both = header + guarded + ",\"555\"\r\n\"Plain\"," + guarded + "\r\n";
    QCOMPARE(written(model, u"Business Name,Phone"_qs, u","_qs), both);

    // Turned off, a value is written as it is, apart from the doubled quotes.
    QByteArray plain = value.toUtf8();
    // Inner quotes are doubled before the outer pair is added; the other way round, the outer
    // quotes would be doubled too.
    plain.replace('"', "\"\"");
    plain = '"' + plain + '"';
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("leads.csv"));
    // The final false switches the guard off, so =1+2 is written without the apostrophe. The
    // nullptr before it stands where the other calls pass their error text.
    QVERIFY(
        SaveRecords(fileName, model, u"Business Name,Phone"_qs, u","_qs, { 0, 1 }, nullptr, false));
    QCOMPARE(fileBytes(fileName), header + plain + ",\"555\"\r\n\"Plain\"," + plain + "\r\n");
}

QTEST_GUILESS_MAIN(tst_ExportWriter)
#include "tst_exportwriter.moc"
