// quorvex-render: the page helper of Quorvex. Renders the pages the program hands over on its
// standard input, with their scripts, in a web engine that has no way out, and answers on its
// standard output (see RenderChannel.h). Not meant to be run by hand.
#include "NetworkSeal.h"
#include "RenderChannel.h"
#include "SealedEngine.h"
#include "SealedPage.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

// The engine's own switches: whatever reaches past the request filter finds no way out.
// Every name resolves to nothing, QUIC and peer connections' UDP are off, every connection goes
// to a proxy where nothing listens (loopback included), and a page's script heap is bounded.
const char *const kEngineSwitches[] = {
    "--host-resolver-rules=MAP * ~NOTFOUND",
    "--disable-quic",
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
    "--webrtc-ip-handling-policy=disable_non_proxied_udp",
    "--proxy-server=http://127.0.0.1:9",
    "--proxy-bypass-list=<-loopback>",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-domain-reliability",
    "--no-pings",
    "--disable-blink-features=WebTransport,DirectSockets",
    "--disable-features=WebTransport,DnsOverHttps",
    "--js-flags=--max-old-space-size=384",
};

// Moves the program's end of the channel out of the way of the engine and its processes, which
// read and print as they like: standard input becomes /dev/null, standard output standard error.
int keepPrivately(int fd)
{
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (fd == STDOUT_FILENO) {
        ::dup2(STDERR_FILENO, fd);
    } else if (const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC); nothing >= 0) {
        ::dup2(nothing, fd);
        ::close(nothing);
    }
    return kept;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread exists: a namespace can be entered only by a single-threaded process.
    const bool sealed = qEnvironmentVariable("QUORVEX_RENDER_SHARE_NETWORK") != QLatin1String("1")
        && leaveNetwork();
    // The helper ends with the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;

    const int input = keepPrivately(STDIN_FILENO);
    const int output = keepPrivately(STDOUT_FILENO);

    // The switches the user gave the engine (its sandbox off, say) are kept; ours come after
    // them, so that none of theirs can open a way out.
    // The engine takes switches from the command line only after this mark.
    std::vector<QByteArray> arguments { QByteArray(argc > 0 ? argv[0] : "quorvex-render"),
        QByteArray("--webEngineArgs") };
    const QByteArray userSwitches = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const QByteArray &userSwitch : userSwitches.split(' ')) {
        if (!userSwitch.isEmpty())
            arguments.push_back(userSwitch);
    }
    for (const char *engineSwitch : kEngineSwitches)
        arguments.emplace_back(engineSwitch);
    std::vector<char *> argumentPointers;
    for (QByteArray &argument : arguments)
        argumentPointers.push_back(argument.data());
    int count = int(argumentPointers.size());
    argumentPointers.push_back(nullptr);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    MarkupScheme::registerScheme();
    QGuiApplication app(count, argumentPointers.data());

    bool failed = false;
    SealedEngine engine([output, &failed](const RenderMessage &message) {
        if (!failed && !writeAll(output, RenderChannel::frame(message))) {
            failed = true;
            QCoreApplication::quit();
        }
    });
    RenderChannel channel;
    QSocketNotifier incoming(input, QSocketNotifier::Read);
    QObject::connect(&incoming, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // The program closed its end: it wants no more pages.
        if (got <= 0) {
            incoming.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        channel.append(QByteArray(buffer, got));
        while (const std::optional<RenderMessage> message = channel.next())
            engine.handle(*message);
        if (channel.broken())
            QCoreApplication::quit();
    });

    RenderMessage ready;
    ready.kind = RenderMessage::Kind::Ready;
    ready.flag = sealed;
    if (!writeAll(output, RenderChannel::frame(ready)))
        return 1;
    return app.exec();
}
