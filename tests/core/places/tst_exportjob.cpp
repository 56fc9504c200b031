/*
 * Runs ExportJob against files in temporary folders and checks its outcome, its bytes and what is
 * left in the folder. Rows from lead() go into a ResultModel, options() picks the format from the
 * file name, and finish() starts the job and waits for its finished signal. The delimited output
 * is compared with what SaveRecords writes for the same rows. A cancelled job must leave the old
 * file as it was, and one that fails must create nothing.
 */
#include "places/ExportJob.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <numeric>

namespace {
LeadRow lead(int i)
{
    // The remainder of i picks the kind of name: 0 gives Łódź, which Latin-1 cannot hold, 1 gives
    // Café, which it can, and 2 gives a formula such as =SUM(2). The number is also the place id,
    // so rows differ for different i.
    LeadRow row;
    row[ColCategory] = QStringLiteral("Bakery");
    // UTF-16 and Latin-1 rows, and a value a spreadsheet would run.
    row[ColBusinessName] = i % 3 == 0 ? QStringLiteral("Łódź %1").arg(i)
        : i % 3 == 1                  ? QStringLiteral("Café %1").arg(i)
                                      : QStringLiteral("=SUM(%1)").arg(i);
    row[ColReviews] = QString::number(i);
    row[PlaceIdValue] = QString::number(i);
    return row;
}

ExportJob::Options options(const QString &fileName)
{
    ExportJob::Options o;
    o.fileName = fileName;
    // The name alone decides the format here, so a test switches to a workbook just by ending its
    // file name in .xlsx.
    o.workbook = exportFormatOfFileName(fileName) == ExportFormat::Workbook;
    o.exportFields = QStringLiteral("Business Name,Reviews");
    o.delimiter = QStringLiteral(";");
    o.fallbackCategory = QStringLiteral("Bakery");
    return o;
}

// Runs the job to its end, the events of this thread flowing.
ExportJob::Outcome finish(ExportJob &job, QString *error = nullptr)
{
    // The spy has to be connected before start(), or an early signal could be missed. A job still
    // silent after 60 seconds counts as Failed, and then the error text stays untouched.
    QSignalSpy finished(&job, &ExportJob::finished);
    job.start();
    if (!finished.wait(60000))
        return ExportJob::Outcome::Failed;
    if (error)
        *error = finished.at(0).at(1).toString();
    return finished.at(0).at(0).value<ExportJob::Outcome>();
}
} // namespace

class tst_ExportJob : public QObject
{
    Q_OBJECT

private slots:
    void writesWhatTheWriterWrites_data();
    void writesWhatTheWriterWrites();
    void cancelLeavesTheOldFile_data();
    void cancelLeavesTheOldFile();
    void failureLeavesNothing();
};

void tst_ExportJob::writesWhatTheWriterWrites_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    // More than one piece, the last one short.
    QTest::newRow("several pieces") << 4501;
}

// The file is the delimited writer's, byte for byte, for the rows in the order given, even when
// the list changes while it is written; progress ends at the total.
void tst_ExportJob::writesWhatTheWriterWrites()
{
    QFETCH(int, rows);
    QTemporaryDir dir;
    ResultModel results;
    for (int i = 0; i < rows; ++i)
        results.addRow(lead(i));
    QList<int> order(rows);
    // Filling from the back gives 2, 1, 0 for three rows, so a job that ignored the given order
    // would produce other bytes.
    std::iota(order.rbegin(), order.rend(), 0); // last row first

    const QString expected = dir.filePath(u"expected.csv"_qs);
    QVERIFY(SaveRecords(expected, results, u"Business Name,Reviews"_qs, u";"_qs, order));

    const QString fileName = dir.filePath(u"leads.csv"_qs);
    ExportJob job(results, order, options(fileName));
    QCOMPARE(job.total(), rows);
    // Both changes come after the job is built but before it starts, so the job has to work from
    // the rows as they were at construction.
    results.removeRowSet({ 0 });
    results.addRow(lead(99999));
    QSignalSpy progress(&job, &ExportJob::progress);
    QCOMPARE(finish(job), ExportJob::Outcome::Written);
    QCOMPARE(fileBytes(fileName), fileBytes(expected));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), rows);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // nothing left beside them
}

void tst_ExportJob::cancelLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("delimited") << u"leads.csv"_qs;
    QTest::newRow("workbook") << u"leads.xlsx"_qs;
}

void tst_ExportJob::cancelLeavesTheOldFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(name);
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    ResultModel results;
    for (int i = 0; i < 3000; ++i)
        results.addRow(lead(i));
    ExportJob job(results, { 0, 1, 2 }, options(fileName));
    // Cancelled before the thread looked: whatever it had written goes.
    job.cancel();
    QCOMPARE(finish(job), ExportJob::Outcome::Cancelled);
    QCOMPARE(fileBytes(fileName), QByteArray("the old file"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { name });

    // Not cancelled, the same job's rows replace it.
    ExportJob again(results, { 0, 1, 2 }, options(fileName));
    QCOMPARE(finish(again), ExportJob::Outcome::Written);
    QVERIFY(fileBytes(fileName) != QByteArray("the old file"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { name });
}

void tst_ExportJob::failureLeavesNothing()
{
    QTemporaryDir dir;
    ResultModel results;
    results.addRow(lead(1));
    // The parent folder does not exist. Both formats must report that with a text and must not
    // create the folder.
    for (const QString &name : { u"missing/leads.csv"_qs, u"missing/leads.xlsx"_qs }) {
        ExportJob job(results, { 0 }, options(dir.filePath(name)));
        QString error;
        QCOMPARE(finish(job, &error), ExportJob::Outcome::Failed);
        QVERIFY2(!error.isEmpty(), qPrintable(name));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"missing"_qs)));
    }
}

// The main made here supplies a QCoreApplication without a GUI, whose event loop finish() needs to
// receive the job's signals.
QTEST_GUILESS_MAIN(tst_ExportJob)
#include "tst_exportjob.moc"
