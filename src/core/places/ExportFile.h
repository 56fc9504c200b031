#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <sys/types.h>

// The file an export writes, whatever writes it. A regular file, or a name that is not there yet,
// is replaced only once the export is complete: the export goes to a scratch file beside it (a
// symbolic link's target), made durable and renamed into its place; a new file gets 0666 less
// the umask, a replaced one keeps its permissions. What exists and is no regular file is never
// replaced: a character device or a FIFO (/dev/stdout, /dev/null, a pipe) is written straight
// into, and a folder, a block device or a socket is refused. Errors are the system's own words
// ("No space left on device").
class ExportFile final : public QIODevice
{
    Q_OBJECT

public:
    explicit ExportFile(const QString &fileName);
    // Undoes an export that was not committed: the scratch file goes.
    ~ExportFile() override;

    // Opens the export for writing through this device. False with errorString().
    bool openFile();
    // For a writer that only writes to a path (the workbook library): scratchPath() is made for
    // it, beside a regular target, or in the temporary folder for a device or FIFO, whose bytes
    // commit() then copies in. This device is not written. False with errorString().
    bool openScratchPath();
    QString scratchPath() const { return QString::fromLocal8Bit(m_scratch); }
    // Where such a writer may keep scratch files of its own.
    QString scratchFolder() const { return m_scratchFolder; }

    // Puts what was written in the target's place (a device or FIFO: hands it over). False with
    // errorString(); the target is then as it was (a device or FIFO keeps what it was given).
    bool commit();
    // Leaves the target as it was.
    void cancel();
    // Whether the target is written straight into (a character device or a FIFO).
    bool writesStream() const { return m_stream; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool classify();
    bool makeScratch(const QByteArray &stem, mode_t mode);
    bool openStream();
    void fail(int error);
    void fail(const QString &reason);
    void closeDescriptor();
    void removeScratch();

    QString m_fileName;
    QByteArray m_target; // the file replaced, or the stream opened
    bool m_stream = false;
    bool m_targetExists = false;
    mode_t m_targetMode = 0;
    QByteArray m_scratch; // the scratch file, while there is one
    QString m_scratchFolder;
    int m_fd = -1;
};

// Whether an export could be written to fileName now, without writing anything: its folder takes
// a new file and a file of that name may be replaced, or it is a device or FIFO this user may
// write. False with the reason when not.
bool canWriteExport(const QString &fileName, QString *error = nullptr);
