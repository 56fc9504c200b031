#include "ChildProcess.h"
#include "TinyproxyProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {
const char *const kChildMode = "QUORVEX_TEST_CHILD_WITH_PROXY";

// The child: a test process that starts a proxy, says where it is, and then dies.
int runChildWithProxy(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TinyproxyProcess proxy;
    if (!proxy.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(proxy.errorText()));
        return 3;
    }
    std::printf("%lld %u\n", static_cast<long long>(proxy.processId()), unsigned(proxy.port()));
    std::fflush(stdout);
    // The parent looks at the proxy first, then says when.
    std::getchar();
    if (qEnvironmentVariable(kChildMode) == u"crash") {
        const rlimit noCore {};
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    // Else wait to be killed, as CTest kills a test that ran out of time.
    for (;;)
        ::pause();
}

// Whether a process of that id still runs (a zombie waiting for its parent does not).
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}
} // namespace

// Helper processes (a proxy here; the sample service and the programs under test alike) end
// with the test that started them, however it ends.
class tst_HelperProcesses : public QObject
{
    Q_OBJECT

private slots:
    void endWithTheirTest_data();
    void endWithTheirTest();
};

void tst_HelperProcesses::endWithTheirTest_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the test crashes") << u"crash"_qs;
    QTest::newRow("the test is killed") << u"kill"_qs;
}

void tst_HelperProcesses::endWithTheirTest()
{
    QFETCH(QString, end);
    QProcess child;
    endWithParent(child);
    // The crashed child cannot clean up after itself: its files go where this test cleans up.
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildMode), end);
    environment.insert(u"TMPDIR"_qs, scratch.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath());
    QVERIFY(child.waitForStarted(30000));
    QVERIFY2(child.canReadLine() || child.waitForReadyRead(60000),
        child.readAllStandardError().constData());
    const QList<QByteArray> started = child.readLine().trimmed().split(' ');
    QCOMPARE(started.size(), 2);
    const qint64 proxy = started.at(0).toLongLong();
    const auto port = quint16(started.at(1).toUInt());
    QVERIFY(proxy > 0 && port > 0);
    // A proxy left behind by a failure here must not outlive this test either.
    const auto reap = qScopeGuard([proxy] {
        if (isRunning(proxy))
            ::kill(pid_t(proxy), SIGKILL);
    });
    QVERIFY(isRunning(proxy));
    QVERIFY(accepts(port));

    if (end == u"kill")
        ::kill(pid_t(child.processId()), SIGKILL);
    else
        child.write("\n");
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Only the process tells: its port, once free, may already serve a test running beside this one.
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(proxy), 10000);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildMode))
        return runChildWithProxy(argc, argv);
    QCoreApplication app(argc, argv);
    tst_HelperProcesses test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_helperprocesses.moc"
