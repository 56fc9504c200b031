#include "ExportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kCopyChunk = 1 << 16;

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// The file that a write to fileName replaces: a symbolic link's target, link after link.
QString finalFileName(const QString &fileName)
{
    QFileInfo info(fileName);
    int depth = 128;
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : fileName;
}

// Writes all of data to fd; false with errno set. A pipe whose reader is gone is an error
// (EPIPE) here, not the end of the program: SIGPIPE is held for this thread meanwhile and the one
// it raised is taken back.
bool writeAll(int fd, const char *data, qint64 size)
{
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const auto restore = qScopeGuard([&] {
        const int saved = errno;
        if (saved == EPIPE && !alreadyPending) {
            const timespec none = {};
            sigtimedwait(&pipeSignal, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = saved;
    });
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

} // namespace

ExportFile::ExportFile(const QString &fileName)
    : m_fileName(fileName)
{ }

ExportFile::~ExportFile()
{
    cancel();
}

void ExportFile::fail(int error)
{
    fail(systemError(error));
}

void ExportFile::fail(const QString &reason)
{
    setErrorString(reason);
}

bool ExportFile::classify()
{
    const QString shown = QDir::toNativeSeparators(m_fileName);
    struct stat st = {};
    // A name that is not there (or a link to nothing) is a new file.
    if (::stat(QFile::encodeName(m_fileName).constData(), &st) != 0 || S_ISREG(st.st_mode)) {
        m_stream = false;
        m_target = QFile::encodeName(finalFileName(m_fileName));
        struct stat existing = {};
        m_targetExists = ::stat(m_target.constData(), &existing) == 0;
        m_targetMode = existing.st_mode & 07777;
        if (m_targetExists && ::access(m_target.constData(), W_OK) != 0) {
            fail(QStringLiteral("%1 is not writable").arg(shown));
            return false;
        }
        return true;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // Written as it is named: a device reached through a link (/dev/stdout) is the same.
        m_stream = true;
        m_target = QFile::encodeName(m_fileName);
        return true;
    }
    if (S_ISDIR(st.st_mode))
        fail(QStringLiteral("%1 is a folder").arg(shown));
    else if (S_ISBLK(st.st_mode))
        fail(QStringLiteral("%1 is a block device, not a file").arg(shown));
    else if (S_ISSOCK(st.st_mode))
        fail(QStringLiteral("%1 is a socket, not a file").arg(shown));
    else
        fail(QStringLiteral("%1 is not a file").arg(shown));
    return false;
}

bool ExportFile::makeScratch(const QByteArray &stem, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = stem
            + QByteArray::number(QRandomGenerator::global()->generate() % 0x1000000, 16)
                  .rightJustified(6, '0');
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_scratch = path;
            return true;
        }
        if (errno != EEXIST) {
            fail(errno);
            return false;
        }
    }
    fail(EEXIST);
    return false;
}

bool ExportFile::openStream()
{
    // A FIFO that nobody reads would hold the export, and a window's export cannot be cancelled
    // while it waits in open(): nobody reading is an error at once.
    const int fd = ::open(m_target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(errno == ENXIO ? QStringLiteral("no program reads from %1")
                                  .arg(QDir::toNativeSeparators(m_fileName))
                            : systemError(errno));
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        fail(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool ExportFile::openFile()
{
    if (isOpen() || m_fd >= 0 || !classify())
        return false;
    // A replaced file is writable by its owner alone until its own permissions are copied.
    const bool opened
        = m_stream ? openStream() : makeScratch(m_target + '.', m_targetExists ? 0600 : 0666);
    if (!opened)
        return false;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool ExportFile::openScratchPath()
{
    if (isOpen() || m_fd >= 0 || !classify())
        return false;
    if (m_stream) {
        m_scratchFolder = QDir::tempPath();
        if (!makeScratch(QFile::encodeName(m_scratchFolder) + "/quorvex-export.", 0600))
            return false;
    } else {
        m_scratchFolder = QFileInfo(QFile::decodeName(m_target)).absolutePath();
        if (!makeScratch(m_target + '.', m_targetExists ? 0600 : 0666))
            return false;
    }
    // The writer opens the path itself.
    closeDescriptor();
    return true;
}

qint64 ExportFile::readData(char *, qint64)
{
    return -1;
}

qint64 ExportFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || !writeAll(m_fd, data, size)) {
        fail(m_fd < 0 ? EBADF : errno);
        return -1;
    }
    return size;
}

void ExportFile::closeDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ExportFile::removeScratch()
{
    if (!m_scratch.isEmpty())
        ::unlink(m_scratch.constData());
    m_scratch.clear();
}

bool ExportFile::commit()
{
    const auto failed = [this](int error) {
        fail(error);
        cancel();
        return false;
    };
    if (m_stream && !m_scratch.isEmpty()) {
        // A workbook made in the temporary folder: its bytes go to the device or FIFO.
        const int in = ::open(m_scratch.constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return failed(errno);
        const bool opened = openStream();
        bool copied = opened;
        QByteArray chunk(kCopyChunk, Qt::Uninitialized);
        while (copied) {
            const ssize_t got = ::read(in, chunk.data(), size_t(chunk.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                copied = got == 0;
                break;
            }
            copied = writeAll(m_fd, chunk.constData(), got);
        }
        const int error = errno;
        ::close(in);
        if (!opened) {
            cancel();
            return false;
        }
        if (!copied)
            return failed(error);
    }
    if (m_stream) {
        const int fd = std::exchange(m_fd, -1);
        removeScratch();
        QIODevice::close();
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            fail(errno);
            return false;
        }
        return true;
    }
    if (m_scratch.isEmpty())
        return failed(EBADF);
    int fd = m_fd;
    if (fd < 0) {
        // The writer wrote the path and closed it: it is opened again to be made durable.
        fd = ::open(m_scratch.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return failed(errno);
        m_fd = fd;
    }
    if (m_targetExists && ::fchmod(fd, m_targetMode) != 0)
        return failed(errno);
    if (::fsync(fd) != 0)
        return failed(errno);
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return failed(errno);
    if (::rename(m_scratch.constData(), m_target.constData()) != 0)
        return failed(errno);
    m_scratch.clear();
    QIODevice::close();
    return true;
}

void ExportFile::cancel()
{
    closeDescriptor();
    removeScratch();
    if (isOpen())
        QIODevice::close();
}

bool canWriteExport(const QString &fileName, QString *error)
{
    const auto refuse = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo target(fileName);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    if (!QFileInfo(target.absolutePath()).exists())
        return refuse(QStringLiteral("the folder %1 does not exist").arg(folder));
    if (!QFileInfo(target.absolutePath()).isDir())
        return refuse(QStringLiteral("%1 is not a folder").arg(folder));
    struct stat st = {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0
        && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // Opening it would already be writing to it (or wait for a reader): asked only.
        if (::access(QFile::encodeName(fileName).constData(), W_OK) != 0)
            return refuse(systemError(errno));
        return true;
    }
    // The same steps as the real write, up to the point where the file would be replaced: the
    // scratch file beside the target is made and removed again.
    ExportFile probe(fileName);
    if (!probe.openFile())
        return refuse(probe.errorString());
    probe.cancel();
    return true;
}
