/*
 * Checks the export of leads to an .xlsx workbook by writing real files and reading them back with
 * a separate reader, openpyxl, so writer and check share no code. A typical test fills a
 * ResultModel with rows from lead(), calls SaveWorkbook with chosen columns and row indexes, then
 * has readBack() turn the file into JSON and compares its cells, sheet names or widths. Cells
 * arrive as a type tag with a value, so a number stored as text counts as a difference. Other
 * tests look at the folder instead: permissions, leftovers and what survives a failed save. Two
 * table-driven tests need no file and check how sheet names and target file names are derived.
 */
#include "places/ResultModel.h"
#include "places/ExportFormat.h"
#include "places/XlsxExport.h"
#include "places/ExportWriter.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Tests change only the name and category, and rely on the rest: the plus sign in the phone number
// shows that it is kept as text, and the shared default category gives the sheet its name.
LeadRow lead(const QString &name, const QString &category = QStringLiteral("Bakery"))
{
    LeadRow row;
    row[ColCategory] = category;
    row[ColLocation] = QStringLiteral("Springfield");
    row[ColBusinessName] = name;
    row[ColPhone] = QStringLiteral("+61 2 9000 0001");
    row[ColReviews] = QStringLiteral("12");
    row[ColLatitude] = QStringLiteral("-33.8688");
    row[ColLongitude] = QStringLiteral("151.2093");
    row[PlaceIdValue] = QStringLiteral("1234");
    return row;
}

// Debian's interpreter first: python3-openpyxl is installed for it, whatever else is on PATH.
QString python()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    // With no interpreter found this is an empty path; the probe in initTestCase() then fails and
    // tells the reader what to install.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The workbook as openpyxl reads it (see read_workbook.py); an empty object when it cannot.
QJsonObject readBack(const QString &fileName)
{
    const QString script = qEnvironmentVariable("QUORVEX_TEST_SOURCE_DIR")
        + QStringLiteral("/tests/core/places/read_workbook.py");
    QProcess process;
    endWithParent(process);
    process.start(python(), { script, fileName });
    // waitForFinished() comes first because an exit code means something only once the process has
    // ended. A script that fails, or takes more than two minutes, leaves its error output in the
    // test log, and the caller gets an object without any of the expected keys.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning("%s", process.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Row 0 is the header, so the lead at index i of an export is at row i + 1. Columns count from 0
// in the order of the exported columns, not of the model. An empty cell comes back as an empty
// array.
QJsonArray cell(const QJsonObject &book, int row, int column)
{
    return book[u"rows"_qs].toArray()[row].toArray()[column].toArray();
}

// The tag keeps a text cell "12" apart from a number cell 12, which comparing the bare values
// through strings would not.
QJsonArray text(const QString &value)
{
    return { u"s"_qs, value };
}

QJsonArray number(double value)
{
    return { u"n"_qs, value };
}

// Hidden entries are listed too, so that a scratch file left behind under a dot name is noticed.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
} // namespace

// Qt Test finds its tests through the private slots, so a new test has to be declared here to run.
// A slot ending in _data fills the table for the slot of the same name without that ending.
class tst_XlsxExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void valuesStayWhatTheyAre();
    void charactersXmlForbidsAreLeftOut();
    void longValueIsCutAfterEscaping();
    void rowsBeyondASheetContinueOnFurtherSheets();
    void madeBesideTheTarget();
    void numbersOnlyWhereTheWholeValueIsOne();
    void sameColumnsAndRowsAsTheDelimitedExport();
    void emptyListHoldsTheHeaderAlone();
    void widthsFitMostValuesWithinBounds();
    void sheetNames_data();
    void sheetNames();
    void fileNameDecidesOverFilter_data();
    void fileNameDecidesOverFilter();
    void failedWriteLeavesOldFileWhole();
    void missingFolderWritesNothing();
};

// Qt Test runs this before the other slots and skips them all when it fails, so a machine without
// openpyxl reports one clear reason instead of a row of failed comparisons.
void tst_XlsxExport::initTestCase()
{
    QProcess probe;
    endWithParent(probe);
    probe.start(python(), { u"-c"_qs, u"import openpyxl"_qs });
    QVERIFY2(probe.waitForFinished(60000) && probe.exitCode() == 0,
        "python3 with openpyxl (python3-openpyxl) is needed to read the workbook back");
}

