#include "JournalFileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kOpeningByte = 0;
constexpr int kUseByte = 1;
} // namespace

JournalFileLock::JournalFileLock(const QString &journalFile)
{
    const QByteArray name = QFile::encodeName(journalFile + QStringLiteral(".lock"));
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

JournalFileLock::~JournalFileLock()
{
    // The file stays: removing a lock file lets two programs lock two different files.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool JournalFileLock::set(short type, int byte, bool wait)
{
    if (m_fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int result;
    do
        result = ::fcntl(m_fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool JournalFileLock::tryLockOpening()
{
    return set(F_WRLCK, kOpeningByte, false);
}

void JournalFileLock::unlockOpening()
{
    set(F_UNLCK, kOpeningByte, false);
}

void JournalFileLock::shareUse()
{
    // Only a program setting the file aside holds it alone, and only for a moment.
    set(F_RDLCK, kUseByte, true);
}

bool JournalFileLock::tryTakeUseAlone()
{
    return set(F_WRLCK, kUseByte, false);
}

void JournalFileLock::releaseUse()
{
    set(F_UNLCK, kUseByte, false);
}
