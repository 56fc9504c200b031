#include "DnsmasqProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QUdpSocket>

namespace {

QString executable()
{
    for (const char *path : { "/usr/sbin/dnsmasq", "/usr/bin/dnsmasq" }) {
        if (QFile::exists(QLatin1String(path)))
            return QLatin1String(path);
    }
    return {};
}

} // namespace

DnsmasqProcess::~DnsmasqProcess()
{
    stop();
}

QHostAddress DnsmasqProcess::unusedLoopbackAddress()
{
    for (int round = 0; round < 50; ++round) {
        const quint32 host = (127u << 24) | (QRandomGenerator::global()->bounded(1u, 255u) << 16)
            | (QRandomGenerator::global()->bounded(0u, 256u) << 8)
            | QRandomGenerator::global()->bounded(2u, 255u);
        QUdpSocket probe;
        if (probe.bind(QHostAddress(host), 53))
            return QHostAddress(host);
    }
    return {};
}

bool DnsmasqProcess::start(const QStringList &options)
{
    if (executable().isEmpty()) {
        m_error = QStringLiteral("dnsmasq is not installed");
        return false;
    }
    for (int round = 0; round < 5; ++round) {
        const QHostAddress address = unusedLoopbackAddress();
        if (!address.isNull() && startOnce(address, options)) {
            m_address = address;
            return true;
        }
        stop();
    }
    return false;
}

bool DnsmasqProcess::startOnce(const QHostAddress &address, const QStringList &options)
{
    const QString config = m_dir.filePath(QStringLiteral("dnsmasq.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write ") + config;
        return false;
    }
    QByteArray text = "port=53\nlisten-address=" + address.toString().toLatin1()
        + "\nbind-interfaces\nno-resolv\nno-hosts\nno-poll\nlocal=/test/\nlog-queries\n"
          "log-facility="
        + m_dir.filePath(QStringLiteral("dnsmasq.log")).toUtf8() + "\n";
    for (const QString &option : options)
        text += option.toUtf8() + '\n';
    file.write(text);
    file.close();
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("stdout.log")));
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr.log")));
    m_process.start(executable(),
        { QStringLiteral("--keep-in-foreground"), QStringLiteral("--conf-file=") + config,
            QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("dnsmasq.pid")),
            QStringLiteral("--user=root") });
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("dnsmasq did not start: ") + m_process.errorString();
        return false;
    }
    // Listening shows in the log once the cache is set up.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            QFile log(m_dir.filePath(QStringLiteral("stderr.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("dnsmasq ended: ") + QString::fromLocal8Bit(log.readAll());
            return false;
        }
        QFile log(m_dir.filePath(QStringLiteral("dnsmasq.log")));
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains("cleared cache"))
            return true;
        QThread::msleep(20);
    }
    m_error = QStringLiteral("dnsmasq did not get ready");
    return false;
}

int DnsmasqProcess::queryCount() const
{
    QFile log(m_dir.filePath(QStringLiteral("dnsmasq.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count("query["));
}

void DnsmasqProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}