void tst_XlsxExport::valuesStayWhatTheyAre()
{
    const QString longValue = QString(40000, u'x');
    // Each name is one that a careless writer would change: text that looks like a formula, a
    // carriage return that an XML parser would turn into a line feed, a literal _x0041_ that a
    // reader would decode to "A", outer blanks, leading zeros. The overlong value must stay last,
    // because the loop below stops before it.
    const QStringList names {
        u"Caf\u00e9 Zo\u00eb \u5317\u4eac"_qs,
        u"Pizza \U0001F355 Place"_qs,
        u"Joe's \"Best\" Buns"_qs,
        u"=1+2"_qs,
        u"=HYPERLINK(\"http://x.example\",\"Go\")"_qs,
        u"@SUM(A1)"_qs,
        u"Line 1\nLine 2"_qs,
        u"Line 1\r\nLine 2\ttab"_qs,
        u"_x0041_ and _x005F_"_qs,
        u"  padded  "_qs,
        u"00123"_qs,
        longValue,
    };
    ResultModel model;
    QList<int> rows;
    for (const QString &name : names) {
        // Read before the row is added, the count is the index that the new row gets.
        rows.append(model.rowCount());
        model.addRow(lead(name));
    }
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"leads.xlsx"_qs);
    QString error;
    // All rows share the category "Bakery", so that names the sheet and the "x" passed here must
    // not appear.
    QVERIFY2(SaveWorkbook(fileName, model, u"Business Name,Phone"_qs, rows, u"x"_qs, &error),
        qPrintable(error));

    const QJsonObject book = readBack(fileName);
    QCOMPARE(book[u"sheets"_qs].toArray(), QJsonArray { u"Bakery"_qs });
    // Panes frozen at A2 keep row 1, the header, in view while the rest scrolls.
    QCOMPARE(book[u"freeze"_qs].toString(), u"A2"_qs);
    QCOMPARE(book[u"headerBold"_qs].toArray(), (QJsonArray { true, true }));
    QCOMPARE(cell(book, 0, 0), text(u"Business Name"_qs));
    // The header makes one row more than the names. Checking this first also means that the row
    // lookups below stay within the array.
    QCOMPARE(book[u"rows"_qs].toArray().size(), names.size() + 1);
    for (int i = 0; i < names.size() - 1; ++i) {
        QCOMPARE(cell(book, i + 1, 0), text(names.at(i)));
        // A phone number stays text, with its plus sign and no quote in front.
        QCOMPARE(cell(book, i + 1, 1), text(u"+61 2 9000 0001"_qs));
    }
    // Excel holds at most 32767 characters in a cell: the rest is cut, not the whole workbook.
    QCOMPARE(cell(book, names.size(), 0), text(longValue.left(32767)));
}

// A value from a tel: link or typed in may hold characters that no XML document may hold; one of
// them would make the whole workbook unreadable, so they are left out. The delimited export
// keeps every value as it came.
void tst_XlsxExport::charactersXmlForbidsAreLeftOut()
{
    struct Case
    {
        QString value;
        QString shown; // empty: an empty cell
    };
    const QList<Case> cases {
        { u"tel:+1\uFFFE555\uFFFF"_qs, u"tel:+1555"_qs },
        { u"\uFFFF"_qs, QString() },
        { u"bell\u0007 nul\u0000 esc\u001B"_qs, u"bell nul esc"_qs },
        { u"tab\t lf\n cr\r"_qs, u"tab\t lf\n cr\r"_qs },
        { u"lone \xD83D high"_qs, u"lone  high"_qs },
        { u"lone \xDE00 low"_qs, u"lone  low"_qs },
        { u"swapped \xDE00\xD83D"_qs, u"swapped "_qs },
        { u"pair \U0001F355 kept"_qs, u"pair \U0001F355 kept"_qs },
        { u"kept \u007F\u0085\uFFFD\uFDD0"_qs, u"kept \u007F\u0085\uFFFD\uFDD0"_qs },
        // What is left after the removal is what a reader must not decode.
        { u"_x00\uFFFE41_"_qs, u"_x0041_"_qs },
    };
    ResultModel model;
    QList<int> rows;
    for (const Case &c : cases) {
        rows.append(model.rowCount());
        // The category carries a forbidden character as well, since it ends up in the workbook as
        // the sheet's name.
        model.addRow(lead(c.value, u"Pizza\uFFFE"_qs));
    }
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"forbidden.xlsx"_qs);
    QString error;
    QVERIFY2(SaveWorkbook(fileName, model, u"Business Name,Phone"_qs, rows, QString(), &error),
        qPrintable(error));
    const QJsonObject book = readBack(fileName);
    QCOMPARE(book[u"sheets"_qs].toArray(), QJsonArray { u"Pizza"_qs });
    QCOMPARE(book[u"rows"_qs].toArray().size(), cases.size() + 1);
    for (int i = 0; i < cases.size(); ++i) {
        const QString &shown = cases.at(i).shown;
        // An empty text cell would come back as a tagged pair, so comparing with a bare empty
        // array demands that nothing is stored at all.
        QVERIFY2(cell(book, i + 1, 0) == (shown.isEmpty() ? QJsonArray() : text(shown)),
            qPrintable(u"row %1"_qs.arg(i + 1)));
        QCOMPARE(cell(book, i + 1, 1), text(u"+61 2 9000 0001"_qs));
    }

    QBuffer delimited;
    QVERIFY(delimited.open(QIODevice::WriteOnly));
    QVERIFY(writeRecords(delimited, model, u"Business Name"_qs, u","_qs, { 0 }, false));
    // The expected bytes start with a UTF-8 byte order mark; EF BF BE and EF BF BF are U+FFFE and
    // U+FFFF. The literal is split before 555 because a \x escape takes every hex digit that
    // follows and would swallow the fives.
    QCOMPARE(delimited.data(),
        QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"tel:+1\xEF\xBF\xBE"
                   "555\xEF\xBF\xBF\"\r\n"));
}

