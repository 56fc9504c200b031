#include "places/ExportJob.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"
#include "support/DeviceFiles.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <numeric>

using namespace DeviceFiles;

namespace {

// The four ways a list is exported: the writers themselves (the command line) and the window's
// job, each as delimited text and as a workbook.
enum Writer { Delimited, Workbook, WindowDelimited, WindowWorkbook };

bool exportTo(int writer, const ResultModel &model, const QString &fileName, QString &error)
{
    const QString fields = QStringLiteral("Business Name,City");
    switch (writer) {
    case Delimited:
        return SaveRecords(fileName, model, fields, u","_qs, { 0, 1 }, &error);
    case Workbook:
        return SaveWorkbook(fileName, model, fields, { 0, 1 }, u"Bakery"_qs, &error);
    default: {
        ExportJob::Options options;
        options.fileName = fileName;
        options.workbook = writer == WindowWorkbook;
        options.exportFields = fields;
        options.delimiter = u","_qs;
        ExportJob job(model, { 0, 1 }, options);
        QSignalSpy finished(&job, &ExportJob::finished);
        job.start();
        if (!finished.wait(60000))
            return false;
        error = finished.at(0).at(1).toString();
        return finished.at(0).at(0).value<ExportJob::Outcome>() == ExportJob::Outcome::Written;
    }
    }
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// An export to what is no regular file never puts a file in its place: a device or a FIFO is
// written into (or says why it could not be), anything else is refused.
class tst_ExportFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void devicesAndFifosAreWrittenInto_data();
    void devicesAndFifosAreWrittenInto();
    void whatIsNoFileIsRefused_data();
    void whatIsNoFileIsRefused();
    void aFailedWriteSaysWhy_data();
    void aFailedWriteSaysWhy();

private:
    void writers();

    QTemporaryDir m_root;
    QString m_scratch; // the temporary folder of this test
    std::unique_ptr<QTemporaryDir> m_dir;
    ResultModel m_model;
};

void tst_ExportFile::initTestCase()
{
    // A workbook for a device is made in the temporary folder first: this one, to see it go.
    QVERIFY(m_root.isValid());
    m_scratch = m_root.filePath(u"tmp"_qs);
    QVERIFY(QDir(m_root.path()).mkdir(u"tmp"_qs));
    qputenv("TMPDIR", QFile::encodeName(m_scratch));
    for (const char *name : { "Caf\u00e9 Zo\u00eb", "Joe's \"Best\" Buns" }) {
        LeadRow row;
        row[ColCategory] = u"Bakery"_qs;
        row[ColBusinessName] = QString::fromUtf8(name);
        row[ColCity] = u"Springfield"_qs;
        row[PlaceIdValue] = QString::fromUtf8(name);
        m_model.addRow(row);
    }
}

void tst_ExportFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(u"XXXXXX"_qs));
    QVERIFY(m_dir->isValid());
}

void tst_ExportFile::writers()
{
    QTest::addColumn<int>("writer");
    QTest::newRow("delimited") << int(Delimited);
    QTest::newRow("workbook") << int(Workbook);
    QTest::newRow("window, delimited") << int(WindowDelimited);
    QTest::newRow("window, workbook") << int(WindowWorkbook);
}

void tst_ExportFile::devicesAndFifosAreWrittenInto_data()
{
    writers();
}

