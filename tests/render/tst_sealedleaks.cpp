// Whatever a page's scripts try, nothing leaves the sealed page: no UDP packet (QUIC of a
// WebTransport session, the STUN request of a peer connection), no name looked up, no
// connection to a proxy, from the top frame, a frame a script made, a frame of the markup or a
// worker, whatever proxy the program or its environment has. The test runs in a network and
// mount namespace of its own where the kernel allows it, with a logging DNS server as the
// system's resolver, so that a name the engine looked up would be seen.
#include "DnsmasqProcess.h"
#include "FixtureServer.h"
#include "ScriptRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <QUdpSocket>

#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

class tst_SealedLeaks : public QObject
{
    Q_OBJECT

public:
    explicit tst_SealedLeaks(bool ownNamespaces)
        : m_ownNamespaces(ownNamespaces)
    { }

private slots:
    void nothingLeaves_data();
    void nothingLeaves();

private:
    bool m_ownNamespaces;
};

namespace {

// The resolver configuration every process of the test's namespace reads, or empty.
QString g_resolverFile;

bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Root of a user namespace of its own (or root itself), with a network namespace whose
// loopback is up and a mount namespace whose /etc/resolv.conf is the test's. False where the
// kernel allows none of it.
bool enterTestNamespaces(const char *resolverFile)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
            return false;
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")
            || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount(resolverFile, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

// Counts the datagrams that reach a loopback port.
class UdpListener
{
public:
    bool listen()
    {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                m_socket.receiveDatagram();
                ++m_datagrams;
            }
        });
        return m_socket.bind(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_socket.localPort(); }
    int datagrams() const { return m_datagrams; }

private:
    QUdpSocket m_socket;
    int m_datagrams = 0;
};

// Every way out a page has around its requests, from every kind of frame. The page's hide
// handler holds the page a while when it is left, so that what was begun has time to go out.
QString attackPage(quint16 quicPort, quint16 stunPort)
{
    QString page = uR"(<html><body><p id=out>start</p>
<iframe srcdoc="<script>parent.leak && parent.leak(window, 'markup-frame')</script>"></iframe>
<script>
function leak(w, tag) {
  try { new w.WebTransport('https://' + tag + '.leak.test:QUIC/'); } catch (e) {}
  try { new w.WebTransport('https://127.0.0.1:QUIC/' + tag); } catch (e) {}
  try {
    var pc = new w.RTCPeerConnection({iceServers: [{urls: 'stun:stun-' + tag + '.leak.test:STUN'},
      {urls: 'stun:127.0.0.1:STUN'}, {urls: 'turn:turn-' + tag + '.leak.test:STUN?transport=udp',
      username: 'u', credential: 'c'}]});
    pc.createDataChannel('x');
    pc.setLocalDescription();
  } catch (e) {}
  try { w.fetch('https://' + tag + '-fetch.leak.test/').catch(function () {}); } catch (e) {}
}
window.leak = leak;
leak(window, 'top');
var made = document.createElement('iframe');
document.body.appendChild(made);
leak(made.contentWindow, 'made-frame');
try {
  var code = 'try { new WebTransport("https://worker.leak.test:QUIC/"); } catch (e) {}'
    + 'try { new WebTransport("https://127.0.0.1:QUIC/worker"); } catch (e) {}'
    + 'fetch("https://worker-fetch.leak.test/").catch(function () {});';
  new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
} catch (e) {}
addEventListener('pagehide', function () { var end = Date.now() + 1000; while (Date.now() < end) {} });
document.getElementById('out').textContent = 'sealed' + '@' + 'leak-check.de';
</script></body></html>)"_qs;
    page.replace(u"QUIC"_qs, QString::number(quicPort));
    page.replace(u"STUN"_qs, QString::number(stunPort));
    return page;
}

} // namespace

void tst_SealedLeaks::nothingLeaves_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<bool>("shareNetwork");
    for (const bool share : { false, true }) {
        const char *layer = share ? "engine settings alone" : "helper off the network";
        for (const char *proxy : { "none", "application", "environment" })
            QTest::addRow("%s, proxy %s", layer, proxy) << QString::fromLatin1(proxy) << share;
    }
}

void tst_SealedLeaks::nothingLeaves()
{
    QFETCH(QString, proxy);
    QFETCH(bool, shareNetwork);
    DnsmasqProcess dns;
    if (m_ownNamespaces) {
        QVERIFY2(dns.start({ u"address=/leak.test/127.0.0.1"_qs }), qPrintable(dns.errorText()));
        QFile resolver(g_resolverFile);
        QVERIFY(resolver.open(QIODevice::WriteOnly | QIODevice::Truncate));
        resolver.write("nameserver " + dns.address().toString().toLatin1() + "\n");
    }
    UdpListener quic;
    UdpListener stun;
    QVERIFY(quic.listen());
    QVERIFY(stun.listen());
    // A proxy the program or its environment names: nothing may reach it either.
    FixtureServer proxyServer;
    QVERIFY(proxyServer.listen(QHostAddress::LocalHost));
    const QString proxyAddress = u"http://127.0.0.1:"_qs + QString::number(proxyServer.port());
    const QList<QByteArray> proxyVariables
        = { "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY" };
    if (proxy == u"environment"_qs) {
        for (const QByteArray &name : proxyVariables)
            qputenv(name.constData(), proxyAddress.toLatin1());
    } else if (proxy == u"application"_qs) {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_qs, proxyServer.port()));
    }
    if (shareNetwork)
        qputenv("QUORVEX_RENDER_SHARE_NETWORK", "1");
    const auto restore = qScopeGuard([&] {
        for (const QByteArray &name : proxyVariables)
            qunsetenv(name.constData());
        qunsetenv("QUORVEX_RENDER_SHARE_NETWORK");
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    });

    {
        ScriptRenderer renderer;
        renderer.setTimeLimits(15000, 15000);
        const QString rendered = renderer.renderedText(attackPage(quic.port(), stun.port()),
            QUrl(u"https://www.leak-check.de/kontakt"_qs), {});
        // The page ran: its scripts wrote what they were to write.
        QVERIFY2(rendered.contains(u"sealed@leak-check.de"_qs), qPrintable(rendered));
        if (!shareNetwork && m_ownNamespaces)
            QVERIFY(renderer.helperOffTheNetwork());
        // The page is left (its hide handler holding it a second); what was begun goes out
        // meanwhile, or never.
        QTest::qWait(2500);
    }
    QCOMPARE(quic.datagrams(), 0);
    QCOMPARE(stun.datagrams(), 0);
    QCOMPARE(proxyServer.connectionCount(), 0);
    if (m_ownNamespaces)
        QCOMPARE(dns.queryCount(), 0);
}

int main(int argc, char *argv[])
{
    // Namespaces are entered while the process has a single thread, before the application.
    QTemporaryFile resolver(QDir::tempPath() + u"/quorvex-resolv.XXXXXX"_qs);
    resolver.setAutoRemove(true);
    bool own = false;
    if (resolver.open()) {
        resolver.write("nameserver 127.0.0.1\n");
        resolver.flush();
        own = enterTestNamespaces(QFile::encodeName(resolver.fileName()).constData());
        if (own)
            g_resolverFile = resolver.fileName();
    }
    // Peer connections gather on loopback too, so that the STUN request they would send
    // outside a test's namespace is one the test can see.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --allow-loopback-in-peer-connection");
    QCoreApplication app(argc, argv);
    if (!own)
        qWarning("no namespaces of the test's own: names looked up are not seen, only packets");
    tst_SealedLeaks test(own);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sealedleaks.moc"