// The _x005F_ that keeps a value's own _xHHHH_ from being decoded counts toward the cell's limit.
void tst_XlsxExport::longValueIsCutAfterEscaping()
{
    // Unescaped this is 7 × 4700 = 32,900 characters, already over the limit. Escaping turns
    // _x263A_ into _x005F_x263A_, which is 7 characters for the underscore and 6 for the rest.
    const QString escapes = QString(u"_x263A_"_qs).repeated(4700);
    // The emoji takes two UTF-16 units, at positions 32,767 and 32,768. Only its first half would
    // fit, so the cut has to fall one unit earlier.
    const QString emojiAtTheEnd = QString(32766, u'y') + u"\U0001F355 and more"_qs;
    ResultModel model;
    // The short rows on both sides show that cutting a value does not disturb its neighbours.
    model.addRow(lead(u"Before"_qs));
    model.addRow(lead(escapes));
    model.addRow(lead(emojiAtTheEnd));
    model.addRow(lead(u"After"_qs));
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"escapes.xlsx"_qs);
    QString error;
    QVERIFY2(SaveWorkbook(fileName, model, u"Business Name"_qs, { 0, 1, 2, 3 }, QString(), &error),
        qPrintable(error));
    const QJsonObject book = readBack(fileName);
    QCOMPARE(cell(book, 1, 0), text(u"Before"_qs));
    // Each _x263A_ is stored in 13 characters: 2520 of them and the underscore of the next fill
    // the 32,767 exactly.
    QCOMPARE(cell(book, 2, 0), text(escapes.left(2520 * 7 + 1)));
    // A character outside the basic plane is never split.
    QCOMPARE(cell(book, 3, 0), text(QString(32766, u'y')));
    QCOMPARE(cell(book, 4, 0), text(u"After"_qs));
}

