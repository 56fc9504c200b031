#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Makes a helper process that a test starts (a proxy, the sample service, the program under
// test) end with the test: when the test crashes or is killed, nothing it started lives on to
// hold a port, a file or CTest's output. The kernel sends the signal when the thread that
// started the process ends, so start helpers from the test's main thread.
inline void endWithParent(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above: then nobody would send the signal.
        if (::getppid() != parent)
            ::_exit(127);
    });
}