void tst_ExportFile::devicesAndFifosAreWrittenInto()
{
    QFETCH(int, writer);
    const bool workbook = writer == Workbook || writer == WindowWorkbook;
    const QString folder = m_dir->path();
    QString error;

    // A FIFO that a program reads: it gets the whole export (the pipe holds it all), and stays.
    const QString fifo = folder + u"/fifo"_qs;
    QVERIFY(makeFifo(fifo));
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QVERIFY2(exportTo(writer, m_model, fifo, error), qPrintable(error));
    const QByteArray got = drain(reader);
    ::close(reader);
    if (workbook) {
        QVERIFY2(got.startsWith("PK\x03\x04") && got.size() > 1000, got.left(40).constData());
    } else {
        QBuffer expected;
        expected.open(QIODevice::WriteOnly);
        QVERIFY(writeRecords(expected, m_model, u"Business Name,City"_qs, u","_qs, { 0, 1 }));
        QCOMPARE(got, expected.data());
    }
    QCOMPARE(fileType(fifo), mode_t(S_IFIFO));

    // Nobody reads it: said at once, not waited for.
    QVERIFY(!exportTo(writer, m_model, fifo, error));
    QCOMPARE(error, u"no program reads from "_qs + fifo);
    QCOMPARE(fileType(fifo), mode_t(S_IFIFO));

    // A device such as /dev/null takes it and stays the device it was.
    const QString null = memoryDevice(folder, kNull);
    if (null.isEmpty())
        QSKIP("no character device to write to");
    QVERIFY2(exportTo(writer, m_model, null, error), qPrintable(error));
    QCOMPARE(fileType(null), mode_t(S_IFCHR));

    // A full disk says so in the system's words.
    const QString full = memoryDevice(folder, kFull);
    QVERIFY(!exportTo(writer, m_model, full, error));
    QCOMPARE(error, u"No space left on device"_qs);
    QCOMPARE(fileType(full), mode_t(S_IFCHR));

    // Nothing was left beside them, nor in the temporary folder.
    QStringList made { u"fifo"_qs };
    for (const QString &device : { null, full }) {
        if (device.startsWith(folder))
            made.append(QFileInfo(device).fileName());
    }
    made.sort();
    QCOMPARE(entries(folder), made);
    QCOMPARE(entries(m_scratch), QStringList());
}

void tst_ExportFile::whatIsNoFileIsRefused_data()
{
    writers();
}

void tst_ExportFile::whatIsNoFileIsRefused()
{
    QFETCH(int, writer);
    const QString folder = m_dir->path();
    const QString socket = folder + u"/socket"_qs;
    const int bound = bindSocket(socket);
    QVERIFY(bound >= 0);
    QString error;
    QVERIFY(!exportTo(writer, m_model, socket, error));
    ::close(bound);
    QCOMPARE(error, socket + u" is a socket, not a file"_qs);
    QCOMPARE(fileType(socket), mode_t(S_IFSOCK));

    const QString sub = folder + u"/leads.csv"_qs;
    QVERIFY(QDir(folder).mkdir(u"leads.csv"_qs));
    QVERIFY(!exportTo(writer, m_model, sub, error));
    QCOMPARE(error, sub + u" is a folder"_qs);
    QCOMPARE(entries(folder), (QStringList { u"leads.csv"_qs, u"socket"_qs }));
    QCOMPARE(entries(sub), QStringList());
    QCOMPARE(entries(m_scratch), QStringList());
}

void tst_ExportFile::aFailedWriteSaysWhy_data()
{
    QTest::addColumn<int>("writer");
    QTest::newRow("delimited") << int(Delimited);
    QTest::newRow("window, delimited") << int(WindowDelimited);
}

// A file that cannot grow (here by a size limit, whoever runs the test) names the cause, and the
// old file stays whole.
void tst_ExportFile::aFailedWriteSaysWhy()
{
    QFETCH(int, writer);
    const QString fileName = m_dir->filePath(u"leads.csv"_qs);
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    ResultModel many;
    for (int i = 0; i < 300; ++i) {
        LeadRow row;
        row[ColBusinessName] = QString(40, u'x');
        row[PlaceIdValue] = QString::number(i);
        many.addRow(row);
    }
    QString error;
    QList<int> rows(many.rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    const bool ok = withFileSizeLimit(4096, [&] {
        if (writer == Delimited)
            return SaveRecords(fileName, many, QString(), u","_qs, rows, &error);
        ExportJob::Options options;
        options.fileName = fileName;
        options.delimiter = u","_qs;
        ExportJob job(many, rows, options);
        QSignalSpy finished(&job, &ExportJob::finished);
        job.start();
        if (!finished.wait(60000))
            return false;
        error = finished.at(0).at(1).toString();
        return finished.at(0).at(0).value<ExportJob::Outcome>() == ExportJob::Outcome::Written;
    });
    QVERIFY(!ok);
    QCOMPARE(error, u"File too large"_qs);
    QCOMPARE(entries(m_dir->path()), QStringList { u"leads.csv"_qs });
    QFile old(fileName);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old\r\n"));
}

QTEST_GUILESS_MAIN(tst_ExportFile)
#include "tst_exportfile.moc"