// A sheet holds 1,048,576 rows with its header; the rows beyond go on further sheets, each with
// the header in view. A test limit shows it with a few rows.
void tst_XlsxExport::rowsBeyondASheetContinueOnFurtherSheets()
{
    // The limit counts data rows only: 1,048,576 less the header that each sheet repeats. One lead
    // more than that already needs a second sheet.
    QCOMPARE(kWorkbookRowsPerSheet, 1048575);
    QCOMPARE(workbookRowsPerSheet(), 1048575);
    QCOMPARE(workbookSheetCount(1048575), 1);
    QCOMPARE(workbookSheetCount(1048576), 2);
    QCOMPARE(workbookSheetCount(1100000), 2);

    setWorkbookRowsPerSheetForTesting(3);
    // A failed check returns from the function at once, so the limit is reset by a guard;
    // otherwise the tests that follow could run with three rows a sheet.
    const auto restore = qScopeGuard([] { setWorkbookRowsPerSheetForTesting(0); });
    // No rows still make one sheet, since the header needs a place. Seven rows fill 3 + 3 + 1, and
    // six end exactly on a boundary without an empty third sheet.
    QCOMPARE(workbookSheetCount(0), 1);
    QCOMPARE(workbookSheetCount(3), 1);
    QCOMPARE(workbookSheetCount(6), 2);
    QCOMPARE(workbookSheetCount(7), 3);

    struct Case
    {
        QString category;
        int rows;
        QStringList sheets;
    };
    const QString longName = QString(31, u'c');
    // A sheet name may have 31 characters, so the number takes its room from the name: 29 letters
    // and " 2" make 31. In the last case that result equals the first sheet's name, and names
    // within a workbook must differ, so one more letter goes.
    const QList<Case> cases {
        { u"Bakery"_qs, 7, { u"Bakery"_qs, u"Bakery 2"_qs, u"Bakery 3"_qs } },
        { u"Bakery"_qs, 6, { u"Bakery"_qs, u"Bakery 2"_qs } },
        { longName, 4, { longName, QString(29, u'c') + u" 2"_qs } },
        // The numbered name would repeat the first: a shorter one is taken.
        { QString(29, u'c') + u" 2"_qs, 4,
            { QString(29, u'c') + u" 2"_qs, QString(28, u'c') + u" 2"_qs } },
    };
    for (const Case &c : cases) {
        ResultModel model;
        QList<int> rows;
        for (int i = 0; i < c.rows; ++i) {
            rows.append(model.rowCount());
            model.addRow(lead(u"Place %1"_qs.arg(i), c.category));
        }
        QTemporaryDir dir;
        const QString fileName = dir.filePath(u"sheets.xlsx"_qs);
        QString error;
        QVERIFY2(SaveWorkbook(fileName, model, u"Business Name,Phone"_qs, rows, QString(), &error),
            qPrintable(error));
        const QJsonObject book = readBack(fileName);
        QCOMPARE(book[u"sheets"_qs].toArray(), QJsonArray::fromStringList(c.sheets));
        const QJsonArray sheets = book[u"allSheets"_qs].toArray();
        QCOMPARE(sheets.size(), c.sheets.size());
        // Counts on across the sheets instead of starting again on each, so a lead that is lost,
        // repeated or out of order at a sheet boundary shows up.
        int next = 0;
        for (const QJsonValue &value : sheets) {
            const QJsonObject sheet = value.toObject();
            QCOMPARE(sheet[u"freeze"_qs].toString(), u"A2"_qs);
            QCOMPARE(sheet[u"headerBold"_qs].toArray(), (QJsonArray { true, true }));
            const QJsonArray lines = sheet[u"rows"_qs].toArray();
            QCOMPARE(
                lines[0].toArray(), (QJsonArray { text(u"Business Name"_qs), text(u"Phone"_qs) }));
            // The header and one to three leads: a continuation sheet without leads would fail
            // here.
            QVERIFY(lines.size() >= 2 && lines.size() <= 4);
            for (qsizetype i = 1; i < lines.size(); ++i)
                QCOMPARE(lines[i].toArray()[0].toArray(), text(u"Place %1"_qs.arg(next++)));
        }
        QCOMPARE(next, c.rows);
    }
}

