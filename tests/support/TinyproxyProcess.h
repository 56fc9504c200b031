#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A loopback port on which nothing listened a moment ago; 0 when none could be had.
quint16 unusedLoopbackPort();

// A real tinyproxy on 127.0.0.1 and a free port, started for one test and stopped with it.
class TinyproxyProcess final
{
public:
    TinyproxyProcess() = default;
    ~TinyproxyProcess();
    TinyproxyProcess(const TinyproxyProcess &) = delete;
    TinyproxyProcess &operator=(const TinyproxyProcess &) = delete;

    // Without a user name the proxy asks for no credentials. False (with errorText) when the
    // proxy could not be started or did not listen in time.
    bool start(const QString &userName = {}, const QString &password = {});
    // Lines added to the proxy's configuration at the next start (say, "ConnectPort 1", which
    // makes it refuse tunnels to every other port).
    void setExtraConfig(const QByteArray &lines) { m_extraConfig = lines; }
    void stop();

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString errorText() const { return m_error; }
    static QString executable() { return QStringLiteral("/usr/bin/tinyproxy"); }

private:
    bool startOnce(quint16 port, const QString &userName, const QString &password);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_extraConfig;
};
