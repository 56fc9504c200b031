/*
 * Stores byte ranges as files, one folder for each file key, with the offset and length in the
 * file's name, so that a lookup needs no index. read() goes through the names and serves a request
 * from a single part; keep() writes a part and calls trim() when the running total may have passed
 * the limit. The parts' modification times stand for their last use: read() renews them and trim()
 * sorts by them. A part that cannot be read or written counts as not kept, with no error told.
 */
#include "OvertureCache.h"

#include "settings/AppFolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <vector>

namespace {

// A part's file name: "<offset>-<length>".
bool partRange(const QString &name, qint64 &offset, qint64 &length)
{
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    // A dash in first place leaves no offset, so "-5-10" is refused, while "100-50" gives offset
    // 100 and length 50.
    if (dash <= 0)
        return false;
    bool okOffset = false, okLength = false;
    offset = name.left(dash).toLongLong(&okOffset);
    length = name.mid(dash + 1).toLongLong(&okLength);
    return okOffset && okLength && offset >= 0 && length > 0;
}

} // namespace

OvertureCache::OvertureCache(QString folder, qint64 limitBytes)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
    , m_limitBytes(limitBytes)
{ }

QString OvertureCache::defaultFolder()
{
    return cacheFolder() + QStringLiteral("/overture");
}

QString OvertureCache::fileKey(const QString &address, qint64 size, const QByteArray &modified)
{
    return address + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n')
        + QString::fromLatin1(modified);
}

QString OvertureCache::partFolder(const QString &fileKey) const
{
    // An address holds slashes and may be long; the digest gives a folder name of 64 hex digits
    // whatever the key.
    const QByteArray digest
        = QCryptographicHash::hash(fileKey.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digest);
}

bool OvertureCache::read(
    const QString &fileKey, qint64 offset, qint64 length, QByteArray &bytes) const
{
    const QDir parts(partFolder(fileKey));
    if (!parts.exists())
        return false;
    for (const QString &name : parts.entryList(QDir::Files)) {
        qint64 partOffset = 0, partLength = 0;
        // One part must cover the whole request, as neighbours are not joined: 100-50 holds bytes
        // 100 to 149, so it serves 30 bytes from 120 but not 31.
        if (!partRange(name, partOffset, partLength) || partOffset > offset
            || partOffset + partLength < offset + length)
            continue;
        QFile file(parts.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly)
            || file.size() != partLength || !file.seek(offset - partOffset))
            continue;
        QByteArray read = file.read(length);
        if (read.size() != length)
            continue;
        // Used now: the last to be dropped.
        file.close();
        // ReadWrite, since WriteOnly alone would empty the part. A failure here only leaves the
        // old time, as the bytes are already read.
        if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        bytes = std::move(read);
        return true;
    }
    return false;
}

void OvertureCache::keep(const QString &fileKey, qint64 offset, const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > m_limitBytes)
        return;
    const QString folder = partFolder(fileKey);
    if (!QDir().mkpath(folder))
        return;
    // QSaveFile puts the part under its name only at commit(), so a reader never meets one half
    // written.
    QSaveFile file(folder + QLatin1Char('/') + QString::number(offset) + QLatin1Char('-')
        + QString::number(bytes.size()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    // The folder is walked once, then again only when what was kept since may pass the limit:
    // a search keeps many parts, and a walk lists every part of every file.
    if (m_heldBytes >= 0)
        m_heldBytes += bytes.size();
    if (m_heldBytes < 0 || m_heldBytes > m_limitBytes)
        m_heldBytes = trim();
}

qint64 OvertureCache::trim() const
{
    struct Part
    {
        QString path;
        qint64 size;
        QDateTime used;
    };
    std::vector<Part> parts;
    qint64 total = 0;
    QDirIterator it(m_folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        parts.push_back({ info.filePath(), info.size(), info.lastModified() });
        total += info.size();
    }
    if (total <= m_limitBytes)
        return total;
    std::sort(parts.begin(), parts.end(),
        [](const Part &a, const Part &b) { return a.used < b.used; });
    // With a limit of 100 and parts of 60, 30 and 40 from the oldest on, dropping the 60 leaves 70
    // and the loop ends. A part that cannot be removed still counts, and the next one is tried.
    for (const Part &part : parts) {
        if (total <= m_limitBytes)
            break;
        if (QFile::remove(part.path)) {
            total -= part.size;
            // An emptied folder goes with its last part.
            QDir().rmdir(QFileInfo(part.path).path());
        }
    }
    return total;
}