// The workbook is made in the target's folder, as the delimited export's file is, so a small or
// unusable temporary folder does not matter; the new file gets the permissions a new file gets,
// a replaced one keeps its own, and a link keeps pointing at the file it named.
void tst_XlsxExport::madeBesideTheTarget()
{
    // Made before TMPDIR is changed, because this folder is itself created in the temporary
    // folder.
    QTemporaryDir dir;
    const QString unusable = dir.filePath(u"not-a-folder"_qs);
    QVERIFY(QFile(unusable).open(QIODevice::WriteOnly));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(unusable));
    const auto restore = qScopeGuard([&savedTemp] {
        // isNull() and not isEmpty(): a variable that was set but empty is put back as such, and
        // only one that was unset is removed.
        if (savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
    });
    // Proves that temporary files really cannot be made now. Without this the successful save
    // below would say nothing about where the export works.
    QVERIFY(!QTemporaryFile().open());

    ResultModel model;
    model.addRow(lead(u"A"_qs));
    const QString target = dir.filePath(u"out/leads.xlsx"_qs);
    QVERIFY(QDir(dir.path()).mkdir(u"out"_qs));
    // Every file the export makes, even one removed at once, is seen being made there.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Non-blocking, so that an export that makes nothing in the folder leads to a count of 0 and a
    // failed check rather than a read that waits forever.
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // The watch has to be in place before the save: inotify queues events from then on, and they
    // are read once the export is done.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(dir.filePath(u"out"_qs)).constData(),
                IN_CREATE)
        >= 0);
    QString error;
    // With this mask a file asked for as 0666 becomes 0640, the permissions expected below. The
    // old mask is put back before the result is checked, as a failed check would leave the
    // function with the mask still changed.
    const mode_t mask = ::umask(027);
    const bool saved = SaveWorkbook(target, model, QString(), { 0 }, QString(), &error);
    ::umask(mask);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(entries(dir.filePath(u"out"_qs)), QStringList { u"leads.xlsx"_qs });
    // The buffer is read through inotify_event pointers, so it needs that type's alignment.
    alignas(inotify_event) char events[8192];
    const ssize_t length = ::read(watch, events, sizeof events);
    int made = 0;
    for (ssize_t at = 0; at < length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(events + at);
        made += (event->mask & IN_CREATE) ? 1 : 0;
        // Records vary in length: each header is followed by len bytes of file name, so both have
        // to be skipped to reach the next one.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    // The workbook and the scratch file of its one sheet.
    QVERIFY2(made >= 2, qPrintable(QString::number(made)));
    QCOMPARE(QFileInfo(target).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadGroup);

    // 0604 is an unusual mode. A file newly made under the common mask 022 would be 0644, so
    // finding 0604 after the save means that the old permissions were carried over.
    QVERIFY(QFile::setPermissions(target,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadOther));
    const QString link = dir.filePath(u"link.xlsx"_qs);
    QVERIFY(QFile::link(target, link));
    model.addRow(lead(u"B"_qs));
    // Saved through the link: the link must stay a link, and the file in the other folder must be
    // the one that gains the second lead. Its row count of 3 is the header and both leads.
    QVERIFY2(SaveWorkbook(link, model, QString(), { 0, 1 }, QString(), &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(target).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadOther);
    QCOMPARE(readBack(target)[u"rows"_qs].toArray().size(), 3);
    QCOMPARE(entries(dir.filePath(u"out"_qs)), QStringList { u"leads.xlsx"_qs });
}

// Puts each value into four number columns and Zip Code at once. A value becomes a number only if
// all of it reads as one: "007" gives 7 under Reviews but stays "007" as a zip code, and a leading
// blank or a thousands comma is enough to keep text.
void tst_XlsxExport::numbersOnlyWhereTheWholeValueIsOne()
{
    struct Case
    {
        QString value;
        // The JSON type chooses the expected kind of cell, so 12.0 and "12" are different
        // expectations.
        QJsonValue expected; // a number, a text, or null for an empty cell
    };
    const QList<Case> cases {
        { u"12"_qs, 12.0 },
        { u"-33.8688"_qs, -33.8688 },
        { u"+151.5"_qs, 151.5 },
        { u"0"_qs, 0.0 },
        { u".5"_qs, 0.5 },
        { u"1e3"_qs, 1000.0 },
        { u"007"_qs, 7.0 },
        { u""_qs, QJsonValue::Null },
        { u"12 reviews"_qs, u"12 reviews"_qs },
        { u"1,234"_qs, u"1,234"_qs },
        { u" 12"_qs, u" 12"_qs },
        { u"-"_qs, u"-"_qs },
        { u"inf"_qs, u"inf"_qs },
        { u"nan"_qs, u"nan"_qs },
        { u"0x1F"_qs, u"0x1F"_qs },
        { u"\u0661\u0662"_qs, u"\u0661\u0662"_qs },
        // More digits than a number cell keeps: text, so that nothing is rounded away.
        { u"1234567890123456789"_qs, u"1234567890123456789"_qs },
    };
    ResultModel model;
    QList<int> rows;
    for (const Case &c : cases) {
        LeadRow row = lead(c.value);
        row[ColReviews] = row[ColCheckins] = row[ColLatitude] = row[ColLongitude] = c.value;
        // The same text in a column that is never a number stays text.
        row[ColZipCode] = c.value;
        rows.append(model.rowCount());
        model.addRow(row);
    }
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"numbers.xlsx"_qs);
    QVERIFY(SaveWorkbook(
        fileName, model, u"Reviews,Checkins,Zip Code,Latitude,Longitude"_qs, rows, QString()));
    const QJsonObject book = readBack(fileName);
    // Pins Zip Code at index 2, which the loop below depends on when it treats columns 0, 1, 3 and
    // 4 as the number columns.
    QCOMPARE(cell(book, 0, 2), text(u"Zip Code"_qs));
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        const QJsonArray expected = c.expected.isNull() ? QJsonArray()
            : c.expected.isDouble()                     ? number(c.expected.toDouble())
                                                        : text(c.expected.toString());
        for (int column : { 0, 1, 3, 4 }) {
            QVERIFY2(cell(book, i + 1, column) == expected, qPrintable(c.value));
        }
        const QJsonArray zip = c.value.isEmpty() ? QJsonArray() : text(c.value);
        QVERIFY2(cell(book, i + 1, 2) == zip, qPrintable(c.value));
    }
}

