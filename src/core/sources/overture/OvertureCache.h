#pragma once

#include <QByteArray>
#include <QString>

// The parts of Overture Maps' place files read so far (footers and column chunks), kept on disk
// so that a second search of the same area reads nothing again. A part belongs to one version
// of one file: its address, its size and its last modification make the key, so that a file
// changed between two reads never mixes with what was kept of it. The folder stays under its
// size limit by dropping the parts used longest ago. Losing it loses nothing but time.
class OvertureCache final
{
public:
    static constexpr qint64 kDefaultLimitBytes = 512LL * 1024 * 1024;

    // folder: empty for $XDG_CACHE_HOME/Velmora/Quorvex/overture (else ~/.cache/...).
    explicit OvertureCache(QString folder = {}, qint64 limitBytes = kDefaultLimitBytes);

    static QString defaultFolder();
    static QString fileKey(const QString &address, qint64 size, const QByteArray &modified);

    // The length bytes from offset of a file version, when a kept part holds them all.
    bool read(const QString &fileKey, qint64 offset, qint64 length, QByteArray &bytes) const;
    // Keeps bytes read from offset; a part larger than the whole limit is not kept.
    void keep(const QString &fileKey, qint64 offset, const QByteArray &bytes);

    const QString &folder() const { return m_folder; }

private:
    QString partFolder(const QString &fileKey) const;
    // Drops the parts used longest ago until the folder is under its limit; what it holds then.
    qint64 trim() const;

    QString m_folder;
    qint64 m_limitBytes;
    // What the folder holds, as of the last walk and the parts kept since; -1 before the first.
    qint64 m_heldBytes = -1;
};
