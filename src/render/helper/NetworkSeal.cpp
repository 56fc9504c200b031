/*
 * Gives the calling process an empty network namespace, as root directly and otherwise together
 * with a user namespace whose identity maps are then written through /proc/self.
 */
#include "NetworkSeal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

} // namespace

bool leaveNetwork()
{
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0)
        return true;
    // Read before the unshare: in a new user namespace without maps both would come back as the
    // overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    // The same user and group inside as outside, so that the user's own files stay theirs.
    writeFile("/proc/self/setgroups", "deny");
    writeFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1\n");
    // An unprivileged process may write this map only once setgroups is denied.
    writeFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1\n");
    return true;
}