void tst_XlsxExport::sameColumnsAndRowsAsTheDelimitedExport()
{
    ResultModel model;
    for (int i = 0; i < 5; ++i)
        model.addRow(lead(QStringLiteral("Place %1").arg(i)));
    // The entry order and an unknown entry change nothing; the rows come in the order given.
    const QString fields = u"Phone,Nope,Category,Business Name"_qs;
    // Neither sorted nor complete, so the file must hold Place 3 and then Place 1.
    const QList<int> selected { 3, 1 };
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"part.xlsx"_qs);
    QVERIFY(SaveWorkbook(fileName, model, fields, selected, QString()));

    const QJsonArray rows = readBack(fileName)[u"rows"_qs].toArray();
    // The expected columns come from chosenExportColumns(). Phone is named first in the list but
    // comes out last, in the order of the model's columns.
    const QList<int> columns = chosenExportColumns(fields);
    QCOMPARE(columns, (QList<int> { ColCategory, ColBusinessName, ColPhone }));
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < columns.size(); ++i) {
        QCOMPARE(rows[0].toArray()[i].toArray(), text(resultColumnCaptions().at(columns[i])));
        // All three columns are text columns, so text() fits every cell; a number column such as
        // Reviews would need number() here.
        for (int r = 0; r < selected.size(); ++r)
            QCOMPARE(
                rows[r + 1].toArray()[i].toArray(), text(model.value(selected[r], columns[i])));
    }

    // Nothing chosen: every column, as in the delimited export.
    QVERIFY(SaveWorkbook(fileName, model, QString(), selected, QString()));
    QCOMPARE(readBack(fileName)[u"rows"_qs].toArray()[0].toArray().size(), int(ColumnCount));
}

void tst_XlsxExport::emptyListHoldsTheHeaderAlone()
{
    ResultModel model;
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"empty.xlsx"_qs);
    // Without rows there is no category to use, so the last name passed is used for the sheet,
    // with the slash, which a sheet name may not hold, turned into a blank.
    QVERIFY(SaveWorkbook(fileName, model, u"City,Email"_qs, {}, u"Pizza/Pasta"_qs));
    const QJsonObject book = readBack(fileName);
    QCOMPARE(book[u"sheets"_qs].toArray(), QJsonArray { u"Pizza Pasta"_qs });
    QCOMPARE(book[u"freeze"_qs].toString(), u"A2"_qs);
    const QJsonArray header { text(u"City"_qs), text(u"Email"_qs) };
    // The explicit QJsonValue makes the header one element, a list of one row. A bare array in the
    // braces can be taken as a plain copy instead.
    QCOMPARE(book[u"rows"_qs].toArray(), QJsonArray { QJsonValue(header) });

    // Rows of several searches: no one category names them.
    model.addRow(lead(u"A"_qs, u"Bakery"_qs));
    model.addRow(lead(u"B"_qs, u"Florist"_qs));
    // "Pizza" is passed again but must not be used: with two categories among the rows the sheet
    // gets the general name "Leads".
    QVERIFY(SaveWorkbook(fileName, model, u"City"_qs, { 0, 1 }, u"Pizza"_qs));
    QCOMPARE(readBack(fileName)[u"sheets"_qs].toArray(), QJsonArray { u"Leads"_qs });
}

