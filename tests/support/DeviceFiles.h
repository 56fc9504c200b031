#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Files that are no regular files, for tests of what writes files: a character device, a FIFO
// and a socket, each made in a folder of the test's own.
namespace DeviceFiles {

// Linux's memory devices: /dev/null (1, 3) and /dev/full (1, 7).
constexpr unsigned kNull = 3;
constexpr unsigned kFull = 7;

// A character device that behaves as /dev/null or /dev/full. Made as a node of the test's own
// where the test may make one (as root), so that a fault in the code under test can only spoil
// that node; else the system's own device, which such a user cannot replace. Empty when neither
// can be had.
inline QString memoryDevice(const QString &folder, unsigned minor)
{
    const QString own = folder + (minor == kFull ? u"/full"_qs : u"/null"_qs);
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
        return own;
    if (::geteuid() == 0)
        return {};
    return minor == kFull ? u"/dev/full"_qs : u"/dev/null"_qs;
}

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A bound Unix socket at path; the descriptor, or -1.
inline int bindSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline mode_t fileType(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// What a FIFO holds, read without waiting once its writer is gone.
inline QByteArray drain(int fd)
{
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(chunk, got);
    }
}

} // namespace DeviceFiles
