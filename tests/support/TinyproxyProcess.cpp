/*
 * Runs tinyproxy as a child process with a configuration written into a temporary directory.
 * start() picks a port; startOnce() writes the file, launches the program and polls until the port
 * accepts a connection, leaving the reason in m_error if it fails. After a failed round stop()
 * ends what is left of the process, so that m_process can be started again.
 */
#include "TinyproxyProcess.h"

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

TinyproxyProcess::~TinyproxyProcess()
{
    stop();
}

bool TinyproxyProcess::start(const QString &userName, const QString &password)
{
    if (!QFile::exists(executable())) {
        m_error = QStringLiteral("tinyproxy is not installed");
        return false;
    }
    // The port is free when probed but another process may take it before tinyproxy binds it:
    // try a few ports before giving up.
    for (int round = 0; round < 5; ++round) {
        const quint16 port = unusedLoopbackPort();
        if (port != 0 && startOnce(port, userName, password)) {
            m_port = port;
            return true;
        }
        stop();
    }
    return false;
}

bool TinyproxyProcess::startOnce(quint16 port, const QString &userName, const QString &password)
{
    const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write ") + config;
        return false;
    }
    QByteArray text = "Port " + QByteArray::number(port)
        + "\n"
          "Listen 127.0.0.1\n"
          "Timeout 60\n"
          "MaxClients 20\n"
          "Allow 127.0.0.1\n"
          "LogLevel Error\n"
          "LogFile \""
        + m_dir.filePath(QStringLiteral("tinyproxy.log")).toUtf8() + "\"\n";
    if (!userName.isEmpty())
        text += "BasicAuth " + userName.toUtf8() + ' ' + password.toUtf8() + "\n";
    // Added last, after the fixed settings and the credentials.
    text += m_extraConfig;
    file.write(text);
    file.close();

    // Nothing reads the proxy's output while a test runs: a full pipe would block it.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("stdout.log")));
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr.log")));
    endWithParent(m_process);
    // With -d tinyproxy stays in the foreground, so m_process is the proxy itself and its state
    // and id can be relied on.
    m_process.start(executable(), { QStringLiteral("-d"), QStringLiteral("-c"), config });
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("tinyproxy did not start: ") + m_process.errorString();
        return false;
    }
    // Listening is shown by a connection that is accepted while the process still runs.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            QFile log(m_dir.filePath(QStringLiteral("stderr.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("tinyproxy ended: ") + QString::fromLocal8Bit(log.readAll());
            return false;
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(1000)) {
            socket.abort();
            // Another program may hold the port and have accepted. The short wait lets a proxy
            // that could not bind exit, and lets QProcess notice it without an event loop; the
            // next turn of the loop then reports the end.
            m_process.waitForFinished(50);
            if (m_process.state() == QProcess::Running)
                return true;
            continue;
        }
        QThread::msleep(20);
    }
    m_error = QStringLiteral("tinyproxy did not listen in time");
    return false;
}

void TinyproxyProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // A polite request first, then a kill; together this blocks for at most about ten seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, which frees the port for the
    // caller.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