void tst_XlsxExport::widthsFitMostValuesWithinBounds()
{
    ResultModel model;
    QList<int> rows;
    for (int i = 0; i < 20; ++i) {
        LeadRow row = lead(QString(30, u'n'));
        // One address in twenty is very long; it must not widen the column for the rest.
        row[ColFullAddress] = i == 7 ? QString(500, u'a') : QString(20, u'a');
        // Here every value is long, so leaving out rare long ones does not help, and only an upper
        // bound keeps the column usable.
        row[ColWebsite] = QString(200, u'w');
        rows.append(model.rowCount());
        model.addRow(row);
    }
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"widths.xlsx"_qs);
    QVERIFY(SaveWorkbook(
        fileName, model, u"Category,Business Name,Full Address,Website"_qs, rows, QString()));
    const QJsonObject widths = readBack(fileName)[u"widths"_qs].toObject();
    // The letters follow the exported order: A is Category, B Business Name, C Full Address and D
    // Website.
    const double category = widths[u"A"_qs].toDouble();
    const double name = widths[u"B"_qs].toDouble();
    const double address = widths[u"C"_qs].toDouble();
    const double website = widths[u"D"_qs].toDouble();
    // The caption has 8 characters and the value "Bakery" only 6, so the header must count toward
    // the width too.
    QVERIFY2(category >= QStringLiteral("Category").size() && category < 20,
        qPrintable(QString::number(category)));
    QVERIFY2(name >= 30 && name < 40, qPrintable(QString::number(name)));
    // Must fit the usual 20 characters and ignore the single 500; an average over all rows would
    // already be 44.
    QVERIFY2(address >= 20 && address < 30, qPrintable(QString::number(address)));
    QVERIFY2(website > 40 && website <= 70, qPrintable(QString::number(website)));
}

// Forbidden characters and line breaks become blanks, blanks and apostrophes at the ends go, the
// rest is cut to 31 characters, and "Leads" stands in when nothing is left.
void tst_XlsxExport::sheetNames_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("plain") << u"Bakery"_qs << u"Bakery"_qs;
    QTest::newRow("forbidden characters") << u"a[b]c:d*e?f/g\\h"_qs << u"a b c d e f g h"_qs;
    QTest::newRow("only forbidden characters") << u"[]:*?/\\"_qs << u"Leads"_qs;
    QTest::newRow("empty") << QString() << u"Leads"_qs;
    QTest::newRow("blanks") << u"  \t "_qs << u"Leads"_qs;
    QTest::newRow("control characters") << u"pizza\nnight\u0001"_qs << u"pizza night"_qs;
    QTest::newRow("apostrophes at the ends") << u"'Joe's'"_qs << u"Joe's"_qs;
    QTest::newRow("31 characters kept") << QString(31, u'c') << QString(31, u'c');
    QTest::newRow("longer cut") << QString(40, u'c') << QString(31, u'c');
    // The first 31 characters are 30 letters and a blank, so the end has to be trimmed after the
    // cut as well as before it.
    QTest::newRow("cut ends on a blank") << (QString(30, u'c') + u" dd"_qs) << QString(30, u'c');
    QTest::newRow("an emoji is not split")
        << (QString(30, u'c') + u"\U0001F355"_qs) << QString(30, u'c');
    // Excel keeps the name History for itself in any letter case, so the name is extended rather
    // than refused.
    QTest::newRow("reserved") << u"history"_qs << u"history leads"_qs;
    QTest::newRow("non-ASCII") << u"Caf\u00e9 \u5317\u4eac"_qs << u"Caf\u00e9 \u5317\u4eac"_qs;
    // Unlike a slash or a colon, these are removed without a blank in their place, so the word
    // stays whole.
    QTest::newRow("characters XML forbids") << u"\uFFFEBa\uFFFFke\xD800ry\xDC00"_qs << u"Bakery"_qs;
    QTest::newRow("nothing XML allows") << u"\uFFFF\uFFFE"_qs << u"Leads"_qs;
}

void tst_XlsxExport::sheetNames()
{
    QFETCH(QString, category);
    QFETCH(QString, sheet);
    QCOMPARE(workbookSheetName(category), sheet);
}

