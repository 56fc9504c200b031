#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real dnsmasq answering for the names of the zone "test" on a loopback address of its own
// and port 53 (where Qt's resolver asks), started for one test and stopped with it. Names it
// does not know under "test" are NXDOMAIN; nothing is forwarded anywhere.
class DnsmasqProcess final
{
public:
    DnsmasqProcess() = default;
    ~DnsmasqProcess();
    DnsmasqProcess(const DnsmasqProcess &) = delete;
    DnsmasqProcess &operator=(const DnsmasqProcess &) = delete;

    // options: dnsmasq configuration lines for the records ("mx-host=...").
    bool start(const QStringList &options);
    void stop();

    QHostAddress address() const { return m_address; }
    // How many queries it has received so far.
    int queryCount() const;
    QString errorText() const { return m_error; }

    // A loopback address, other than 127.0.0.1, on whose port 53 nothing listens right now.
    static QHostAddress unusedLoopbackAddress();

private:
    bool startOnce(const QHostAddress &address, const QStringList &options);

    QTemporaryDir m_dir;
    QProcess m_process;
    QHostAddress m_address;
    QString m_error;
};
