/*
 * The handler and the watcher share one pipe at file scope: onSignal writes a byte, and readPipe
 * later drains it from the event loop, updates the counts and emits one signal per drain.
 */
#include "InterruptWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeEnds[2] = { -1, -1 };
constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP };

void onSignal(int number)
{
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}
} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    // Non-blocking ends keep the handler from stalling on a full pipe and let readPipe's loop end
    // once it is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InterruptWatcher::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : stopSignals)
        ::sigaction(number, &action, nullptr);
}

InterruptWatcher::~InterruptWatcher()
{
    // Default handling comes back before the pipe closes, so no late signal writes to a closed
    // descriptor.
    for (const int number : stopSignals)
        ::signal(number, SIG_DFL);
    if (pipeEnds[0] >= 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
    }
}

void InterruptWatcher::readPipe()
{
    unsigned char buffer[16];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        // SIGINT, then SIGTERM: m_firstSignal stays 2, giving status 130.
        if (m_firstSignal == 0)
            m_firstSignal = buffer[0];
        m_interruptions += int(count);
    }
    emit interruptRequested();
}