// Each row gives the name typed, the format chosen in the dialog's filter, and the file name and
// format that must result. A known extension wins over the choice; otherwise the chosen format's
// own extension is added. Delimited is the exception and leaves the name as it is.
void tst_XlsxExport::fileNameDecidesOverFilter_data()
{
    using F = ExportFormat;
    QTest::addColumn<QString>("name");
    QTest::addColumn<F>("chosen");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<F>("format");
    QTest::newRow("workbook, no extension")
        << u"/d/leads"_qs << F::Workbook << u"/d/leads.xlsx"_qs << F::Workbook;
    QTest::newRow("delimited, no extension")
        << u"/d/leads"_qs << F::Delimited << u"/d/leads"_qs << F::Delimited;
    QTest::newRow("workbook named .csv") << u"/d/a.csv"_qs << F::Workbook << u"/d/a.csv"_qs
                                         << F::Delimited;
    QTest::newRow("workbook named .txt") << u"/d/a.txt"_qs << F::Workbook << u"/d/a.txt"_qs
                                         << F::Delimited;
    QTest::newRow("delimited named .xlsx")
        << u"/d/a.xlsx"_qs << F::Delimited << u"/d/a.xlsx"_qs << F::Workbook;
    QTest::newRow("letter case") << u"/d/a.XlSx"_qs << F::Delimited << u"/d/a.XlSx"_qs
                                 << F::Workbook;
    // An unknown ending counts as part of the name, so .xlsx is added after it and does not
    // replace it.
    QTest::newRow("other extension")
        << u"/d/a.2024"_qs << F::Workbook << u"/d/a.2024.xlsx"_qs << F::Workbook;
    QTest::newRow("dot in the folder")
        << u"/d.csv/a"_qs << F::Workbook << u"/d.csv/a.xlsx"_qs << F::Workbook;
    // HubSpot's file is a .csv: chosen, a .csv stays its; a .hubspot.csv is its by name.
    QTest::newRow("hubspot, no extension")
        << u"/d/leads"_qs << F::HubSpot << u"/d/leads.csv"_qs << F::HubSpot;
    QTest::newRow("hubspot named .csv") << u"/d/a.CSV"_qs << F::HubSpot << u"/d/a.CSV"_qs
                                        << F::HubSpot;
    QTest::newRow("hubspot named .txt") << u"/d/a.txt"_qs << F::HubSpot << u"/d/a.txt"_qs
                                        << F::Delimited;
    QTest::newRow(".hubspot.csv decides")
        << u"/d/a.hubspot.csv"_qs << F::Delimited << u"/d/a.hubspot.csv"_qs << F::HubSpot;
    QTest::newRow("vcard, no extension")
        << u"/d/a"_qs << F::VCard << u"/d/a.vcf"_qs << F::VCard;
    QTest::newRow(".vcf decides") << u"/d/a.vcf"_qs << F::Workbook << u"/d/a.vcf"_qs << F::VCard;
    QTest::newRow("json lines, no extension")
        << u"/d/a"_qs << F::JsonLines << u"/d/a.jsonl"_qs << F::JsonLines;
    QTest::newRow(".jsonl decides") << u"/d/a.JSONL"_qs << F::Delimited << u"/d/a.JSONL"_qs
                                    << F::JsonLines;
    QTest::newRow("vcard named .csv") << u"/d/a.csv"_qs << F::VCard << u"/d/a.csv"_qs
                                      << F::Delimited;
}

void tst_XlsxExport::fileNameDecidesOverFilter()
{
    QFETCH(QString, name);
    QFETCH(ExportFormat, chosen);
    QFETCH(QString, fileName);
    QFETCH(ExportFormat, format);
    const ExportTarget target = exportTargetFor(name, chosen);
    QCOMPARE(target.fileName, fileName);
    QCOMPARE(target.format, format);
    // Only the workbook question is compared, because the name alone cannot settle the others: a
    // .csv may be HubSpot's or a delimited file, depending on what was chosen.
    QCOMPARE(exportFormatOfFileName(fileName) == ExportFormat::Workbook,
        format == ExportFormat::Workbook);
}

void tst_XlsxExport::failedWriteLeavesOldFileWhole()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"leads.xlsx"_qs);
    {
        // The inner block closes the file, so its bytes are on disk before the export starts.
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a good workbook");
    }
    ResultModel model;
    QList<int> rows;
    // The padding alone comes to 3000 × 40 = 120,000 characters, against a limit of 4096 bytes for
    // a file.
    for (int i = 0; i < 3000; ++i) {
        rows.append(model.rowCount());
        model.addRow(lead(QStringLiteral("Place %1 %2").arg(i).arg(QString(40, u'z'))));
    }

    QString error;
    const bool ok = withFileSizeLimit(
        4096, [&] { return SaveWorkbook(fileName, model, QString(), rows, QString(), &error); });

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(fileName), QByteArray("a good workbook"));
    // The old file must also be the only entry: a half-written workbook or a sheet's scratch file
    // may not stay beside it.
    QCOMPARE(entries(dir.path()), QStringList { u"leads.xlsx"_qs });
}

// The export must not create the folder itself; it has to fail with a message and leave the parent
// folder empty.
void tst_XlsxExport::missingFolderWritesNothing()
{
    ResultModel model;
    model.addRow(lead(u"A"_qs));
    QTemporaryDir dir;
    QString error;
    QVERIFY(!SaveWorkbook(
        dir.filePath(u"missing/leads.xlsx"_qs), model, QString(), { 0 }, QString(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(dir.path()), QStringList());
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_XlsxExport)
#include "tst_xlsxexport.moc"
